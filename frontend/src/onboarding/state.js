// Onboarding's page memory and the agreement gate.
import { appData, page } from '../app/state.js';
import { CURRENT_EULA_REVISION, recordedEulaRevision } from '../app/normalize.js';

export const OVERLAY_REFRESH_MS = 2500;
export const MIGRATION_POLL_MS = 1500;
export const MIGRATION_LIMIT_MS = 120000;
export const SECOND_ACTIVATION_MS = 250;
export const ONBOARDING_DISMISSED_KEY = 'raraZividExtOnboardingDismissed';

export const onboarding = {
  newUserFlow: false,
  setupOverlayOpen: false,
  setupOverlayFinished: false,
  firefoxInstalledForWelcome: false,
  lastSetupState: null,
  overlayMode: 'fresh',
};

// The development server never counts as accepted until accepted in this page load.
export function isEulaAccepted() {
  return !page.servedFromDevServer && recordedEulaRevision(appData.settings) === CURRENT_EULA_REVISION;
}

export const inFlow = () => isEulaAccepted() && onboarding.newUserFlow && !onboarding.setupOverlayFinished;

export function dismissedKeyExists() {
  try {
    return window.localStorage.getItem(ONBOARDING_DISMISSED_KEY) !== null;
  } catch {
    return false;
  }
}

export function writeDismissedKey(now = Date.now()) {
  try {
    window.localStorage.setItem(ONBOARDING_DISMISSED_KEY, String(now));
  } catch {
    // The key only spares the overlay at the next start.
  }
}

export function removeDismissedKey() {
  try {
    window.localStorage.removeItem(ONBOARDING_DISMISSED_KEY);
  } catch {
    // As above.
  }
}
