// The week calendar's items: block pieces by local day, scheduled segments (weekly, or the
// occurrences of a one-off schedule) and, after them, lanes, the always-on row, the visibility
// chips and the open tab's preview.
import { appData } from '../app/state.js';
import { hooks } from '../app/hooks.js';
import { translateFormat } from '../i18n/index.js';
import { actions } from '../blocks/actions.js';
import { findBlocklist, isAlwaysOnBlock } from '../blocks/model.js';
import { drawInstantPreview } from '../blocks/preview.js';
import { isOneOffSchedule, oneOffOccurrences, timeOf, segmentTimeText, startMinutesOf, endMinutesOf } from '../schedules/rules.js';
import { calendarDayPiece, calendarTrack, weekdayOf, shownDays, shortTime } from './geometry.js';
import { calendarPiece, place } from './piece.js';
import { renderWeekGrid } from './week-grid.js';
import { layoutCalendarLanes } from './lanes.js';
import { renderAlwaysOnRow, renderVisibilityChips } from './chips.js';

const shownOnCalendar = (list) => Boolean(list) && list.alwaysShowInSchedule !== false;

// The pieces of one segment on weekday d: one, or two when it runs past midnight (equal times too).
export function segmentPieces(seg, weekday) {
  const a = startMinutesOf(seg);
  const b = endMinutesOf(seg);
  if (b <= a) {
    return [
      { weekday, left: (a / 1440) * 100, width: Math.max(0.5, ((1440 - a) / 1440) * 100), continuation: false },
      { weekday: (weekday + 1) % 7, left: 0, width: Math.max(0.5, (b / 1440) * 100), continuation: true },
    ];
  }
  return [{ weekday, left: (a / 1440) * 100, width: Math.max(0.5, ((b - a) / 1440) * 100), continuation: false }];
}

function drawBlock(block, list, now) {
  const started = block.startTime <= now;
  for (const { dayStart, dayEnd } of shownDays(block.startTime, block.endTime, now)) {
    let from = Math.max(block.startTime, dayStart);
    const to = Math.min(block.endTime, dayEnd);
    if (started && from < now && now < to) from = now;
    if (!(to > now)) continue;
    const track = calendarTrack(weekdayOf(from));
    if (!track) continue;
    const geometry = calendarDayPiece(from, to, dayStart, dayEnd);
    const running = started && from <= now && now < to;
    const text = running
      ? translateFormat('calendarUntilFmt', { to: shortTime(geometry.shownEnd) })
      : `${shortTime(geometry.shownStart)} - ${shortTime(geometry.shownEnd)}`;
    const piece = calendarPiece(list, `calendar-block${running ? ' running' : ''}`, text);
    piece.dataset.blockId = block.id;
    place(piece, geometry.left, geometry.width);
    piece.addEventListener('click', () => actions.openStopBlockChallenge(block.id));
    track.append(piece);
  }
}

function drawScheduledSegment(schedule, list, seg, segmentIndex, weekday) {
  for (const part of segmentPieces(seg, weekday)) {
    const track = calendarTrack(part.weekday);
    if (!track) continue;
    const piece = calendarPiece(list, `calendar-block scheduled${part.continuation ? ' overnight-continuation' : ''}`, segmentTimeText(seg));
    piece.dataset.scheduleId = String(schedule.id ?? schedule.blocklistId);
    piece.dataset.segmentIndex = String(segmentIndex);
    piece.dataset.weekday = String(part.weekday);
    place(piece, part.left, part.width);
    piece.addEventListener('click', () => {
      actions.selectBlocklist(list.id);
      hooks.openBlocklistEditor(list.id);
    });
    track.append(piece);
  }
}

function drawSchedule(schedule, list, now) {
  if (!Array.isArray(schedule.segments)) return;
  if (schedule.repeatType === 'date' && schedule.repeatDate && now > timeOf(schedule.repeatDate)) return;
  if (isOneOffSchedule(schedule)) {
    for (const o of oneOffOccurrences(schedule, now)) {
      if (o.end > now) drawScheduledSegment(schedule, list, schedule.segments[o.segmentIndex], o.segmentIndex, o.dayIndex);
    }
    return;
  }
  schedule.segments.forEach((seg, index) => {
    if (!seg || typeof seg !== 'object' || !Array.isArray(seg.days)) return;
    for (const day of seg.days) if (Number.isInteger(day) && day >= 0 && day <= 6) drawScheduledSegment(schedule, list, seg, index, day);
  });
}

export function renderCalendarItems(now = Date.now()) {
  for (const track of document.querySelectorAll('#week-calendar .calendar-track')) {
    for (const child of [...track.children]) if (!child.classList.contains('calendar-now-marker')) child.remove();
  }
  for (const block of appData.activeBlocks) {
    if (isAlwaysOnBlock(block) || !(block.endTime > now)) continue;
    const list = findBlocklist(appData, block.blocklistId);
    if (shownOnCalendar(list)) drawBlock(block, list, now);
  }
  for (const schedule of appData.schedules) {
    const list = findBlocklist(appData, schedule.blocklistId);
    if (shownOnCalendar(list)) drawSchedule(schedule, list, now);
  }
  layoutCalendarLanes();
  renderAlwaysOnRow(now);
  renderVisibilityChips(now, () => renderCalendarItems());
  drawInstantPreview(now);
}

export function renderWeekCalendar(now = Date.now()) {
  renderWeekGrid(now);
  renderCalendarItems(now);
}
