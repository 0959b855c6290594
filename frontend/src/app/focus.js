// The window gaining focus brings the screen up to date.
import { commandApi } from './command-api.js';
import { hooks } from './hooks.js';
import { page } from './state.js';
import { kickClockNow } from './clock.js';
import { onboarding, isEulaAccepted } from '../onboarding/state.js';
import { refreshOpenOverlay } from '../onboarding/overlay.js';

const ENFORCEMENT_REFRESH_MS = 5000;

function onFocus() {
  kickClockNow();
  hooks.clearSetupBannerDismissal();
  if (onboarding.setupOverlayOpen) refreshOpenOverlay();
  else if (isEulaAccepted() && page.startupSyncDone) hooks.refreshEnforcementStatus(true);
}

export function wireFocusRefresh() {
  window.addEventListener('focus', onFocus);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') onFocus();
  });
  try {
    commandApi.onWindowFocusChanged((focused) => {
      if (focused === true) onFocus();
    });
  } catch (error) {
    console.warn('[app] window focus listener unavailable:', error);
  }
  // A hidden window shows no banner to refresh; showing it again refreshes at once (above).
  setInterval(() => {
    if (document.hidden) return;
    if (page.startupSyncDone && !onboarding.setupOverlayOpen && isEulaAccepted()) hooks.refreshEnforcementStatus(false);
  }, ENFORCEMENT_REFRESH_MS);
}
