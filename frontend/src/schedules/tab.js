// The Schedule tab: loading a list's schedule or draft, the repeat choice, keeping the drafts in
// "settings", the start-schedule button with its pending bar, and adding times.
import { appData } from '../app/state.js';
import { byId, hide, show, setShown } from '../app/dom.js';
import { focusPopupItem, wireArrowKeys } from '../app/layers.js';
import { translate } from '../i18n/index.js';
import { actions, card } from '../blocks/actions.js';
import { findBlocklist } from '../blocks/model.js';
import { saveInBackground } from '../blocks/settings-maps.js';
import { setButtonLabel, setListPart, setIcon, setPauseLook, fitStopLook } from '../blocks/buttons.js';
import {
  tab,
  scheduleOf,
  segmentCountOf,
  draftMap,
  storedSegments,
  copies,
  clearScheduleDrafts,
  SEGMENTS_KEY,
  OPTIONS_KEY,
} from './state.js';
import {
  copySegment,
  segmentsEqual,
  defaultSegment,
  nextSegmentAfter,
  isPausedAt,
  timeOf,
  dateOverlayText,
  dateInputValue,
  pickedDate,
  defaultRepeatUntil,
} from './rules.js';
import { drawSegmentRows, lockSegmentRows, onRowEdits } from './rows.js';

const REPEAT_KEYS = { forever: 'repeatForever', date: 'repeatUntilDate', no: 'repeatNo' };
const button = () => byId('start-schedule-btn');
const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
const timeOrNull = (value) => {
  const t = timeOf(value);
  return Number.isFinite(t) ? t : null;
};
const save = () => saveInBackground('schedule-draft');

// --- loading ---------------------------------------------------------------------------------

export function loadScheduleTab(now = Date.now()) {
  const id = card.selectedBlocklistId;
  const schedule = id ? scheduleOf(id) : null;
  const stored = id ? storedSegments(id) : [];
  if (schedule && segmentCountOf(schedule) > 0) {
    tab.draftSegments = copies(schedule.segments);
    tab.lockedSegmentCount = schedule.segments.length;
    tab.draftRepeatType = schedule.repeatType || 'no';
    tab.draftRepeatUntil = timeOrNull(schedule.repeatDate);
    if (stored.length > 0) {
      const extra = stored.filter((seg) => !schedule.segments.some((own) => segmentsEqual(seg, own)));
      if (extra.length > 0) {
        tab.draftSegments.push(...copies(extra));
        if (!same(stored, extra)) {
          draftMap(SEGMENTS_KEY, true)[id] = copies(extra);
          save();
        }
      } else if (clearScheduleDrafts(id)) {
        save();
      }
    }
  } else if (stored.length > 0) {
    tab.draftSegments = copies(stored);
    tab.lockedSegmentCount = 0;
    const options = draftMap(OPTIONS_KEY)?.[id];
    if (options && typeof options.repeatType === 'string') {
      tab.draftRepeatType = options.repeatType;
      tab.draftRepeatUntil = options.repeatType === 'date' && options.repeatDate !== null ? timeOrNull(options.repeatDate) : null;
    } else {
      tab.draftRepeatType = 'forever';
      tab.draftRepeatUntil = null;
    }
  } else {
    tab.draftSegments = [defaultSegment(now)];
    tab.lockedSegmentCount = 0;
    tab.draftRepeatType = 'forever';
    tab.draftRepeatUntil = null;
  }
  drawRows();
  showRepeatControl();
  hide(byId('now-panel'));
  show(byId('schedule-panel'));
  if (id) {
    show(button());
    refreshScheduleButton(now);
  }
}

function drawRows() {
  drawSegmentRows();
  if (tab.lockedSegmentCount > 0) lockSegmentRows(true);
}

// The clock removed the running schedule, or it was stopped: its rows are the draft now.
export function resetScheduleSegmentCount() {
  tab.lockedSegmentCount = 0;
}

export function setScheduleDraftSegments(blocklistId, segments) {
  if (card.selectedBlocklistId === blocklistId) tab.draftSegments = copies(segments);
}

// --- keeping the drafts ----------------------------------------------------------------------

