// The start confirmation, starting a block, and the same dialog reused for resuming.
import { appData, saveData } from '../app/state.js';
import { commandApi } from '../app/command-api.js';
import { hooks } from '../app/hooks.js';
import { render } from '../app/render.js';
import { startedBlockIds } from '../app/clock.js';
import { generateId } from '../app/ids.js';
import { byId, hide, show, setShown } from '../app/dom.js';
import { showAlert } from '../app/alert.js';
import { onAction } from '../app/guard.js';
import { translate, translateFormat } from '../i18n/index.js';
import { card } from './state.js';
import {
  MINUTE_MS,
  alwaysOnEndTime,
  findBlocklist,
  isAlwaysOnBlock,
  startMinute,
  nowTabEnd,
  durationText,
  remainingText,
} from './model.js';
import { actions } from './actions.js';
import { resetStartButtonContent, showStartingContent } from './buttons.js';
import { fillListRows, charUnit } from './confirm-rows.js';
import { clampChallengeCount, normalizeChallengeText, DEFAULT_DIFFICULTY } from '../challenges/generate.js';
import {
  blocksAt,
  helper,
  refreshHelperStatus,
  updateBlockedApps,
  updateHostsFile,
  syncActiveBlocksToHelper,
  syncSchedulesToHelper,
} from '../now-row/pushes.js';
import { tellWebsitesLeftOut, tellWebsitesLeftOutBeside, tellWebsitesLeftOutWithin } from '../blocklists/browser-limit.js';

const SERVICE_DOWN_ALERT =
  "The block service isn't running. Please open Settings, remove the helper, then try starting a block again to reinstall it.";

const modal = () => byId('confirm-start-modal');

// --- the dialog ------------------------------------------------------------------------------

// What the user will have to type to stop the block early. A custom text that is empty once its
// white space is normalised is described as the random words it falls back to.
export function challengeDescription(difficulty, { resume = false } = {}) {
  const d = difficulty ?? DEFAULT_DIFFICULTY;
  const phrase = d.type === 'custom' ? normalizeChallengeText(d.customText) : '';
  if (phrase !== '') {
    const count = phrase.length;
    return translateFormat('confirmOverrideCustomPhraseFmt', { count, minutes: Math.ceil(count / 200) });
  }
  if (d.type === 'gibberish') {
    const count = clampChallengeCount('gibberish', d.count);
    const minutes = Math.ceil(count / 100);
    return resume
      ? translateFormat('confirmOverrideGibberishShortFmt', { count, minutes })
      : translateFormat('confirmOverrideGibberishLettersFmt', { count, minutes, charUnit: charUnit(count) });
  }
  const count = clampChallengeCount('random-words', d.count);
  return translateFormat('confirmOverrideRandomWordsFmt', { count, minutes: Math.ceil(count / 150), charUnit: charUnit(count) });
}

function setDialogMode(resume) {
  byId('confirm-start-title').textContent = translate(resume ? 'resumeThisBlock' : 'startThisBlock');
  byId('confirm-start-btn').textContent = translate(resume ? 'resumeBlock' : 'startBlock');
}

// The language pass writes the start texts back; a resume keeps its own.
export function refreshStartConfirmTexts() {
  setDialogMode(Boolean(card.resumeTarget));
}

export function closeStartConfirm() {
  hide(modal());
  if (card.resumeTarget) {
    card.resumeTarget = null;
    setDialogMode(false);
  }
}

export function onStartButton() {
  const id = card.selectedBlocklistId;
  const list = findBlocklist(appData, id);
  if (!id || !list) return;
  const button = byId('start-block-btn');
  const blockId = button.dataset.blockId;
  if (blockId) {
    const block = appData.activeBlocks.find((b) => b.id === blockId && b.blocklistId === id);
    if (block) {
      actions.openStopBlockChallenge(block.id);
      return;
    }
    delete button.dataset.blockId;
    button.classList.remove('stop-block');
  }
  const start = startMinute(Date.now());
  const duration = card.alwaysOnSelected
    ? translate('alwaysUntilOff')
    : durationText(Math.round((nowTabEnd(card, start) - start) / MINUTE_MS));
  card.resumeTarget = null;
  setDialogMode(false);
  byId('confirm-blocklist-name').textContent = list.name ?? '';
  fillListRows('confirm', list);
  byId('confirm-duration').textContent = duration;
  byId('confirm-override-description').textContent = challengeDescription(list.overrideDifficulty);
  show(modal());
}

// --- starting --------------------------------------------------------------------------------

function removeRecord(record) {
  appData.activeBlocks = appData.activeBlocks.filter((b) => b !== record);
  startedBlockIds.delete(record.id);
}

