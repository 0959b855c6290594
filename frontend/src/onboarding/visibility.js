// Which of the agreement pane and the main screen shows; the other panes are their own.
import { byId, setShown } from '../app/dom.js';
import { onboarding, isEulaAccepted, inFlow } from './state.js';

export function setMainScreenShown(shown) {
  setShown(byId('main-content'), shown);
  setShown(byId('now-blocking-row'), shown);
}

export function updateOnboardingVisibility() {
  const accepted = isEulaAccepted();
  const flow = inFlow();
  setShown(byId('eula-onboarding'), !accepted || (flow && !onboarding.setupOverlayOpen));
  setMainScreenShown(!(!accepted || flow || onboarding.setupOverlayOpen));
}
