// The stop dialog: a block or a schedule ends early only once its challenge is typed exactly.
import { appData, saveData } from '../app/state.js';
import { commandApi } from '../app/command-api.js';
import { hooks } from '../app/hooks.js';
import { render } from '../app/render.js';
import { byId, hide, show } from '../app/dom.js';
import { translate } from '../i18n/index.js';
import { findBlocklist } from '../blocks/model.js';
import { card, actions, selectedListValue } from '../blocks/actions.js';
import { refreshHelperStatus, updateHostsFile, updateBlockedApps, syncSchedulesToHelper } from '../now-row/pushes.js';
import { challengeFor } from './generate.js';
import { blocklistSummary } from './summary.js';
import { matchingPrefix, showChallenge, wiggle, guardChallengeInput, progressColour, reportTyping, showProgress } from './typing.js';
import { keyOf } from '../app/keys.js';

const stop = { blockId: null, blocklistId: null, scheduleKey: null, text: '', busy: false };

const modal = () => byId('override-modal');
const input = () => byId('challenge-input');
const textEl = () => byId('challenge-text');
const confirmButton = () => byId('confirm-override-btn');
const status = () => byId('challenge-status');

// The title and button of the target in the current language.
function writeTargetTexts(list) {
  const schedule = stop.scheduleKey !== null;
  byId('override-modal-title').textContent = schedule
    ? `${translate('stopSchedule')} ${list ? (list.name ?? '') : 'Schedule'}`
    : `Override ${list?.name ?? ''}?`;
  confirmButton().textContent = translate(schedule ? 'stopSchedule' : 'stopBlock');
}

// The language pass writes the static title back; an open dialog keeps its target's.
export function refreshStopDialogTexts() {
  if (modal()?.classList.contains('hidden') || (stop.blockId === null && stop.scheduleKey === null)) return;
  writeTargetTexts(findBlocklist(appData, stop.blocklistId));
}

function openWith(list) {
  stop.text = challengeFor(list?.overrideDifficulty);
  writeTargetTexts(list);
  byId('override-summary').textContent = blocklistSummary(list);
  confirmButton().disabled = false;
  showChallenge(textEl(), stop.text);
  const bar = byId('challenge-progress-bar');
  bar.style.background = progressColour(list);
  showProgress(bar, 0);
  input().value = '';
  reportTyping(status(), '', stop.text);
  show(modal());
  input().focus();
}

export function openStopBlockChallenge(blockId) {
  const block = appData.activeBlocks.find((b) => b.id === blockId);
  const list = block ? findBlocklist(appData, block.blocklistId) : null;
  if (!list) return;
  Object.assign(stop, { blockId: block.id, blocklistId: block.blocklistId ?? null, scheduleKey: null });
  openWith(list);
}

export function openStopScheduleChallenge(schedule) {
  if (!schedule) return;
  const list = findBlocklist(appData, schedule.blocklistId);
  Object.assign(stop, { blockId: null, blocklistId: schedule.blocklistId ?? null, scheduleKey: schedule.id ?? schedule.blocklistId });
  openWith(list);
}

export function closeStopDialog() {
  hide(modal());
  Object.assign(stop, { blockId: null, blocklistId: null, scheduleKey: null, text: '' });
  confirmButton().textContent = translate('stopBlock');
  confirmButton().disabled = false;
}

function onInput() {
  const typed = input().value;
  const good = matchingPrefix(typed, stop.text);
  showProgress(byId('challenge-progress-bar'), stop.text.length ? (good / stop.text.length) * 100 : 0);
  showChallenge(textEl(), stop.text, good < typed.length ? good : -1);
  reportTyping(status(), typed, stop.text);
}

async function stopBlock() {
  appData.activeBlocks = appData.activeBlocks.filter((b) => b.id !== stop.blockId);
  await saveData();
  const status = await refreshHelperStatus();
  if (status.running === true && status.version_ok === true) {
    try {
      await commandApi.clearBlockViaHelper(stop.blocklistId ?? undefined);
    } catch (error) {
      console.warn('[override] clear_block_via_helper failed:', error);
    }
  } else {
    await updateHostsFile();
  }
  await updateBlockedApps();
}

const copySegment = (s) => ({
  startHour: s.startHour,
  startMinute: s.startMinute,
  endHour: s.endHour,
  endMinute: s.endMinute,
  days: Array.isArray(s.days) ? [...s.days] : [],
});

// The stopped schedule's plan comes back as the list's unsaved draft.
async function stopSchedule() {
  const key = stop.scheduleKey;
  const matches = (s) => s.id === key || s.blocklistId === key;
  const found = appData.schedules.find(matches);
  if (found) {
    const segments = Array.isArray(found.segments) ? found.segments : [];
    hooks.setScheduleDraftSegments(found.blocklistId, segments.map(copySegment));
    const settings = appData.settings;
    if (!settings.pendingScheduleSegments || typeof settings.pendingScheduleSegments !== 'object') {
      settings.pendingScheduleSegments = {};
    }
    settings.pendingScheduleSegments[found.blocklistId] = segments.map(copySegment);
  }
  appData.schedules = appData.schedules.filter((s) => !matches(s));
  if (found && card.selectedBlocklistId === found.blocklistId && card.scheduleTabOpen) hooks.loadScheduleTab();
  hooks.resetScheduleSegmentCount();
  await saveData();
  await updateHostsFile();
  await syncSchedulesToHelper();
  await updateBlockedApps();
}

async function onConfirm() {
  if (stop.busy) return;
  const typed = input().value;
  if (typed !== stop.text) {
    wiggle(modal().querySelector('.modal-content'));
    showChallenge(textEl(), stop.text, matchingPrefix(typed, stop.text));
    reportTyping(status(), typed, stop.text, { submitted: true });
    return;
  }
  stop.busy = true;
  confirmButton().disabled = true;
  try {
    if (stop.blockId) await stopBlock();
    else await stopSchedule();
  } catch (error) {
    // A failed save keeps the dialog open; the change stays in memory for the next save.
    console.warn('[override] stop failed:', error);
    return;
  } finally {
    stop.busy = false;
    confirmButton().disabled = false;
  }
  render();
  actions.selectBlocklist(selectedListValue());
  if (!byId('settings-modal')?.classList.contains('hidden')) hooks.refreshSettingsHelperRow();
  closeStopDialog();
}

export function wireStopDialog() {
  guardChallengeInput(input(), textEl());
  input()?.addEventListener('input', onInput);
  input()?.addEventListener('keydown', (event) => {
    if (keyOf(event) !== 'Enter') return;
    event.preventDefault();
    confirmButton().click();
  });
  confirmButton()?.addEventListener('click', () => {
    onConfirm().catch((error) => console.warn('[override] failed:', error));
  });
  byId('cancel-override-btn')?.addEventListener('click', closeStopDialog);
  const m = modal();
  m?.addEventListener('click', (event) => {
    if (event.target === m) closeStopDialog();
  });
}
