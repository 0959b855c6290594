// The welcome screen: shown once, and again when onboarding is replayed.
import { appData, saveData } from '../app/state.js';
import { commandApi } from '../app/command-api.js';
import { byId, hide, show, setShown, setText } from '../app/dom.js';
import { onboarding } from './state.js';
import { setMainScreenShown, updateOnboardingVisibility } from './visibility.js';
import { resetDemoPanel } from './demo-video.js';
import { reportFirstScreen } from '../bridge.js';

let waiting = null;

// Visible steps are numbered in order, so without Firefox the last one reads 2.
export function renderWelcomeSteps() {
  const withFirefox = onboarding.firefoxInstalledForWelcome;
  setShown(byId('welcome-step-2'), withFirefox);
  setText(byId('welcome-step-1-number'), '1');
  setText(byId('welcome-step-2-number'), '2');
  setText(byId('welcome-step-3-number'), withFirefox ? '3' : '2');
}

export function wireWelcome() {
  byId('welcome-get-started')?.addEventListener('click', () => {
    if (!waiting) return;
    const resolve = waiting;
    waiting = null;
    hide(byId('welcome-onboarding'));
    resolve();
  });
}

// Resolves when the user clicks "Get started"; without the pane at once.
export async function openWelcome() {
  const pane = byId('welcome-onboarding');
  if (!pane) return;
  hide(byId('eula-onboarding'));
  hide(byId('migration-onboarding'));
  setMainScreenShown(false);
  show(pane);
  resetDemoPanel();
  const done = new Promise((resolve) => {
    waiting = resolve;
  });
  try {
    onboarding.firefoxInstalledForWelcome = (await commandApi.isFirefoxInstalled()) === true;
  } catch (error) {
    console.warn('[welcome-onboarding] is_firefox_installed failed:', error);
    onboarding.firefoxInstalledForWelcome = false;
  }
  renderWelcomeSteps();
  reportFirstScreen();
  await done;
}

export async function runWelcomeIfNeeded() {
  if (appData.settings.welcomeOnboardingShown !== true) {
    await openWelcome();
    appData.settings.welcomeOnboardingShown = true;
    try {
      await saveData();
    } catch (error) {
      console.warn('[welcome-onboarding] persist failed:', error);
    }
  }
  updateOnboardingVisibility();
}
