// Which of the agreement pane and the main screen shows; the other panes are their own.
import { byId, isShown, setShown } from '../app/dom.js';
import { onboarding, isEulaAccepted, inFlow } from './state.js';

export function setMainScreenShown(shown) {
  setShown(byId('main-content'), shown);
  setShown(byId('now-blocking-row'), shown);
}

export function updateOnboardingVisibility() {
  // A redraw while the welcome screen or the Full Disk Access screen is up (a clock tick, a focus
  // refresh) must not lay the agreement pane or the main screen over it; their own buttons decide
  // what comes next.
  if (isShown(byId('welcome-onboarding')) || isShown(byId('fda-onboarding'))) {
    setShown(byId('eula-onboarding'), false);
    setMainScreenShown(false);
    return;
  }
  const accepted = isEulaAccepted();
  const flow = inFlow();
  setShown(byId('eula-onboarding'), !accepted || (flow && !onboarding.setupOverlayOpen));
  setMainScreenShown(!(!accepted || flow || onboarding.setupOverlayOpen));
}
