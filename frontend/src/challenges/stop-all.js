// Stop all: every block and schedule ends at once, behind the hardest challenge among the live ones.
import { appData, saveData } from '../app/state.js';
import { commandApi } from '../app/command-api.js';
import { hooks } from '../app/hooks.js';
import { render } from '../app/render.js';
import { byId, hide, show, setShown } from '../app/dom.js';
import { onAction } from '../app/guard.js';
import { closeSettings, openSettings } from '../settings/settings-screen.js';
import { showAlert } from '../app/alert.js';
import { blockAlive, findBlocklist } from '../blocks/model.js';
import { actions, selectedListValue } from '../blocks/actions.js';
import { hasLiveBlockOrSchedule, refreshHelperStatus, updateBlockedApps } from '../now-row/pushes.js';
import { challengeFor, hardestDifficulty } from './generate.js';
import { matchingPrefix, showChallenge, wiggle, guardChallengeInput, reportTyping, showProgress } from './typing.js';
import { keyOf } from '../app/keys.js';

let challenge = '';

const modal = () => byId('override-all-modal');
const input = () => byId('override-all-challenge-input');
const textEl = () => byId('override-all-challenge-text');
const status = () => byId('override-all-challenge-status');

export function hardestActiveDifficulty(t = Date.now()) {
  const candidates = [];
  const add = (blocklistId) => {
    const difficulty = findBlocklist(appData, blocklistId)?.overrideDifficulty;
    if (difficulty && typeof difficulty === 'object') candidates.push(difficulty);
  };
  for (const block of appData.activeBlocks) if (blockAlive(block, t)) add(block.blocklistId);
  for (const schedule of appData.schedules) if (hooks.isScheduleAlive(schedule, t)) add(schedule.blocklistId);
  return hardestDifficulty(candidates);
}

export function refreshStopAllRow(t = Date.now()) {
  setShown(byId('settings-override-all-row'), hasLiveBlockOrSchedule(t));
}

function openStopAll() {
  closeSettings();
  input().value = '';
  const live = hasLiveBlockOrSchedule(Date.now());
  challenge = live ? challengeFor(hardestActiveDifficulty()) : '';
  for (const el of [byId('override-all-instruction'), textEl(), input(), byId('override-all-progress')]) setShown(el, live);
  showChallenge(textEl(), challenge);
  showProgress(byId('override-all-progress-bar'), 0);
  reportTyping(status(), '', challenge);
  byId('confirm-override-all-btn').disabled = false;
  show(modal());
  if (live) input().focus();
}

function closeStopAll() {
  hide(modal());
  challenge = '';
}

function cancelStopAll() {
  closeStopAll();
  openSettings({ returning: true });
}

// When something before the end fails, the page shows again what the file holds, so it never
// claims that nothing runs while the core still blocks.
async function showWhatTheFileHolds(before) {
  try {
    const loaded = await commandApi.loadData();
    appData.activeBlocks = Array.isArray(loaded?.activeBlocks) ? loaded.activeBlocks : before.activeBlocks;
    appData.schedules = Array.isArray(loaded?.schedules) ? loaded.schedules : before.schedules;
  } catch (error) {
    console.warn('[override-all] reading the data file failed:', error);
    appData.activeBlocks = before.activeBlocks;
    appData.schedules = before.schedules;
  }
  render();
  actions.refreshStartButton();
}

export async function stopAll() {
  const before = { activeBlocks: appData.activeBlocks, schedules: appData.schedules };
  try {
    appData.activeBlocks = [];
    appData.schedules = [];
    await saveData();
    const status = await refreshHelperStatus();
    if (status.running === true && status.version_ok === true) {
      for (const [name, push] of [
        ['set_blocks_via_helper', () => commandApi.setBlocksViaHelper([])],
        ['set_schedules_via_helper', () => commandApi.setSchedulesViaHelper([])],
        ['set_blocked_apps_via_helper', () => commandApi.setBlockedAppsViaHelper([], [])],
      ]) {
        try {
          await push();
        } catch (error) {
          console.warn(`[override-all] ${name} failed:`, error);
        }
      }
    }
    try {
      const cleaned = await commandApi.cleanHostsFile();
      if (cleaned?.success === false) console.warn('[override-all] clean_hosts_file failed:', cleaned.error);
    } catch (error) {
      console.warn('[override-all] clean_hosts_file failed:', error);
    }
    await updateBlockedApps();
    render();
    actions.selectBlocklist(selectedListValue());
  } catch (error) {
    console.error('Error during override all:', error);
    await showWhatTheFileHolds(before);
    await showAlert(`Could not stop all blocks: ${error}`);
  }
}

async function onConfirm() {
  const typed = input().value;
  if (typed !== challenge) {
    wiggle(modal().querySelector('.modal-content'));
    showChallenge(textEl(), challenge, matchingPrefix(typed, challenge));
    reportTyping(status(), typed, challenge, { submitted: true });
    return;
  }
  byId('confirm-override-all-btn').disabled = true;
  await stopAll();
  closeStopAll();
}

export function wireStopAll() {
  onAction(byId('override-all-btn'), openStopAll, 'override-all');
  byId('settings-btn')?.addEventListener('click', () => refreshStopAllRow());
  guardChallengeInput(input(), textEl());
  input()?.addEventListener('input', () => {
    const typed = input().value;
    const good = matchingPrefix(typed, challenge);
    showProgress(byId('override-all-progress-bar'), challenge.length ? (good / challenge.length) * 100 : 0);
    showChallenge(textEl(), challenge, good < typed.length ? good : -1);
    reportTyping(status(), typed, challenge);
  });
  input()?.addEventListener('keydown', (event) => {
    if (keyOf(event) !== 'Enter') return;
    event.preventDefault();
    byId('confirm-override-all-btn').click();
  });
  byId('confirm-override-all-btn')?.addEventListener('click', () => {
    onConfirm().catch((error) => console.warn('[override-all] failed:', error));
  });
  byId('cancel-override-all-btn')?.addEventListener('click', cancelStopAll);
  const m = modal();
  m?.addEventListener('click', (event) => {
    if (event.target === m) cancelStopAll();
  });
}
