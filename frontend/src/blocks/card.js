// The "Start a Block" card: choosing a list, the tabs, the Now tab's inputs and recompute, and the
// start and Pause buttons.
import { appData } from '../app/state.js';
import { hooks } from '../app/hooks.js';
import { byId, hide, show, setShown } from '../app/dom.js';
import { translate } from '../i18n/index.js';
import { registerEscapeCloser } from '../app/escape.js';
import { isRepeatClick } from '../app/guard.js';
import { keyOf } from '../app/keys.js';
import { card, MAX_DURATION_MINUTES, DEFAULT_DURATION_MINUTES } from './state.js';
import { listSetting, setListSetting, saveInBackground } from './settings-maps.js';
import {
  MINUTE_MS,
  findBlocklist,
  runningBlockOf,
  isAlwaysOnBlock,
  startMinute,
  nowTabEnd,
  nextDayBadgeText,
  minuteMark,
  twoDigits,
} from './model.js';
import { drawInstantPreview, removeInstantPreview } from './preview.js';
import { actions } from './actions.js';
import { setButtonLabel, setListPart, setIcon, setPauseLook, resetStartButtonContent, fitStopLook } from './buttons.js';
import { hasLiveBlockOrSchedule } from '../now-row/pushes.js';

const QUICK_MINUTES = [60, 45, 30, 15];

const startButton = () => byId('start-block-btn');
const pauseButton = () => byId('pause-block-btn');
const minutesField = () => byId('duration-minutes');
const endFields = () => [byId('end-hour'), byId('end-minute')];

function syncSelect(id) {
  const select = byId('blocklist-select');
  if (select) select.value = id ?? '';
}

// --- choosing a list -------------------------------------------------------------------------

// The outgoing list keeps its open tab: the schedule draft, or a duration other than 60.
function keepOutgoingTab() {
  const old = card.selectedBlocklistId;
  if (!old) return;
  if (card.scheduleTabOpen) {
    hooks.stashScheduleDraft(old);
  } else if (card.durationMinutes !== DEFAULT_DURATION_MINUTES) {
    // Saved only when it changed, so that stopping a block saves the file once.
    if (setListSetting('instantBlockDuration', old, card.durationMinutes)) saveInBackground('select');
  }
}

function pickTab(id, now) {
  const running = runningBlockOf(appData, id, now) !== null;
  const scheduled = appData.schedules.some(
    (s) => s.blocklistId === id && Array.isArray(s.segments) && s.segments.length > 0,
  );
  if (running) return false;
  if (scheduled) return true;
  return listSetting('preferredStartMode', id) === true;
}

function applySelection(now = Date.now()) {
  const id = card.selectedBlocklistId;
  if (id) {
    showStartTab(pickTab(id, now));
    hide(byId('selection-prompt'));
    show(byId('time-picker-container'));
    if (card.scheduleTabOpen) {
      hide(startButton());
      show(byId('start-schedule-btn'));
      hooks.refreshScheduleButton();
    } else {
      hide(byId('start-schedule-btn'));
      show(startButton());
      refreshStartButton(now);
    }
    resetNowTab(now);
  } else {
    show(byId('selection-prompt'));
    hide(byId('time-picker-container'));
    hide(startButton());
    hide(byId('start-schedule-btn'));
    hide(pauseButton());
  }
  renderCardHeader();
  hooks.renderBlocklistCards();
  refreshStartPanel(now);
}

export function selectBlocklist(value) {
  const id = value || null;
  keepOutgoingTab();
  card.selectedBlocklistId = id;
  syncSelect(id);
  if (id) card.deselectedOnPurpose = false;
  applySelection();
}

export function deselectBlocklist() {
  if (!card.selectedBlocklistId) return;
  card.deselectedOnPurpose = true;
  keepOutgoingTab();
  card.selectedBlocklistId = null;
  syncSelect(null);
  applySelection();
}

// Inside `render`: one list, or exactly one list without any block, is chosen unless the user
// cleared the choice.
// A chosen list that has been deleted leaves nothing chosen.
function dropDeletedSelection() {
  if (!card.selectedBlocklistId || findBlocklist(appData, card.selectedBlocklistId)) return;
  card.selectedBlocklistId = null;
  syncSelect(null);
  applySelection();
}

