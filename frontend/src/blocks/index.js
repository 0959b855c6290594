// The blocks screen, the blocking-now row and the challenge dialogs; install() puts them into the shell.
import { installHooks } from '../app/hooks.js';
import { onLanguageApplied } from '../i18n/apply.js';
import { translate } from '../i18n/index.js';
import { byId } from '../app/dom.js';
import {
  wireCard,
  selectBlocklist,
  deselectBlocklist,
  autoChooseBlocklist,
  clearBlocklistSelection,
  renderStartPanel,
  refreshStartButton,
  updateNowEndTimeDisplay,
  refreshStartPanel,
  applyDraggedDuration,
} from './card.js';
import { resetStartButtonContent } from './buttons.js';
import { wireStartConfirm, openResumeConfirm, refreshStartConfirmTexts } from './confirm.js';
import { provideActions } from './actions.js';
import { listNowBlocking, renderNowBlockingRow, wireTitleBarScroll, closeChipMenu } from '../now-row/row.js';
import {
  blocksAt,
  refreshHelperStatus,
  updateHostsFile,
  updateBlockedApps,
  noteAppsAtLoad,
  syncActiveBlocksToHelper,
  syncSchedulesToHelper,
} from '../now-row/pushes.js';
import { wireStopDialog, openStopBlockChallenge, openStopScheduleChallenge, refreshStopDialogTexts } from '../challenges/stop-dialog.js';
import { wirePauseDialog, openPauseDialog, refreshPauseDialogTexts } from '../challenges/pause-dialog.js';
import { wireStopAll } from '../challenges/stop-all.js';

const blockActions = {
  selectBlocklist,
  refreshStartPanel: (now) => refreshStartPanel(now),
  refreshStartButton: (now) => refreshStartButton(now),
  applyDraggedDuration,
  openStopBlockChallenge,
  openStopScheduleChallenge,
  openPauseDialog,
  openResumeConfirm,
};

function wireBlocks() {
  wireCard();
  wireStartConfirm();
  wireStopDialog();
  wirePauseDialog();
  onLanguageApplied(() => {
    // The language pass writes the badge's "+1 day" form; the next recompute replaces it.
    const badge = byId('next-day-badge');
    if (badge) badge.textContent = `+1 ${translate('nextDay')}`;
    resetStartButtonContent();
    refreshStartButton();
    renderNowBlockingRow();
    refreshStartConfirmTexts();
    refreshStopDialogTexts();
    refreshPauseDialogTexts();
  });
}

const blockHooks = {
  wireBlocks,
  renderTitleBarRow: () => renderNowBlockingRow(),
  listNowBlocking,
  blocksAt,
  wireTitleBarScroll,
  closeTitleBarMenu: closeChipMenu,
  refreshHelperStatus,
  updateHostsFile: () => updateHostsFile(),
  updateBlockedApps: () => updateBlockedApps(),
  noteAppsAtLoad: () => noteAppsAtLoad(),
  syncActiveBlocksToHelper: () => syncActiveBlocksToHelper(),
  syncSchedulesToHelper,
  autoChooseBlocklist,
  renderStartPanel,
  refreshStartButton: () => refreshStartButton(),
  updateNowEndTimeDisplay: (now) => updateNowEndTimeDisplay(now),
  clearBlocklistSelection,
  selectBlocklist,
  deselectBlocklist,
  wireStopAll,
};

export function install() {
  provideActions(blockActions);
  installHooks(blockHooks);
}