export function refreshScheduleTab(drawPreview) {
  drawPreview();
  const id = card.selectedBlocklistId;
  if (!id || !appData.settings) return;
  const segments = draftMap(SEGMENTS_KEY, true);
  const schedule = scheduleOf(id);
  if (schedule) {
    if (tab.draftSegments.length > tab.lockedSegmentCount) {
      const added = copies(tab.draftSegments.slice(tab.lockedSegmentCount));
      if (!same(segments[id], added)) {
        segments[id] = added;
        save();
      }
    } else if (clearScheduleDrafts(id)) {
      save();
    }
    return;
  }
  let changed = false;
  const draft = copies(tab.draftSegments);
  if (!same(segments[id], draft)) {
    segments[id] = draft;
    changed = true;
  }
  const options = draftMap(OPTIONS_KEY, true);
  const held = {
    repeatType: tab.draftRepeatType,
    repeatDate: tab.draftRepeatType === 'date' && tab.draftRepeatUntil !== null ? tab.draftRepeatUntil : null,
  };
  if (!same(options[id], held)) {
    options[id] = held;
    changed = true;
  }
  if (changed) save();
}

export function stashScheduleDraft(id) {
  if (!id || !appData.settings) return;
  const schedule = scheduleOf(id);
  if (!schedule) {
    if (tab.draftSegments.length === 0) return;
    draftMap(SEGMENTS_KEY, true)[id] = copies(tab.draftSegments);
    save();
    return;
  }
  const added = tab.draftSegments.slice(segmentCountOf(schedule));
  if (added.length > 0) {
    draftMap(SEGMENTS_KEY, true)[id] = copies(added);
    save();
  } else if (clearScheduleDrafts(id)) {
    save();
  }
}

// --- the button, the pending bar and the locks -----------------------------------------------

export function refreshScheduleButton(now = Date.now()) {
  const id = card.selectedBlocklistId;
  const el = button();
  if (!el) return;
  const list = id ? findBlocklist(appData, id) : null;
  const schedule = id ? scheduleOf(id) : null;
  const pause = byId('pause-block-btn');
  if (schedule && segmentCountOf(schedule) > 0) {
    show(pause);
    setPauseLook(isPausedAt(schedule, now));
  } else {
    hide(pause);
  }
  el.classList.toggle('stop-schedule', Boolean(schedule));
  if (schedule) {
    setButtonLabel(el, translate('stopScheduleButton'), true);
    setIcon(el, '.start-btn-icon', 'padlockOpen');
  } else {
    setButtonLabel(el, translate('startScheduleButton'), false);
    setIcon(el, '.start-btn-icon', 'padlockClosed');
  }
  setListPart(el, list);
  lockScheduleControls(Boolean(schedule));
  el.disabled = !id;
  setShown(byId('pending-changes-bar'), Boolean(schedule) && tab.draftSegments.length > segmentCountOf(schedule));
  fitStopLook(el, 'stop-schedule');
}

export function lockScheduleControls(locked) {
  const id = card.selectedBlocklistId;
  const schedule = id ? scheduleOf(id) : null;
  const menuButton = byId('repeat-dropdown-btn');
  if (menuButton) {
    menuButton.disabled = locked;
    menuButton.classList.toggle('repeat-dropdown-disabled', locked);
  }
  byId('repeat-label')?.classList.toggle('repeat-label-disabled', locked);
  const dateLocked = locked && (schedule?.repeatType === 'date' || tab.draftRepeatType === 'date');
  const input = byId('repeat-date-input');
  if (input) input.disabled = dateLocked;
  byId('repeat-date-field')?.classList.toggle('repeat-date-disabled', dateLocked);
  if (locked) closeRepeatMenu();
  lockSegmentRows(locked);
}

// --- the repeat choice -----------------------------------------------------------------------

export function showRepeatControl() {
  const kind = REPEAT_KEYS[tab.draftRepeatType] ? tab.draftRepeatType : 'no';
  const menuButton = byId('repeat-dropdown-btn');
  if (menuButton) menuButton.textContent = translate(REPEAT_KEYS[kind]);
  for (const option of document.querySelectorAll('#repeat-menu .repeat-option')) {
    option.classList.toggle('active', option.dataset.value === kind);
  }
  setShown(byId('repeat-date-field'), tab.draftRepeatType === 'date');
  const until = tab.draftRepeatUntil;
  const input = byId('repeat-date-input');
  if (input) input.value = until === null ? '' : dateInputValue(until);
  const overlay = byId('repeat-date-overlay');
  if (overlay) overlay.textContent = until === null ? '' : dateOverlayText(until);
}

let outsideMenuClick = null;

