// The Now tab's preview on the week calendar, with a handle to drag its end.
import { appData } from '../app/state.js';
import { hooks } from '../app/hooks.js';
import { card } from './state.js';
import { MINUTE_MS, findBlocklist, runningBlockOf, startMinute, nowTabEnd, dragMinutes, twoDigits } from './model.js';
import { calendarDayPiece, calendarTrack, weekdayOf, localDays, shortTime } from '../calendar/geometry.js';
import { calendarPiece, place } from '../calendar/piece.js';
import { actions } from './actions.js';

const GROUP = 'preview-instant';
const MIN_SHARE = 5 / 1440;

export function removeInstantPreview() {
  for (const piece of document.querySelectorAll('.calendar-block.preview')) piece.remove();
}

const minuteText = (share) => {
  const minutes = Math.min(1439, Math.max(0, Math.round(share * 1440)));
  return `${twoDigits(Math.floor(minutes / 60))}:${twoDigits(minutes % 60)}`;
};

export function drawInstantPreview(now = Date.now()) {
  const id = card.selectedBlocklistId;
  if (!id) return;
  if (card.scheduleTabOpen) {
    hooks.drawSchedulePreview();
    return;
  }
  if (card.alwaysOnSelected) return;
  const list = findBlocklist(appData, id);
  if (!list || runningBlockOf(appData, id, now)) return;
  const start = startMinute(now);
  const end = nowTabEnd(card, start);
  if (Math.round((end - start) / MINUTE_MS) <= 0) return;
  drawPieces(list, start, end);
}

function drawPieces(list, start, end) {
  for (const piece of document.querySelectorAll(`.calendar-block[data-preview-group="${GROUP}"]`)) piece.remove();
  let first = true;
  for (const { dayStart, dayEnd } of localDays(start, end)) {
    const from = Math.max(start, dayStart);
    const to = Math.min(end, dayEnd);
    const track = calendarTrack(weekdayOf(dayStart));
    if (to > from && track) {
      track.append(pieceElement(list, from, to, dayStart, dayEnd, first));
      first = false;
    }
  }
  hooks.layoutCalendarLanes();
}

function pieceElement(list, from, to, dayStart, dayEnd, interactive) {
  const geometry = calendarDayPiece(from, to, dayStart, dayEnd);
  const piece = calendarPiece(
    list,
    `calendar-block preview ${interactive ? 'instant-preview' : 'overnight-continuation'}`,
    `${shortTime(geometry.shownStart)} - ${shortTime(geometry.shownEnd)}`,
  );
  piece.dataset.previewGroup = GROUP;
  place(piece, geometry.left, geometry.width);
  if (interactive) piece.append(endHandle(piece, piece.querySelector('.calendar-block-time')));
  return piece;
}

function endHandle(piece, time) {
  const handle = document.createElement('div');
  handle.className = 'preview-end-handle';
  handle.title = 'Drag to change end time';
  handle.addEventListener('pointerenter', () => handle.classList.add('hover'));
  handle.addEventListener('pointerleave', () => handle.classList.remove('hover'));
  let drag = null;
  handle.addEventListener('pointerdown', (event) => {
    if (!event.isPrimary || event.button !== 0) return;
    event.preventDefault();
    event.stopPropagation();
    const trackWidth = piece.parentElement?.getBoundingClientRect().width ?? 0;
    if (!(trackWidth > 0)) return;
    handle.setPointerCapture?.(event.pointerId);
    drag = { x: event.clientX, width: Number(piece.dataset.width), left: Number(piece.dataset.left), trackWidth };
    piece.classList.add('resizing');
    document.body.style.cursor = 'ew-resize';
  });
  handle.addEventListener('pointermove', (event) => {
    if (!drag) return;
    const share = widthShare(drag, event.clientX);
    piece.style.width = `${share * 100}%`;
    time.textContent = `${minuteText(drag.left / 100)} - ${minuteText(drag.left / 100 + share)}`;
  });
  const finish = (event, apply) => {
    if (!drag) return;
    const share = widthShare(drag, event.clientX);
    drag = null;
    piece.classList.remove('resizing');
    document.body.style.cursor = '';
    if (apply) actions.applyDraggedDuration(dragMinutes(share));
    else drawInstantPreview();
  };
  handle.addEventListener('pointerup', (event) => finish(event, true));
  handle.addEventListener('pointercancel', (event) => finish(event, false));
  return handle;
}

// The width at the press plus the movement, at least 5 minutes and at most to the track's edge.
function widthShare(drag, x) {
  const share = drag.width / 100 + (x - drag.x) / drag.trackWidth;
  return Math.min(1 - drag.left / 100, Math.max(MIN_SHARE, share));
}
