// The pause dialog: a duration (or a restart time) and the challenge typed exactly.
import { appData, saveData } from '../app/state.js';
import { render } from '../app/render.js';
import { byId, hide, show, isShown, renewAccessibleName, setShown } from '../app/dom.js';
import { registerEscapeCloser } from '../app/escape.js';
import { translate } from '../i18n/index.js';
import { focusPopupItem, wireArrowKeys } from '../app/layers.js';
import { MINUTE_MS, alwaysOnEndTime, findBlocklist, twoDigits } from '../blocks/model.js';
import { splitMinutes, blockEndsInText, pauseCapFor, pauseDuration, minutesUntilPicked, restartDayBadge } from './pause-rules.js';
import { actions } from '../blocks/actions.js';
import { syncActiveBlocksToHelper, syncSchedulesToHelper, updateHostsFile, updateBlockedApps } from '../now-row/pushes.js';
import { challengeFor } from './generate.js';
import { blocklistSummary } from './summary.js';
import { wiggle, guardChallengeInput, progressColour, reportTyping, showProgress } from './typing.js';
import { keyOf } from '../app/keys.js';

const NOT_ACTIVE_INFO =
  'No scheduled block is active now. Upcoming scheduled blocks will be paused until pause ends.';

const pause = { blockId: null, schedule: null, capMinutes: null, text: '', totalMinutes: 0, busy: false, title: '' };

const modal = () => byId('pause-modal');
const field = (part) => byId(`pause-${part}`);
const input = () => byId('pause-challenge-input');
const confirmButton = () => byId('confirm-pause-btn');
const status = () => byId('pause-challenge-status');

function writeFields(total) {
  const { days, hours, minutes } = splitMinutes(total);
  field('days').value = String(days);
  field('hours').value = String(hours);
  field('minutes').value = String(minutes);
}

const RESTART_LABELS = { hour: 'pauseRestartHourLabel', minute: 'pauseRestartMinuteLabel' };

function fillOptions(listId, count, part) {
  const list = byId(listId);
  list.setAttribute('aria-label', translate(RESTART_LABELS[part]));
  list.replaceChildren(
    ...Array.from({ length: count }, (_, value) => {
      const option = document.createElement('button');
      option.type = 'button';
      option.className = 'pause-restart-option';
      option.setAttribute('role', 'option');
      option.dataset.value = String(value);
      option.textContent = twoDigits(value);
      option.addEventListener('click', (event) => {
        event.stopPropagation();
        chooseRestart(part, value);
      });
      return option;
    }),
  );
}

// The restart time in the pickers and its day badge, from the current total.
function showRestart(now = Date.now()) {
  const restart = new Date(now + pause.totalMinutes * MINUTE_MS);
  for (const [button, value, part] of [
    [byId('pause-restart-hour-btn'), restart.getHours(), 'hour'],
    [byId('pause-restart-minute-btn'), restart.getMinutes(), 'minute'],
  ]) {
    // The name says which part of the time the number is, and holds the number as shown.
    const name = `${translate(RESTART_LABELS[part])} ${twoDigits(value)}`;
    if (button.getAttribute('aria-label') === name) continue;
    const renamed = button.hasAttribute('aria-label');
    button.textContent = twoDigits(value);
    button.setAttribute('aria-label', name);
    if (renamed) renewAccessibleName(button);
  }
  const mark = (listId, value) => {
    for (const option of byId(listId).children) option.classList.toggle('selected', Number(option.dataset.value) === value);
  };
  mark('pause-restart-hour-options', restart.getHours());
  mark('pause-restart-minute-options', restart.getMinutes());
  const badgeText = restartDayBadge(now, pause.totalMinutes);
  const badge = byId('pause-next-day-indicator');
  setShown(badge, badgeText !== null);
  if (badgeText !== null) badge.textContent = badgeText;
}

const readNumber = (el) => {
  const n = Number.parseInt(el.value, 10);
  return Number.isNaN(n) ? 0 : n;
};

