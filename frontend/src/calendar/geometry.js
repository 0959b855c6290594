// Day geometry of the week calendar and the text colour on a list colour.

// Monday is 0, Sunday 6.
export const weekdayOf = (t) => (new Date(t).getDay() + 6) % 7;

// The local days that [from, to] touches, each from its midnight to the next one minus 1 ms. Days
// are stepped by the calendar, so a change of summer time neither drops nor doubles one.
export function localDays(from, to) {
  const days = [];
  const day = new Date(from);
  day.setHours(0, 0, 0, 0);
  while (day.getTime() <= to) {
    const start = day.getTime();
    day.setDate(day.getDate() + 1);
    days.push({ dayStart: start, dayEnd: day.getTime() - 1 });
  }
  return days;
}

// The local days of [from, to] that the week calendar shows: today and the six days after it. A
// block ending far ahead is walked over this week only, not over its whole span.
export function shownDays(from, to, now) {
  const first = new Date(now);
  first.setHours(0, 0, 0, 0);
  const afterLast = new Date(first);
  afterLast.setDate(afterLast.getDate() + 7);
  return localDays(Math.max(from, first.getTime()), Math.min(to, afterLast.getTime() - 1));
}

// Every time on the calendar reads as the schedule pieces and the Schedule tab's fields do: 24-hour,
// two-digit hour and minute, whatever the system locale.
export function shortTime(t) {
  const d = new Date(t);
  return `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
}

export const calendarTrack = (weekday) =>
  document.querySelector(`#week-calendar .calendar-track[data-weekday="${weekday}"]`);

// One day's piece of [from, to]: its place and width in per cent of the track, and the part of
// it that is shown.
export function calendarDayPiece(from, to, dayStart, dayEnd) {
  const f = Math.max(from, dayStart);
  const e = Math.min(to, dayEnd);
  const fd = new Date(f);
  const ed = new Date(e);
  const startMinutes = fd.getHours() * 60 + fd.getMinutes();
  const endMinutes = to >= dayEnd ? 1440 : ed.getHours() * 60 + ed.getMinutes();
  return {
    left: (startMinutes / 1440) * 100,
    width: Math.max(0.5, ((endMinutes - startMinutes) / 1440) * 100),
    shownStart: f,
    shownEnd: e,
  };
}

function rgbOf(colour) {
  const text = String(colour).trim();
  let match = /^#([0-9a-fA-F])([0-9a-fA-F])([0-9a-fA-F])$/.exec(text);
  if (match) return match.slice(1).map((d) => Number.parseInt(d + d, 16));
  if (/^#.{6,}/.test(text)) {
    const hex = text.slice(1, 7);
    if (!/^[0-9a-fA-F]{6}$/.test(hex)) return null;
    return [0, 2, 4].map((i) => Number.parseInt(hex.slice(i, i + 2), 16));
  }
  if (text.startsWith('rgb')) {
    match = /rgba?\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)/.exec(text);
    if (match) return match.slice(1).map(Number);
  }
  return null;
}

// Black or white, whichever contrasts more with the colour: at least 4.58 : 1 on any colour.
export function textColorFor(colour) {
  if (!colour) return '#ffffff';
  const rgb = rgbOf(colour);
  if (!rgb) return '#ffffff';
  const [r, g, b] = rgb.map((c) => {
    const s = c / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  });
  const luminance = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  return (luminance + 0.05) / 0.05 > 1.05 / (luminance + 0.05) ? '#000000' : '#ffffff';
}
