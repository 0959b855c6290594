// Opening and closing the settings dialog; its rows belong to the screens that own them.
import { byId, hide, show } from '../app/dom.js';
import { checkForUpdates } from '../app/update-check.js';
import { applyLanguage } from '../i18n/apply.js';
import { syncThemeSelect } from '../appearance/theme.js';
import { closeLanguageMenus } from '../appearance/language-picker.js';
import { hooks } from '../app/hooks.js';
import { onboarding } from '../onboarding/state.js';
import { setSectionExpanded } from './blocking-method.js';

// The dialog opens at its heading, not at its theme select, which End, Home or an arrow meant to
// scroll would change. Coming back from a dialog it opened, the layers give the focus back to
// that dialog's opener instead.
export function openSettings({ returning = false } = {}) {
  show(byId('settings-modal'));
  if (!returning) focusHeading();
  setSectionExpanded(false);
  hooks.refreshEnforcementDescriptions(onboarding.lastSetupState ?? hooks.lastBannerState()).catch(() => {});
  hooks.refreshBlockDependentSettings();
  hooks.loadEnforcementSwitch().catch(() => {});
  hooks.loadBlockingMethods().catch((error) => console.warn('[blocking-method] refresh failed:', error));
  syncThemeSelect();
  setTimeout(() => {
    applyLanguage();
    checkForUpdates({ fromSettings: true }).catch((error) => console.warn('[Update] check failed:', error));
  }, 0);
}

function focusHeading() {
  const heading = byId('settings-title');
  if (!heading) return;
  heading.tabIndex = -1;
  heading.focus({ preventScroll: true });
}

export function closeSettings() {
  closeLanguageMenus();
  hide(byId('settings-modal'));
}

export function wireSettingsScreen() {
  byId('settings-btn')?.addEventListener('click', () => openSettings());
  byId('settings-done-btn')?.addEventListener('click', closeSettings);
  const modal = byId('settings-modal');
  modal?.addEventListener('click', (event) => {
    if (event.target === modal) closeSettings();
  });
}