export function autoChooseBlocklist() {
  dropDeletedSelection();
  if (card.selectedBlocklistId || card.deselectedOnPurpose) return;
  const lists = appData.blocklists;
  if (lists.length === 1) {
    selectBlocklist(lists[0].id);
  } else if (lists.length > 1) {
    const free = lists.filter((l) => !appData.activeBlocks.some((b) => b.blocklistId === l.id));
    if (free.length === 1) selectBlocklist(free[0].id);
  }
}

export function clearBlocklistSelection() {
  if (!card.selectedBlocklistId) return false;
  deselectBlocklist();
  return true;
}

const KEEPS_SELECTION = [
  '.blocklist-card',
  '.scheduler-section',
  '.modal-overlay',
  '.modal',
  // The welcome, agreement and setup panes are modal layers too: their buttons close them.
  '.onboarding-pane',
  '.section-header',
  // The page's name for the block lists' section header, which holds the settings button.
  '.section-heading',
  '.footer',
  'footer',
  '.title-bar',
  '.week-calendar-section',
  '.time-popover',
  '.time-part',
  '.now-blocking-menu',
  // Undo brings a list back; the choice stays as it was.
  '.undo-toast',
];

function clearOnOutsideClick(event) {
  const target = event.target;
  // The tail of a double click lands wherever the first click's redraw left the pointer.
  if (isRepeatClick(event) || !(target instanceof Element) || !target.isConnected) return;
  if (KEEPS_SELECTION.some((selector) => target.closest(selector))) return;
  deselectBlocklist();
}

// --- header and tabs -------------------------------------------------------------------------

function renderCardHeader() {
  const full = appData.blocklists.length > 0 && Boolean(card.selectedBlocklistId);
  setShown(byId('start-card-title'), full);
  setShown(byId('start-mode-tabs'), full);
  byId('start-card-header')?.classList.toggle('compact', !full);
}

export function showStartTab(isSchedule) {
  card.scheduleTabOpen = isSchedule;
  const id = card.selectedBlocklistId;
  if (id && appData.settings && setListSetting('preferredStartMode', id, isSchedule)) saveInBackground('start-tab');
  for (const [tabId, active] of [
    ['mode-now-tab', !isSchedule],
    ['mode-schedule-tab', isSchedule],
  ]) {
    const tab = byId(tabId);
    tab?.classList.toggle('active', active);
    tab?.setAttribute('aria-selected', String(active));
    if (tab) tab.tabIndex = active ? 0 : -1;
  }
  if (isSchedule) {
    hooks.loadScheduleTab();
    hide(byId('now-panel'));
    show(byId('schedule-panel'));
    hide(startButton());
    show(byId('start-schedule-btn'));
  } else {
    show(byId('now-panel'));
    hide(byId('schedule-panel'));
    hide(byId('start-schedule-btn'));
    if (id) show(startButton());
    refreshStartButton();
  }
  for (const track of document.querySelectorAll('.calendar-track')) track.classList.toggle('schedule-mode', isSchedule);
  refreshStartPanel();
}

// --- the Now tab -----------------------------------------------------------------------------

function setEnd(t) {
  const d = new Date(t);
  card.endHour = d.getHours();
  card.endMinute = d.getMinutes();
}

// popover -> the value its entries mark. The clock marks every second while a list is chosen;
// walking all the entries each time keeps an idle page busy for nothing.
const markedValues = new WeakMap();

function buildPopovers() {
  const fill = (popover, values, part) => {
    if (!popover) return;
    markedValues.delete(popover);
    popover.replaceChildren(
      ...values.map((v) => {
        const entry = document.createElement('button');
        entry.type = 'button';
        entry.className = 'time-popover-entry';
        entry.setAttribute('role', 'option');
        entry.dataset.value = String(v);
        entry.textContent = twoDigits(v);
        entry.addEventListener('click', (event) => {
          event.stopPropagation();
          chooseEndEntry(part, v);
        });
        return entry;
      }),
    );
  };
  fill(byId('end-hour-popover'), Array.from({ length: 24 }, (_, i) => i), 'hour');
  fill(byId('end-minute-popover'), Array.from({ length: 12 }, (_, i) => i * 5), 'minute');
}

function markPopovers() {
  const mark = (popover, value) => {
    if (!popover || markedValues.get(popover) === value) return;
    for (const entry of popover.children) entry.classList.toggle('selected', Number(entry.dataset.value) === value);
    markedValues.set(popover, value);
  };
  mark(byId('end-hour-popover'), card.endHour);
  mark(byId('end-minute-popover'), minuteMark(card.endMinute));
}

