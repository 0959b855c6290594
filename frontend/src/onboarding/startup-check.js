// Which onboarding screen the start-up sync brings up, if any.
import { commandApi } from '../app/command-api.js';
import { hooks } from '../app/hooks.js';
import { onboarding } from './state.js';
import { showOnboardingOverlay, openSetupOverlayIfNeeded } from './overlay.js';
import { maybeOpenIntroModal } from './intro-modal.js';

export async function onboardingStartupCheck() {
  try {
    const pending = await commandApi.migrationPending();
    const pendingAtLaunch = await commandApi.migrationWasPendingAtLaunch();
    if (pending === true) {
      showOnboardingOverlay('pre', null);
      return;
    }
    if (pendingAtLaunch === true && !onboarding.setupOverlayFinished) {
      showOnboardingOverlay('post', await commandApi.onboardingState(), 'after-cleanup');
      return;
    }
    const state = await commandApi.onboardingState();
    if (await maybeOpenIntroModal(state)) return;
    await openSetupOverlayIfNeeded();
    if (onboarding.setupOverlayOpen) return;
    hooks.showSetupBanner(state);
  } catch (error) {
    console.warn('[onboarding] state check failed:', error);
  }
}
