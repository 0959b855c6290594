// The segment editor of the Schedule tab: one row per draft segment with its time fields, their
// popover and the day toggles.
import { byId, textPart } from '../app/dom.js';
import { translate } from '../i18n/index.js';
import { iconSvg } from '../blocks/icons.js';
import { minuteMark, twoDigits } from '../blocks/model.js';
import { tab } from './state.js';
import { sortSegments, timeFieldValue, toggleDay } from './rules.js';
import { keyOf } from '../app/keys.js';

const ENGLISH_DAYS = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'];
export function dayAbbreviations() {
  const days = translate('dayAbbrevMon0');
  return Array.isArray(days) && days.length === 7 ? days : ENGLISH_DAYS;
}

const PARTS = [
  ['startHour', 23],
  ['startMinute', 59],
  ['endHour', 23],
  ['endMinute', 59],
];
const PART_NAMES = {
  startHour: 'timeStartHourLabel',
  startMinute: 'timeStartMinuteLabel',
  endHour: 'timeEndHourLabel',
  endMinute: 'timeEndMinuteLabel',
};
const maxOf = (part) => (part.endsWith('Hour') ? 23 : 59);

// What the tab does after an edit: of a time, of a row's days, and of the rows themselves.
const after = { times: () => {}, days: () => {}, rows: () => {} };
export function onRowEdits(handlers) {
  Object.assign(after, handlers);
}

const container = () => byId('schedule-segments');

export function drawSegmentRows() {
  closeSchedulePopover();
  tab.draftSegments = sortSegments(tab.draftSegments, tab.lockedSegmentCount);
  const several = tab.draftSegments.length >= 2;
  container()?.replaceChildren(...tab.draftSegments.map((seg, index) => rowFor(seg, index, several)));
}

const label = (key) => textPart('segment-label', translate(key));

function timeField(seg, index, part) {
  const wrap = document.createElement('span');
  wrap.className = 'time-part';
  const input = document.createElement('input');
  input.type = 'text';
  input.className = 'time-field segment-time';
  input.maxLength = 2;
  input.inputMode = 'numeric';
  input.autocomplete = 'off';
  input.dataset.part = part;
  input.setAttribute('aria-label', translate(PART_NAMES[part]));
  input.value = twoDigits(seg[part]);
  input.addEventListener('input', () => {
    closeSchedulePopover();
    const digits = (input.value.match(/\d/g) ?? []).join('').slice(0, 2);
    if (input.value !== digits) input.value = digits;
  });
  input.addEventListener('blur', () => {
    const segment = tab.draftSegments[index];
    if (!segment) return;
    const value = timeFieldValue(input.value, maxOf(part), segment[part]);
    segment[part] = value;
    input.value = twoDigits(value);
    after.times();
  });
  input.addEventListener('keydown', (event) => {
    if (keyOf(event) !== 'Enter') return;
    event.preventDefault();
    input.blur();
    if (part.endsWith('Hour')) {
      const minute = input.closest('.segment-time-group')?.querySelector('[data-part$="Minute"]');
      minute?.focus();
      minute?.select();
    }
  });
  input.addEventListener('click', () => openSchedulePopover(input, index, part));
  wrap.append(input);
  return wrap;
}

function timeGroup(seg, index, hourPart, minutePart) {
  const group = document.createElement('span');
  group.className = 'segment-time-group';
  const colon = document.createElement('span');
  colon.className = 'time-colon';
  colon.setAttribute('aria-hidden', 'true');
  colon.textContent = ':';
  group.append(timeField(seg, index, hourPart), colon, timeField(seg, index, minutePart));
  return group;
}

function rowFor(seg, index, removable) {
  const row = document.createElement('div');
  row.className = 'schedule-segment-row';
  row.dataset.index = String(index);
  if (removable) {
    const remove = document.createElement('button');
    remove.type = 'button';
    remove.className = 'segment-remove-btn';
    remove.title = translate('blocklistCardDelete');
    remove.setAttribute('aria-label', translate('blocklistCardDelete'));
    remove.append(iconSvg('trash'));
    remove.addEventListener('click', () => removeSegment(index));
    row.append(remove);
  }
  const times = document.createElement('div');
  times.className = 'segment-times';
  const start = document.createElement('div');
  start.className = 'segment-field';
  const end = document.createElement('div');
  end.className = 'segment-field';
  if (index === 0) {
    start.append(label('start'));
    end.append(label('end'));
  }
  start.append(timeGroup(seg, index, 'startHour', 'startMinute'));
  end.append(timeGroup(seg, index, 'endHour', 'endMinute'));
  const arrow = document.createElement('span');
  arrow.className = 'segment-arrow';
  arrow.setAttribute('aria-hidden', 'true');
  arrow.textContent = '→';
  times.append(start, arrow, end);

  const days = document.createElement('div');
  days.className = 'segment-days';
  if (index === 0) days.append(label('days'));
  const toggles = document.createElement('div');
  toggles.className = 'day-toggles';
  dayAbbreviations().forEach((name, day) => {
    const toggle = document.createElement('button');
    toggle.type = 'button';
    toggle.className = 'day-toggle';
    toggle.dataset.day = String(day);
    toggle.textContent = name;
    const on = Array.isArray(seg.days) && seg.days.includes(day);
    toggle.classList.toggle('active', on);
    toggle.setAttribute('aria-pressed', String(on));
    toggle.addEventListener('click', () => toggleSegmentDay(index, day));
    toggles.append(toggle);
  });
  days.append(toggles);
  row.append(times, days);
  return row;
}