export function closeRepeatMenu() {
  const menu = byId('repeat-menu');
  if (outsideMenuClick) {
    document.removeEventListener('click', outsideMenuClick);
    outsideMenuClick = null;
  }
  if (!menu || menu.classList.contains('hidden')) return false;
  const hadFocus = menu.contains(document.activeElement);
  hide(menu);
  byId('repeat-dropdown-btn')?.setAttribute('aria-expanded', 'false');
  if (hadFocus) byId('repeat-dropdown-btn')?.focus();
  return true;
}

function toggleRepeatMenu() {
  const menuButton = byId('repeat-dropdown-btn');
  if (tab.lockedSegmentCount > 0 || menuButton?.disabled) return;
  if (closeRepeatMenu()) return;
  show(byId('repeat-menu'));
  menuButton?.setAttribute('aria-expanded', 'true');
  focusPopupItem(byId('repeat-menu'), '.repeat-option', '.repeat-option.active');
  const handler = (event) => {
    if (event.target instanceof Node && byId('repeat-menu')?.contains(event.target)) return;
    if (event.target === menuButton) return;
    closeRepeatMenu();
  };
  // Armed a little later, so the click that opened the menu does not close it.
  setTimeout(() => {
    if (byId('repeat-menu')?.classList.contains('hidden')) return;
    outsideMenuClick = handler;
    document.addEventListener('click', handler);
  }, 10);
}

function chooseRepeat(kind, now = Date.now()) {
  if (tab.lockedSegmentCount > 0) {
    closeRepeatMenu();
    return;
  }
  tab.draftRepeatType = kind;
  if (kind === 'date') {
    if (tab.draftRepeatUntil === null) tab.draftRepeatUntil = defaultRepeatUntil(now);
  } else {
    tab.draftRepeatUntil = null;
  }
  showRepeatControl();
  closeRepeatMenu();
  actions.refreshStartPanel();
}

function pickDate(value) {
  const picked = pickedDate(value);
  if (picked === null) return;
  tab.draftRepeatUntil = picked;
  showRepeatControl();
  actions.refreshStartPanel();
}

// --- adding, discarding ----------------------------------------------------------------------

function afterRowsChanged() {
  drawRows();
  actions.refreshStartPanel();
  refreshScheduleButton();
}

function addTimes() {
  tab.draftSegments.push(nextSegmentAfter(tab.draftSegments[tab.draftSegments.length - 1]));
  afterRowsChanged();
}

export function discardAddedSegments() {
  const id = card.selectedBlocklistId;
  const schedule = id ? scheduleOf(id) : null;
  if (!schedule || tab.draftSegments.length <= segmentCountOf(schedule)) return;
  tab.draftSegments = tab.draftSegments.slice(0, segmentCountOf(schedule)).map(copySegment);
  clearScheduleDrafts(id);
  save();
  drawRows();
  actions.refreshStartPanel();
  refreshScheduleButton();
}

export function wireScheduleTab({ onStart, onSaveAdded }) {
  onRowEdits({
    times: () => actions.refreshStartPanel(),
    days: () => {
      actions.refreshStartPanel();
      refreshScheduleButton();
    },
    rows: afterRowsChanged,
  });
  byId('add-segment-btn')?.addEventListener('click', addTimes);
  byId('repeat-dropdown-btn')?.addEventListener('click', toggleRepeatMenu);
  byId('repeat-dropdown-btn')?.setAttribute('aria-expanded', 'false');
  wireArrowKeys(byId('repeat-menu'), '.repeat-option');
  for (const option of document.querySelectorAll('#repeat-menu .repeat-option')) {
    option.addEventListener('click', (event) => {
      event.stopPropagation();
      chooseRepeat(option.dataset.value);
    });
  }
  const input = byId('repeat-date-input');
  input?.addEventListener('change', () => pickDate(input.value));
  byId('pending-discard-btn')?.addEventListener('click', discardAddedSegments);
  byId('pending-save-btn')?.addEventListener('click', onSaveAdded);
  button()?.addEventListener('click', () => {
    const id = card.selectedBlocklistId;
    if (!id || !findBlocklist(appData, id)) return;
    const schedule = scheduleOf(id);
    if (schedule) {
      actions.openStopScheduleChallenge(schedule);
      return;
    }
    if (tab.draftSegments.some((seg) => Array.isArray(seg.days) && seg.days.length > 0)) onStart();
  });
}

export { drawRows };
