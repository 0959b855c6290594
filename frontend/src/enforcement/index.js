// The enforcement banners, the switches and grace row, the browser rows of the setup overlay and
// the Full Disk Access screen; install() puts them into the shell.
import { installHooks } from '../app/hooks.js';
import { onLanguageApplied } from '../i18n/apply.js';
import { onboarding } from '../onboarding/state.js';
import { renderSetupRows, forgetSetupRows } from '../setup/checklist.js';
import {
  ensureSafariFullDiskAccess,
  refreshSafariFdaSettingsRow,
  applyBlockingMethodChange,
  wireSafariFdaSettingsRow,
} from '../setup/fda.js';
import { attachEnforcerListeners, renderCountdownBanner } from './countdown.js';
import { attachPermissionListeners, dropGrantedBrowsers, renderAutomationBanner } from './automation-banner.js';
import { banner, clearSetupBannerDismissal, refreshSetupBanner, renderSetupBanner } from './setup-banner.js';
import {
  loadEnforcementSwitch,
  refreshEnforcementDescriptions,
  renderEnforcementTexts,
  wireGraceInput,
} from './switch.js';

const enforcementHooks = {
  attachEnforcerListeners,
  attachPermissionListeners,
  refreshEnforcementStatus: refreshSetupBanner,
  showSetupBanner: renderSetupBanner,
  clearSetupBannerDismissal,
  lastBannerState: () => banner.lastState,
  renderEnforcementBlock: (state) => {
    refreshEnforcementDescriptions(state).catch((error) => console.warn('[enforcement] descriptions failed:', error));
  },
  refreshEnforcementDescriptions,
  renderSetupRows,
  forgetSetupRows,
  ensureSafariFullDiskAccess,
  refreshSafariFdaSettingsRow,
  applyBlockingMethodChange,
  automationStatesArrived: dropGrantedBrowsers,
  wireGraceInput: () => {
    renderEnforcementTexts();
    wireSafariFdaSettingsRow();
    wireGraceInput().catch((error) => console.warn('[grace] read failed:', error));
  },
  loadEnforcementSwitch,
};

export function install() {
  installHooks(enforcementHooks);

  onLanguageApplied(() => {
    renderEnforcementTexts();
    refreshEnforcementDescriptions(onboarding.lastSetupState ?? banner.lastState).catch(() => {});
    if (onboarding.setupOverlayOpen && onboarding.lastSetupState) renderSetupRows(onboarding.lastSetupState, true);
    renderCountdownBanner();
    renderAutomationBanner();
    refreshSetupBanner(true);
  });
}
