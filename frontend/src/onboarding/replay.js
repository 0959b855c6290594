// The settings screen's "Setup" and "Onboarding" buttons.
import { byId, hide } from '../app/dom.js';
import { hooks } from '../app/hooks.js';
import { onboarding, isEulaAccepted, removeDismissedKey } from './state.js';
import { openWelcome } from './welcome.js';
import { updateOnboardingVisibility } from './visibility.js';
import { openSetupOverlay } from './overlay.js';
import { closeLanguageMenus } from '../appearance/language-picker.js';

export async function replayOnboarding() {
  hide(byId('settings-modal'));
  closeLanguageMenus();
  onboarding.setupOverlayFinished = false;
  removeDismissedKey();
  onboarding.newUserFlow = true;
  hooks.forgetSetupRows?.();
  await openWelcome();
  if (!isEulaAccepted()) updateOnboardingVisibility();
  else await openSetupOverlay();
}

export function wireSettingsHelpButtons() {
  byId('settings-setup-btn')?.addEventListener('click', () => {
    openSetupOverlay().catch((error) => console.warn('[settings-help] setup overlay failed:', error));
  });
  byId('settings-onboarding-btn')?.addEventListener('click', () => {
    replayOnboarding().catch((error) => console.warn('[settings-help] onboarding replay failed:', error));
  });
}
