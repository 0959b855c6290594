// The full redraw of the main screen.
import { hooks } from './hooks.js';
import { updateOnboardingVisibility } from '../onboarding/visibility.js';

export function render() {
  updateOnboardingVisibility();
  hooks.renderTitleBarRow();
  hooks.renderCalendar();
  hooks.renderBlocklistSelect();
  hooks.autoChooseBlocklist();
  hooks.renderBlocklistCards();
  hooks.renderStartPanel();
}
