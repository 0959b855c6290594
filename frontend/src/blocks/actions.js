// What the card's views share: the card's page memory and the operations one view asks of another
// (choosing a list, refreshing the start panel and its buttons, opening the stop, pause and resume
// dialogs). The views provide them when the blocks screen is installed; none imports another view.
import { appData } from '../app/state.js';
import { card } from './state.js';
import { findBlocklist } from './model.js';

export { card };

const noop = () => {};

export const actions = {
  selectBlocklist: noop,
  refreshStartPanel: noop,
  refreshStartButton: noop,
  applyDraggedDuration: noop,
  openStopBlockChallenge: noop,
  openStopScheduleChallenge: noop,
  openPauseDialog: noop,
  openResumeConfirm: noop,
};

export function provideActions(operations) {
  Object.assign(actions, operations);
}

// The list the block-list select carries: the selection, while that list exists.
export function selectedListValue() {
  const id = card.selectedBlocklistId;
  return id && findBlocklist(appData, id) ? id : null;
}