export function applyPauseDuration(now = Date.now()) {
  const read = { days: readNumber(field('days')), hours: readNumber(field('hours')), minutes: readNumber(field('minutes')) };
  const { fields, total, capped } = pauseDuration(read, pause.capMinutes);
  if (capped) writeFields(total);
  else {
    if (fields.hours !== read.hours) field('hours').value = String(fields.hours);
    if (fields.minutes !== read.minutes) field('minutes').value = String(fields.minutes);
  }
  pause.totalMinutes = total;
  showRestart(now);
}

const PICKERS = [
  ['pause-restart-hour-btn', 'pause-restart-hour-options'],
  ['pause-restart-minute-btn', 'pause-restart-minute-options'],
];

// Answers whether a list was open; the focus goes back to the picker's button when it was inside.
function closePickerMenus() {
  let closed = false;
  for (const [buttonId, listId] of PICKERS) {
    const list = byId(listId);
    if (!isShown(list)) continue;
    const hadFocus = list.contains(document.activeElement);
    hide(list);
    byId(buttonId).setAttribute('aria-expanded', 'false');
    if (hadFocus) byId(buttonId).focus();
    closed = true;
  }
  return closed;
}

function chooseRestart(part, value, now = Date.now()) {
  pause.totalMinutes = minutesUntilPicked(part, value, now, pause.totalMinutes, pause.capMinutes);
  writeFields(pause.totalMinutes);
  showRestart(now);
  closePickerMenus();
}

export function openPauseDialog(blockId, pauseTargetSchedule) {
  const now = Date.now();
  let target;
  let list;
  if (blockId) {
    target = appData.activeBlocks.find((b) => b.id === blockId);
    if (!target) return;
    list = findBlocklist(appData, target.blocklistId);
  } else if (pauseTargetSchedule) {
    // A schedule pauses like a block that started now and runs for ever.
    target = { blocklistId: pauseTargetSchedule.blocklistId, startTime: now, endTime: alwaysOnEndTime };
    list = findBlocklist(appData, pauseTargetSchedule.blocklistId);
  } else {
    return;
  }
  if (!list) return;
  Object.assign(pause, { blockId: blockId ?? null, schedule: blockId ? null : { ...pauseTargetSchedule } });
  pause.title = `Pause ${list.name ?? ''}`;
  byId('pause-modal-title').textContent = pause.title;
  byId('pause-summary').textContent = blocklistSummary(list);

  pause.capMinutes = pauseCapFor(target, now);
  const info = byId('pause-remaining-info');
  if (pause.capMinutes === null) {
    show(byId('pause-days-field'));
    show(byId('pause-hours-field'));
    const idleSchedule = pause.schedule && !pause.schedule.isActiveNow;
    setShown(info, Boolean(idleSchedule));
    info.textContent = idleSchedule ? NOT_ACTIVE_INFO : '';
  } else {
    info.textContent = blockEndsInText(Math.floor((target.endTime - now) / MINUTE_MS));
    show(info);
    setShown(byId('pause-days-field'), pause.capMinutes >= 1440);
    setShown(byId('pause-hours-field'), pause.capMinutes >= 60);
  }
  field('days').value = '0';
  field('hours').value = '0';
  field('minutes').value = String(Math.min(15, pause.capMinutes ?? 15));
  fillOptions('pause-restart-hour-options', 24, 'hour');
  fillOptions('pause-restart-minute-options', 60, 'minute');
  closePickerMenus();
  applyPauseDuration(now);

  pause.text = challengeFor(list.overrideDifficulty);
  byId('pause-challenge-text').textContent = pause.text;
  input().value = '';
  confirmButton().disabled = true;
  const bar = byId('pause-challenge-progress-bar');
  bar.style.background = progressColour(list);
  showProgress(bar, 0);
  reportTyping(status(), '', pause.text);
  show(modal());
  input().focus();
}

