// The Schedule tab's preview on the week calendar, and dragging it: the whole piece across rows
// and times, or either edge.
import { appData } from '../app/state.js';
import { actions, card } from '../blocks/actions.js';
import { findBlocklist, twoDigits } from '../blocks/model.js';
import { tab } from '../schedules/state.js';
import { oneOffOccurrences, draggedMinutes, shiftDays, segmentTimeText } from '../schedules/rules.js';
import { updateSegmentRow } from '../schedules/rows.js';
import { calendarTrack } from './geometry.js';
import { segmentPieces } from './items.js';
import { calendarPiece, place } from './piece.js';
import { layoutCalendarLanes } from './lanes.js';

const MIN_WIDTH = 0.5;
const END_LIMIT = (1439 / 1440) * 100;

export function removeSchedulePreview() {
  for (const piece of document.querySelectorAll('.calendar-block.preview.interactive, .calendar-block.preview[data-preview-group^="preview-segment-"]')) piece.remove();
}

export function drawSchedulePreview(now = Date.now()) {
  const list = findBlocklist(appData, card.selectedBlocklistId);
  if (!list) return;
  removeSchedulePreview();
  const from = tab.lockedSegmentCount;
  if (tab.draftRepeatType !== 'forever' && tab.draftRepeatType !== 'date') {
    const draft = { repeatType: 'no', createdAt: now, segments: tab.draftSegments };
    for (const o of oneOffOccurrences(draft, now)) {
      if (o.segmentIndex >= from) drawSegment(list, tab.draftSegments[o.segmentIndex], o.segmentIndex, o.dayIndex);
    }
  } else {
    tab.draftSegments.forEach((seg, index) => {
      if (index < from || !Array.isArray(seg.days)) return;
      for (const day of seg.days) drawSegment(list, seg, index, day);
    });
  }
  layoutCalendarLanes();
}

function drawSegment(list, seg, index, weekday) {
  for (const part of segmentPieces(seg, weekday)) {
    const track = calendarTrack(part.weekday);
    if (!track) continue;
    const className = `calendar-block preview interactive${part.continuation ? ' overnight-continuation' : ''}`;
    const piece = calendarPiece(list, className, segmentTimeText(seg));
    piece.dataset.previewGroup = `preview-segment-${index}`;
    piece.dataset.segmentIndex = String(index);
    piece.dataset.weekday = String(part.weekday);
    place(piece, part.left, part.width);
    if (part.continuation) {
      piece.dataset.continuation = 'true';
    } else {
      piece.append(handle('start', 'Drag to change start time'), handle('end', 'Drag to change end time'));
      wireDrag(piece);
    }
    track.append(piece);
  }
}

function handle(edge, title) {
  const el = document.createElement('div');
  el.className = `preview-${edge}-handle`;
  el.dataset.edge = edge;
  el.title = title;
  return el;
}

const minuteText = (share) => {
  const minutes = Math.min(1439, Math.max(0, Math.round((share * 1440) / 100)));
  return `${twoDigits(Math.floor(minutes / 60))}:${twoDigits(minutes % 60)}`;
};

const tracks = () => [...document.querySelectorAll('#week-calendar .calendar-track')];
const rowOf = (track) => Number(track.dataset.weekday);

function wireDrag(piece) {
  for (const edge of piece.querySelectorAll('[data-edge]')) {
    edge.addEventListener('pointerenter', () => piece.classList.add('resize-hover'));
    edge.addEventListener('pointerleave', () => piece.classList.remove('resize-hover'));
  }
  let drag = null;
  piece.addEventListener('pointerdown', (event) => {
    if (!card.scheduleTabOpen || !event.isPrimary || event.button !== 0) return;
    event.preventDefault();
    event.stopPropagation();
    const track = piece.parentElement;
    const box = track.getBoundingClientRect();
    const mode = event.target.closest?.('[data-edge]')?.dataset.edge ?? 'move';
    const group = piece.dataset.previewGroup;
    const siblings = [...document.querySelectorAll(`.calendar-block.preview[data-preview-group="${group}"]:not([data-continuation])`)];
    drag = {
      mode,
      x: event.clientX,
      left0: Number(piece.dataset.left),
      width0: Number(piece.dataset.width),
      trackWidth: box.width,
      startRow: rowOf(track),
      offsetY: event.clientY - (box.top + box.height / 2),
      targetRow: rowOf(track),
      siblings: siblings.map((el) => ({ el, row: rowOf(el.parentElement) })),
      left: Number(piece.dataset.left),
      width: Number(piece.dataset.width),
    };
    piece.setPointerCapture?.(event.pointerId);
    piece.classList.add(mode === 'move' ? 'dragging' : 'resizing');
    document.body.style.cursor = mode === 'move' ? 'grabbing' : 'ew-resize';
  });
  piece.addEventListener('pointermove', (event) => {
    if (!drag || !(drag.trackWidth > 0)) return;
    const dx = ((event.clientX - drag.x) / drag.trackWidth) * 100;
    if (drag.mode === 'move') {
      drag.left = Math.min(100 - drag.width0, Math.max(0, drag.left0 + dx));
      const y = event.clientY - drag.offsetY;
      const target = tracks().find((track) => {
        const box = track.getBoundingClientRect();
        return y >= box.top && y <= box.bottom;
      });
      if (target) drag.targetRow = rowOf(target);
      for (const { el, row } of drag.siblings) {
        const destination = calendarTrack(row + (drag.targetRow - drag.startRow));
        if (destination && el.parentElement !== destination) destination.append(el);
      }
    } else if (drag.mode === 'start') {
      const left = Math.max(0, drag.left0 + dx);
      const width = drag.width0 - (left - drag.left0);
      if (width >= MIN_WIDTH) {
        drag.left = left;
        drag.width = width;
      }
    } else {
      drag.width = Math.max(MIN_WIDTH, Math.min(Math.max(MIN_WIDTH, END_LIMIT - drag.left0), drag.width0 + dx));
    }
    const text = `${minuteText(drag.left)} - ${minuteText(drag.left + drag.width)}`;
    for (const { el } of drag.siblings) {
      place(el, drag.left, drag.width);
      const time = el.querySelector('.calendar-block-time');
      if (time) time.textContent = text;
    }
  });
  const finish = () => {
    if (!drag) return;
    const done = drag;
    drag = null;
    piece.classList.remove('dragging', 'resizing');
    document.body.style.cursor = '';
    applyDrag(Number(piece.dataset.segmentIndex), done);
  };
  piece.addEventListener('pointerup', finish);
  piece.addEventListener('pointercancel', finish);
}

function applyDrag(index, drag) {
  const seg = tab.draftSegments[index];
  const { start, end } = draggedMinutes(drag.left, drag.width);
  if (!seg || end - start < 15) {
    drawSchedulePreview();
    return;
  }
  seg.startHour = Math.floor(start / 60);
  seg.startMinute = start % 60;
  seg.endHour = Math.floor(end / 60);
  seg.endMinute = end % 60;
  const shift = drag.mode === 'move' ? drag.targetRow - drag.startRow : 0;
  if (shift !== 0 && Array.isArray(seg.days)) seg.days = shiftDays(seg.days, shift);
  updateSegmentRow(index);
  // Redraws the preview and stores the changed draft.
  actions.refreshStartPanel();
}
