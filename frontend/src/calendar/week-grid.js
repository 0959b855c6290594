// The week calendar's grid: the heading with the places of the always-on row and the visibility
// chips, hour markers and one row per weekday with its track and, today, the now marker.
import { byId } from '../app/dom.js';
import { translate } from '../i18n/index.js';
import { weekdayOf } from './geometry.js';
import { card } from '../blocks/state.js';

// What the grid was last drawn from. The clock's full redraw comes every minute; while the day
// and the texts stay the same the grid stays, and only the now marker moves.
let drawnFrom = null;

const markerLeft = (now) => {
  const d = new Date(now);
  return `${((d.getHours() * 60 + d.getMinutes()) / 1440) * 100}%`;
};

function keepGrid(root, key, now) {
  if (key !== drawnFrom || !root.querySelector(':scope > .calendar-days')) return false;
  for (const track of root.querySelectorAll('.calendar-track')) {
    if (track.classList.contains('schedule-mode') !== card.scheduleTabOpen) track.classList.toggle('schedule-mode', card.scheduleTabOpen);
  }
  const marker = root.querySelector('.calendar-now-marker');
  const left = markerLeft(now);
  if (marker && marker.style.left !== left) marker.style.left = left;
  return true;
}

export function renderWeekGrid(now = Date.now()) {
  const root = byId('week-calendar');
  if (!root) return;
  const days = translate('dayAbbrevMon0');
  const today = weekdayOf(now);
  const key = JSON.stringify([today, days, translate('scheduleTitle'), translate('today')]);
  if (keepGrid(root, key, now)) return;
  drawnFrom = key;
  root.classList.add('week-calendar-section');
  const heading = document.createElement('h2');
  heading.className = 'calendar-heading';
  heading.textContent = translate('scheduleTitle');
  const header = document.createElement('div');
  header.className = 'calendar-header';
  const alwaysOn = document.createElement('div');
  alwaysOn.id = 'always-on-row';
  alwaysOn.className = 'always-on-row hidden';
  const chips = document.createElement('div');
  chips.id = 'schedule-visibility-chips';
  chips.className = 'schedule-visibility-chips hidden';
  header.append(heading, alwaysOn, chips);

  const markers = document.createElement('div');
  markers.className = 'calendar-hours';
  for (let hour = 0; hour < 24; hour += 3) {
    const marker = document.createElement('span');
    marker.className = 'calendar-hour';
    marker.style.left = `${(hour / 24) * 100}%`;
    marker.textContent = String(hour).padStart(2, '0');
    markers.append(marker);
  }

  const rows = document.createElement('div');
  rows.className = 'calendar-days';
  for (let weekday = 0; weekday < 7; weekday += 1) {
    const row = document.createElement('div');
    row.className = 'calendar-day';
    if (weekday === today) row.classList.add('today');
    if (weekday >= 5) row.classList.add('weekend');
    const label = document.createElement('div');
    label.className = 'calendar-day-label';
    label.textContent = Array.isArray(days) ? days[weekday] : '';
    if (weekday === today) {
      const mark = document.createElement('span');
      mark.className = 'calendar-today';
      mark.textContent = translate('today');
      label.append(' ', mark);
    }
    const track = document.createElement('div');
    track.className = 'calendar-track';
    track.dataset.weekday = String(weekday);
    track.classList.toggle('schedule-mode', card.scheduleTabOpen);
    if (weekday === today) {
      const marker = document.createElement('div');
      marker.className = 'calendar-now-marker';
      marker.style.left = markerLeft(now);
      track.append(marker);
    }
    row.append(label, track);
    rows.append(row);
  }
  root.replaceChildren(header, markers, rows);
}