const isLockedRow = (index) => index < tab.lockedSegmentCount && row(index)?.classList.contains('segment-locked');
const row = (index) => container()?.querySelector(`.schedule-segment-row[data-index="${index}"]`);

function toggleSegmentDay(index, day) {
  const seg = tab.draftSegments[index];
  if (!seg || isLockedRow(index)) return;
  seg.days = toggleDay(Array.isArray(seg.days) ? seg.days : [], day);
  updateSegmentRow(index);
  after.days();
}

function removeSegment(index) {
  if (isLockedRow(index) || tab.draftSegments.length <= 1) return;
  tab.draftSegments.splice(index, 1);
  after.rows();
}

// A row shows its segment again (after a drag); a field that has the focus is left alone.
export function updateSegmentRow(index) {
  const el = row(index);
  const seg = tab.draftSegments[index];
  if (!el || !seg) return;
  for (const [part] of PARTS) {
    const input = el.querySelector(`[data-part="${part}"]`);
    if (input && document.activeElement !== input) input.value = twoDigits(seg[part]);
  }
  for (const toggle of el.querySelectorAll('.day-toggle')) {
    const on = seg.days.includes(Number(toggle.dataset.day));
    toggle.classList.toggle('active', on);
    toggle.setAttribute('aria-pressed', String(on));
  }
}

export function lockSegmentRows(locked) {
  for (const el of container()?.querySelectorAll('.schedule-segment-row') ?? []) {
    const on = locked && Number(el.dataset.index) < tab.lockedSegmentCount;
    el.classList.toggle('segment-locked', on);
    for (const control of el.querySelectorAll('input, button')) control.disabled = on;
  }
}

// --- the time popover ------------------------------------------------------------------------

let popover = null;

export function closeSchedulePopover() {
  if (!popover) return false;
  popover.element.remove();
  popover.field.classList.remove('active');
  popover = null;
  return true;
}

function openSchedulePopover(field, index, part) {
  closeSchedulePopover();
  const seg = tab.draftSegments[index];
  if (!seg || field.disabled) return;
  const hour = part.endsWith('Hour');
  const values = hour ? Array.from({ length: 24 }, (_, i) => i) : Array.from({ length: 12 }, (_, i) => i * 5);
  const marked = hour ? seg[part] : minuteMark(seg[part]);
  const element = document.createElement('div');
  element.className = 'time-popover schedule-time-popover';
  element.setAttribute('role', 'listbox');
  element.setAttribute('aria-label', field.getAttribute('aria-label') ?? translate(PART_NAMES[part]));
  const fling = touchFling(element);
  for (const value of values) {
    const option = document.createElement('button');
    option.type = 'button';
    option.className = 'time-popover-entry';
    option.setAttribute('role', 'option');
    option.dataset.value = String(value);
    option.textContent = twoDigits(value);
    option.classList.toggle('selected', value === marked);
    option.addEventListener('click', (event) => {
      event.stopPropagation();
      if (!fling.clickCounts()) return;
      const segment = tab.draftSegments[index];
      if (!segment) return;
      segment[part] = value;
      field.value = twoDigits(value);
      closeSchedulePopover();
      after.times();
    });
    element.append(option);
  }
  field.parentElement.append(element);
  field.classList.add('active');
  popover = { element, field };
  const selected = element.querySelector('.selected');
  if (selected) element.scrollTop = selected.offsetTop - (element.clientHeight - selected.offsetHeight) / 2;
}

// Touch: a finger that moves more than 6 px scrolls the list, and option taps count only from
// 250 ms after it lifts; a quick lift lets the list run on and slow down.
function touchFling(list) {
  let touch = null;
  let quietUntil = 0;
  list.addEventListener(
    'touchstart',
    (event) => {
      const y = event.touches[0].clientY;
      touch = { startY: y, lastY: y, lastT: performance.now(), velocity: 0, scrolling: false };
    },
    { passive: true },
  );
  list.addEventListener(
    'touchmove',
    (event) => {
      if (!touch) return;
      const y = event.touches[0].clientY;
      const now = performance.now();
      if (!touch.scrolling && Math.abs(y - touch.startY) > 6) touch.scrolling = true;
      if (touch.scrolling) {
        event.preventDefault();
        list.scrollTop += touch.lastY - y;
        const dt = Math.max(1, now - touch.lastT);
        touch.velocity = (touch.lastY - y) / dt;
      }
      touch.lastY = y;
      touch.lastT = now;
    },
    { passive: false },
  );
  list.addEventListener('touchend', () => {
    if (!touch) return;
    const { scrolling, velocity } = touch;
    touch = null;
    if (!scrolling) return;
    quietUntil = performance.now() + 250;
    if (Math.abs(velocity) > 0.08) runOn(list, velocity);
  });
  return { clickCounts: () => performance.now() >= quietUntil };
}

function runOn(list, startVelocity) {
  let velocity = startVelocity;
  let last = performance.now();
  const step = (now) => {
    const elapsed = Math.min(32, now - last);
    last = now;
    const before = list.scrollTop;
    list.scrollTop += velocity * elapsed;
    velocity *= 0.95;
    const atEnd = list.scrollTop === before || list.scrollTop <= 0 || list.scrollTop >= list.scrollHeight - list.clientHeight;
    if (Math.abs(velocity) >= 0.02 && !atEnd && list.isConnected) requestAnimationFrame(step);
  };
  requestAnimationFrame(step);
}

export function closePopoverOnOutsideClick(event) {
  if (!popover) return;
  const target = event.target;
  if (target instanceof Node && (popover.element.contains(target) || popover.field === target)) return;
  closeSchedulePopover();
}