// The end fields show the end (a focused field keeps what is being typed) and the marks follow.
function showEndField(field, value) {
  if (!field || document.activeElement === field) return;
  const text = twoDigits(value);
  if (field.value !== text) field.value = text;
}

function showEndFields() {
  // Written only when they change: the clock calls this every second.
  showEndField(byId('end-hour'), card.endHour);
  showEndField(byId('end-minute'), card.endMinute);
  markPopovers();
}

function markQuickButtons(minutes) {
  for (const button of document.querySelectorAll('.duration-quick-btn')) {
    const quick = button.dataset.quick;
    const active = quick === 'always' ? card.alwaysOnSelected : !card.alwaysOnSelected && Number(quick) === minutes;
    button.classList.toggle('active', active);
    button.setAttribute('aria-pressed', String(active));
  }
}

function updateAlwaysOnMessage(now = Date.now()) {
  const id = card.selectedBlocklistId;
  const running = id && !card.scheduleTabOpen ? runningBlockOf(appData, id, now) : null;
  setShown(byId('always-on-message'), running ? isAlwaysOnBlock(running) : card.alwaysOnSelected);
}

export function setAlwaysOn(on) {
  card.alwaysOnSelected = on;
  setShown(byId('duration-row'), !on);
  updateAlwaysOnMessage();
  markQuickButtons(card.durationMinutes);
  const id = card.selectedBlocklistId;
  if (id && setListSetting('alwaysOnMode', id, on)) saveInBackground('always-on');
  refreshStartPanel();
}

function resetNowTab(now = Date.now()) {
  const id = card.selectedBlocklistId;
  card.endTimeSetByHand = false;
  setAlwaysOn(listSetting('alwaysOnMode', id) === true);
  const stored = listSetting('instantBlockDuration', id);
  card.durationMinutes = Number.isInteger(stored) && stored > 0 ? Math.min(stored, MAX_DURATION_MINUTES) : DEFAULT_DURATION_MINUTES;
  setEnd(now + card.durationMinutes * MINUTE_MS);
  buildPopovers();
  showEndFields();
  refreshStartPanel(now);
}

// A duration choice: the end follows the duration from the start minute.
function applyDuration(minutes, now = Date.now()) {
  card.durationMinutes = minutes;
  card.endTimeSetByHand = false;
  setEnd(startMinute(now) + minutes * MINUTE_MS);
  showEndFields();
  refreshStartPanel(now);
}

export function applyDraggedDuration(minutes) {
  const field = minutesField();
  if (field) field.value = String(minutes);
  if (card.alwaysOnSelected) setAlwaysOn(false);
  applyDuration(minutes);
}

function onQuickButton(button) {
  const quick = button.dataset.quick;
  if (quick === 'always') {
    if (!card.alwaysOnSelected) setAlwaysOn(true);
    return;
  }
  const minutes = Number(quick);
  if (card.alwaysOnSelected) setAlwaysOn(false);
  const field = minutesField();
  if (field) field.value = String(minutes);
  applyDuration(minutes);
}

const wholePositive = (text) => /^\d+$/.test(text) && Number(text) > 0;

function onMinutesInput() {
  const field = minutesField();
  if (field.value.length > 5) field.value = field.value.slice(0, 5);
  const text = field.value;
  if (wholePositive(text)) applyDuration(Math.min(Number(text), MAX_DURATION_MINUTES));
}

function onMinutesLeave() {
  const field = minutesField();
  const value = Number(field.value);
  let text = field.value;
  if (field.value.trim() === '' || Number.isNaN(value) || value < 1) text = String(DEFAULT_DURATION_MINUTES);
  else if (value > MAX_DURATION_MINUTES) text = String(MAX_DURATION_MINUTES);
  field.value = text;
  if (wholePositive(text)) applyDuration(Math.min(Number(text), MAX_DURATION_MINUTES));
}

function onEndFieldInput(field) {
  closeNowPopovers();
  const digits = (field.value.match(/\d/g) ?? []).join('').slice(0, 2);
  if (field.value !== digits) field.value = digits;
}

function onEndFieldLeave(field, part) {
  const digits = (field.value.match(/\d/g) ?? []).join('');
  const shown = part === 'hour' ? card.endHour : card.endMinute;
  if (digits === '') {
    field.value = twoDigits(shown);
    return;
  }
  const value = Math.min(part === 'hour' ? 23 : 59, Math.max(0, Number(digits)));
  if (part === 'hour') card.endHour = value;
  else card.endMinute = value;
  field.value = twoDigits(value);
  card.endTimeSetByHand = true;
  markPopovers();
  refreshStartPanel();
}

