// One coloured piece on the week calendar: the list's emoji, name and a time text.
import { textColorFor } from './geometry.js';
import { textPart } from '../app/dom.js';

export function calendarPiece(list, className, timeText) {
  const piece = document.createElement('div');
  piece.className = className;
  if (list.color) piece.style.background = list.color;
  piece.style.color = textColorFor(list.color);
  const emoji = textPart('calendar-block-emoji', list.emoji || '🚫');
  const name = textPart('calendar-block-name', list.name ?? '');
  const time = textPart('calendar-block-time', timeText);
  piece.append(emoji, name, time);
  // A short piece cuts its texts; the whole one is a hover away.
  piece.title = [emoji.textContent, name.textContent, timeText].filter(Boolean).join(' ');
  return piece;
}

export function place(piece, left, width) {
  piece.style.left = `${left}%`;
  piece.style.width = `${width}%`;
  piece.dataset.left = String(left);
  piece.dataset.width = String(width);
}