function giveButtonBack() {
  card.starting = false;
  const button = byId('start-block-btn');
  resetStartButtonContent();
  if (button) button.disabled = false;
}

async function confirmStartBlock() {
  if (card.resumeTarget) {
    await resumeBlockOrSchedule();
    return;
  }
  hide(modal());
  const id = card.selectedBlocklistId;
  if (!id) return;
  const start = startMinute(Date.now());
  const end = card.alwaysOnSelected ? alwaysOnEndTime : nowTabEnd(card, start);
  card.starting = true;
  showStartingContent();
  const list = findBlocklist(appData, id);
  if (!list) {
    giveButtonBack();
    return;
  }
  const record = { id: generateId(), blocklistId: id, startTime: start, endTime: end };
  if (card.alwaysOnSelected) record.isAlwaysOn = true;
  // In memory before the first await, so a clock tick in between sees a started block.
  appData.activeBlocks.push(record);
  startedBlockIds.add(record.id);

  if (helper.ready) {
    const status = await refreshHelperStatus();
    if (!(status.running === true && status.version_ok === true)) helper.ready = false;
  }
  let answer;
  try {
    answer = await commandApi.startBlockViaHelper(Array.isArray(list.websites) ? list.websites : [], end, id);
  } catch (error) {
    answer = { success: false, error: String(error) };
  }
  if (!answer?.success) {
    removeRecord(record);
    giveButtonBack();
    render();
    if (answer?.cancelled) return;
    const error = answer?.error;
    if (typeof error === 'string' && /Failed to connect to helper|refused|10061/.test(error)) {
      helper.ready = false;
      await showAlert(SERVICE_DOWN_ALERT);
    } else {
      await showAlert(`Could not start block: ${error ?? 'Unknown error'}`);
    }
    return;
  }

  const durations = appData.settings?.instantBlockDuration;
  const kept = durations && typeof durations === 'object' ? durations[id] : undefined;
  if (kept) delete durations[id];
  try {
    await saveData();
  } catch (error) {
    // The core does not have the block: the page must not show it either.
    removeRecord(record);
    if (kept) durations[id] = kept;
    giveButtonBack();
    render();
    await updateBlockedApps().catch(() => {});
    await showAlert(`Could not start block: ${error ?? 'Unknown error'}`);
    return;
  }
  try {
    await updateBlockedApps();
  } catch (error) {
    console.warn('[start] updateBlockedApps failed:', error);
  }
  render();
  giveButtonBack();
  actions.selectBlocklist(id);
  tellWebsitesLeftOutWithin(Date.now(), end);
}

// --- resuming --------------------------------------------------------------------------------

export function openResumeConfirm(blocklistId, kind, blockId) {
  const list = findBlocklist(appData, blocklistId);
  if (!list) return;
  card.resumeTarget = { blocklistId, kind, blockId };
  setDialogMode(true);
  const durationEl = byId('confirm-duration');
  if (kind === 'block') {
    const block = appData.activeBlocks.find((b) => b.id === blockId);
    if (block) durationEl.textContent = isAlwaysOnBlock(block) ? translate('alwaysUntilOff') : remainingText(block.endTime, Date.now());
  } else {
    durationEl.textContent = translate('scheduleResumingSegment');
  }
  byId('confirm-blocklist-name').textContent = list.name ?? '';
  fillListRows('confirm', list);
  byId('confirm-override-description').textContent = challengeDescription(list.overrideDifficulty, { resume: true });
  show(modal());
}

export async function resumeBlockOrSchedule() {
  const target = card.resumeTarget;
  closeStartConfirm();
  if (!target) return;
  const item =
    target.kind === 'block'
      ? appData.activeBlocks.find((b) => b.id === target.blockId)
      : appData.schedules.find((s) => s.blocklistId === target.blocklistId);
  if (item) {
    delete item.isPaused;
    delete item.pauseEndTime;
  }
  try {
    await saveData();
  } catch (error) {
    console.warn('[pause-resume] save failed:', error);
    return;
  }
  console.log('[pause-resume] Proceeding with resume sync', {
    type: target.kind,
    blockId: target.blockId,
    blocklistId: target.blocklistId,
  });
  await syncActiveBlocksToHelper();
  await syncSchedulesToHelper();
  await updateHostsFile();
  await updateBlockedApps();
  render();
  actions.refreshStartButton();
  if (target.kind === 'block') tellWebsitesLeftOut(blocksAt(Date.now()));
  else tellWebsitesLeftOutBeside(target.blocklistId);
}

export function wireStartConfirm() {
  byId('start-block-btn')?.addEventListener('click', onStartButton);
  byId('cancel-start-btn')?.addEventListener('click', closeStartConfirm);
  onAction(byId('confirm-start-btn'), confirmStartBlock, 'start');
}