function chooseEndEntry(part, value) {
  card.endTimeSetByHand = true;
  if (part === 'hour') card.endHour = value;
  else card.endMinute = value;
  const [hour, minute] = endFields();
  hour?.blur();
  minute?.blur();
  showEndFields();
  closeNowPopovers();
  refreshStartPanel();
}

export function closeNowPopovers() {
  let closed = false;
  for (const id of ['end-hour-popover', 'end-minute-popover']) {
    const popover = byId(id);
    if (popover && !popover.classList.contains('hidden')) {
      hide(popover);
      closed = true;
    }
  }
  for (const field of endFields()) field?.classList.remove('active');
  return closed;
}

function openEndPopover(field, popoverId) {
  closeNowPopovers();
  const popover = byId(popoverId);
  if (!popover) return;
  show(popover);
  field.classList.add('active');
  const selected = popover.querySelector('.selected');
  if (selected) popover.scrollTop = selected.offsetTop - (popover.clientHeight - selected.offsetHeight) / 2;
}

function closePopoversOnOutsideClick(event) {
  const target = event.target;
  if (!(target instanceof Element)) return;
  if (target.closest('#now-panel .time-popover, #now-panel .time-part, #now-panel .time-field')) return;
  closeNowPopovers();
}

// The clock moves a following end once a second; the tab itself is not recomputed.
export function updateNowEndTimeDisplay(now = Date.now()) {
  if (!card.selectedBlocklistId || card.alwaysOnSelected || card.endTimeSetByHand) return;
  setEnd(now + card.durationMinutes * MINUTE_MS);
  showEndFields();
}

// --- recompute -------------------------------------------------------------------------------

export function refreshStartPanel(now = Date.now()) {
  removeInstantPreview();
  for (const piece of document.querySelectorAll('.calendar-block.active-schedule')) piece.remove();
  hooks.renderAlwaysOnRow();
  if (card.scheduleTabOpen) {
    hooks.refreshScheduleTab();
    return;
  }
  const id = card.selectedBlocklistId;
  const button = startButton();
  const badge = byId('next-day-badge');
  const setEnabled = (enabled) => {
    if (button && !card.starting && button.disabled === enabled) button.disabled = !enabled;
  };
  if (card.alwaysOnSelected) {
    setEnabled(Boolean(id));
    hide(badge);
    hide(byId('no-active-blocks'));
    return;
  }
  const start = startMinute(now);
  const end = nowTabEnd(card, start);
  const badgeText = nextDayBadgeText(start, end);
  setShown(badge, badgeText !== null);
  if (badge && badgeText !== null) badge.textContent = badgeText;
  const minutes = Math.round((end - start) / MINUTE_MS);
  if (minutes <= 0) {
    setEnabled(false);
    return;
  }
  const focused = document.activeElement;
  const field = minutesField();
  if (field && focused !== field && !endFields().includes(focused)) field.value = String(minutes);
  markQuickButtons(minutes);
  if (id && setListSetting('instantBlockDuration', id, minutes)) saveInBackground('duration');
  setEnabled(Boolean(id));
  hide(byId('no-active-blocks'));
  if (findBlocklist(appData, id) && !runningBlockOf(appData, id, now)) drawInstantPreview(now);
}

// --- the start and Pause buttons -------------------------------------------------------------

export function lockNowControls(on) {
  for (const control of [minutesField(), ...endFields(), ...document.querySelectorAll('.duration-quick-btn')]) {
    if (control) control.disabled = on;
  }
  byId('time-picker-container')?.classList.toggle('controls-disabled', on);
}

export function refreshStartButton(now = Date.now()) {
  const id = card.selectedBlocklistId;
  if (id && card.scheduleTabOpen) hooks.refreshScheduleButton();
  else if (id && !card.starting) refreshNowButtons(id, now);
  refreshSettingsControls(now);
}