// The language pass writes the static title back; an open dialog keeps its list's.
export function refreshPauseDialogTexts() {
  if (!modal()?.classList.contains('hidden') && pause.title) byId('pause-modal-title').textContent = pause.title;
}

export function closePauseDialog() {
  hide(modal());
  closePickerMenus();
  Object.assign(pause, { blockId: null, schedule: null, capMinutes: null, text: '', totalMinutes: 0, title: '' });
}

function onInput() {
  const typed = input().value;
  const share = pause.text.length ? Math.min(100, (typed.length / pause.text.length) * 100) : 0;
  showProgress(byId('pause-challenge-progress-bar'), share);
  confirmButton().disabled = typed !== pause.text;
  reportTyping(status(), typed, pause.text);
}

async function onConfirm() {
  if (pause.busy) return;
  if (input().value !== pause.text) {
    wiggle(modal().querySelector('.modal-content'), 400);
    return;
  }
  const duration = pause.totalMinutes * MINUTE_MS;
  if (duration <= 0) {
    closePauseDialog();
    return;
  }
  const now = Date.now();
  const item = pause.schedule
    ? appData.schedules.find((s) => s.blocklistId === pause.schedule.blocklistId)
    : appData.activeBlocks.find((b) => b.id === pause.blockId);
  if (!item) {
    closePauseDialog();
    return;
  }
  item.isPaused = true;
  item.pauseEndTime = now + duration;
  pause.busy = true;
  try {
    await saveData();
  } catch (error) {
    // The dialog stays open; the pause stays in memory for the next save.
    console.warn('[pause] save failed:', error);
    return;
  } finally {
    pause.busy = false;
  }
  await syncActiveBlocksToHelper();
  await syncSchedulesToHelper();
  await updateHostsFile();
  await updateBlockedApps();
  render();
  actions.refreshStartButton();
  closePauseDialog();
}

export function wirePauseDialog() {
  guardChallengeInput(input(), byId('pause-challenge-text'));
  for (const part of ['days', 'hours', 'minutes']) field(part)?.addEventListener('input', () => applyPauseDuration());
  input()?.addEventListener('input', onInput);
  input()?.addEventListener('keydown', (event) => {
    if (keyOf(event) !== 'Enter' || event.shiftKey) return;
    event.preventDefault();
    // The button stays disabled until the text is typed, so a wrong Enter is told here.
    if (input().value !== pause.text) reportTyping(status(), input().value, pause.text, { submitted: true });
    confirmButton().click();
  });
  confirmButton()?.addEventListener('click', () => {
    onConfirm().catch((error) => console.warn('[pause] failed:', error));
  });
  for (const [buttonId, listId, otherId] of [
    ['pause-restart-hour-btn', 'pause-restart-hour-options', 'pause-restart-minute-options'],
    ['pause-restart-minute-btn', 'pause-restart-minute-options', 'pause-restart-hour-options'],
  ]) {
    const button = byId(buttonId);
    button?.setAttribute('aria-haspopup', 'listbox');
    button?.setAttribute('aria-expanded', 'false');
    button?.addEventListener('click', (event) => {
      event.stopPropagation();
      hide(byId(otherId));
      const list = byId(listId);
      const opening = list.classList.contains('hidden');
      setShown(list, opening);
      button.setAttribute('aria-expanded', String(opening));
      const selected = list.querySelector('.selected');
      if (selected) list.scrollTop = selected.offsetTop - (list.clientHeight - selected.offsetHeight) / 2;
      if (opening) focusPopupItem(list, '.pause-restart-option', '.selected');
    });
    wireArrowKeys(byId(listId), '.pause-restart-option');
  }
  registerEscapeCloser(closePickerMenus, { first: true });
  modal()?.addEventListener('click', (event) => {
    if (!event.target.closest?.('.pause-picker')) closePickerMenus();
  });
  byId('cancel-pause-btn')?.addEventListener('click', closePauseDialog);
  const m = modal();
  m?.addEventListener('click', (event) => {
    if (event.target === m) closePauseDialog();
  });
}