function refreshNowButtons(id, now) {
  const button = startButton();
  if (!button) return;
  const list = findBlocklist(appData, id);
  button.classList.remove('stop-block');
  delete button.dataset.blockId;
  const running = runningBlockOf(appData, id, now);
  if (running) {
    button.classList.add('stop-block');
    setButtonLabel(button, translate('stopBlock'), true);
    setListPart(button, list);
    button.dataset.blockId = running.id;
    setIcon(button, '.start-btn-icon', 'padlockOpen');
    show(pauseButton());
    setPauseLook(running.isPaused === true);
    lockNowControls(true);
  } else {
    setButtonLabel(button, translate('startBlockButton'), false);
    setListPart(button, list);
    setIcon(button, '.start-btn-icon', 'padlockClosed');
    hide(pauseButton());
    lockNowControls(false);
  }
  updateAlwaysOnMessage(now);
  button.disabled = !id;
  fitStopLook(button);
}

function refreshSettingsControls(now) {
  setShown(byId('settings-override-all-row'), hasLiveBlockOrSchedule(now));
  hooks.refreshBlockDependentSettings(now);
}

function onPauseButton() {
  const id = card.selectedBlocklistId;
  if (!id) return;
  const now = Date.now();
  const running = runningBlockOf(appData, id, now);
  if (running) {
    if (running.isPaused === true) actions.openResumeConfirm(id, 'block', running.id);
    else actions.openPauseDialog(running.id, null);
    return;
  }
  const schedule = appData.schedules.find((s) => s.blocklistId === id);
  if (!schedule) return;
  if (schedule.isPaused === true && typeof schedule.pauseEndTime === 'number' && schedule.pauseEndTime > now) {
    actions.openResumeConfirm(id, 'schedule', null);
  } else {
    actions.openPauseDialog(null, { blocklistId: id, isActiveNow: hooks.isScheduleActive(schedule, now) });
  }
}

// The part of `render` this card owns: its buttons, the open tab, and the selection prompt.
export function renderStartPanel() {
  dropDeletedSelection();
  refreshStartButton();
  renderCardHeader();
  refreshStartPanel();
  const lists = appData.blocklists.length;
  setShown(byId('selection-prompt'), lists > 0 && !card.selectedBlocklistId);
}

// --- wiring ----------------------------------------------------------------------------------

export function wireCard() {
  resetStartButtonContent();
  // A narrower window can leave the stop look too wide for its row until the next refresh.
  window.addEventListener('resize', () => {
    const button = startButton();
    if (button) fitStopLook(button);
  });
  setPauseLook(false);
  byId('blocklist-select')?.addEventListener('change', (event) => selectBlocklist(event.target.value));
  byId('mode-now-tab')?.addEventListener('click', () => showStartTab(false));
  byId('mode-schedule-tab')?.addEventListener('click', () => showStartTab(true));
  // The two tabs are one Tab stop; the arrow keys (Home, End) switch between them.
  byId('start-mode-tabs')?.addEventListener('keydown', (event) => {
    const key = keyOf(event);
    const toSchedule = { ArrowRight: true, End: true, ArrowLeft: false, Home: false }[key];
    if (toSchedule === undefined) return;
    event.preventDefault();
    const schedule = key.startsWith('Arrow') ? !card.scheduleTabOpen : toSchedule;
    if (schedule !== card.scheduleTabOpen) showStartTab(schedule);
    byId(schedule ? 'mode-schedule-tab' : 'mode-now-tab')?.focus();
  });
  for (const button of document.querySelectorAll('.duration-quick-btn')) {
    button.addEventListener('click', () => onQuickButton(button));
  }
  const field = minutesField();
  field?.addEventListener('input', onMinutesInput);
  field?.addEventListener('change', onMinutesLeave);
  field?.addEventListener('blur', onMinutesLeave);
  const [hour, minute] = endFields();
  for (const [input, part, popoverId] of [
    [hour, 'hour', 'end-hour-popover'],
    [minute, 'minute', 'end-minute-popover'],
  ]) {
    if (!input) continue;
    input.addEventListener('input', () => onEndFieldInput(input));
    input.addEventListener('blur', () => onEndFieldLeave(input, part));
    input.addEventListener('click', () => openEndPopover(input, popoverId));
  }
  hour?.addEventListener('keydown', (event) => {
    if (keyOf(event) !== 'Enter') return;
    event.preventDefault();
    hour.blur();
    minute?.focus();
    minute?.select();
  });
  minute?.addEventListener('keydown', (event) => {
    if (keyOf(event) !== 'Enter') return;
    event.preventDefault();
    minute.blur();
  });
  pauseButton()?.addEventListener('click', onPauseButton);
  document.addEventListener('click', closePopoversOnOutsideClick);
  document.addEventListener('click', clearOnOutsideClick);
  registerEscapeCloser(closeNowPopovers);
}
