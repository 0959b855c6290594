// Blocks as the page sees them: their states at a moment, the end rules of the Now tab and the
// fixed texts of durations. Pure functions of the data and a moment, in the local time zone.

export const MINUTE_MS = 60000;
export const DAY_MS = 86400000;

// The end of every always-on block: the last moment of the year 9999, local time.
export const alwaysOnEndTime = new Date(9999, 11, 31, 23, 59, 59, 999).getTime();

export const isAlwaysOnBlock = (block) =>
  block?.isAlwaysOn === true || (typeof block?.endTime === 'number' && block.endTime >= alwaysOnEndTime);

export const blockRuns = (block, t) => block.startTime <= t && t < block.endTime;
export const blockBlocks = (block, t) => blockRuns(block, t) && block.isPaused !== true;
export const blockAlive = (block, t) => block.endTime > t;

// The first block of the list that has started and not ended, paused or not.
export const runningBlockOf = (data, blocklistId, t) =>
  (data.activeBlocks ?? []).find((b) => b.blocklistId === blocklistId && b.startTime <= t && b.endTime > t) ?? null;

export const findBlocklist = (data, id) => (data.blocklists ?? []).find((l) => l.id === id) ?? null;

export function startMinute(now) {
  const d = new Date(now);
  d.setSeconds(0, 0);
  return d.getTime();
}

export function localMidnight(t) {
  const d = new Date(t);
  d.setHours(0, 0, 0, 0);
  return d.getTime();
}

// Today at hour:minute, or the same time tomorrow when that is not after `start`.
export function clockTimeEnd(start, hour, minute) {
  const d = new Date(start);
  d.setHours(hour, minute, 0, 0);
  if (d.getTime() <= start) d.setDate(d.getDate() + 1);
  return d.getTime();
}

// The Now tab's end: the duration from the start minute, or the clock time set by hand.
export function nowTabEnd({ durationMinutes, endTimeSetByHand, endHour, endMinute }, start) {
  if (!endTimeSetByHand) return start + durationMinutes * MINUTE_MS;
  return clockTimeEnd(start, endHour, endMinute);
}

export const daysBetween = (a, b) => Math.round((localMidnight(b) - localMidnight(a)) / DAY_MS);

// The next-day badge: none for the same day, "tomorrow", else the end's day and short month.
export function nextDayBadgeText(start, end, locale) {
  const days = daysBetween(start, end);
  if (days === 0) return null;
  if (days === 1) return 'tomorrow';
  const month = new Intl.DateTimeFormat(locale, { month: 'short' }).format(new Date(end));
  return `${new Date(end).getDate()} ${month}`;
}

export function durationText(minutes) {
  const h = Math.floor(minutes / 60);
  const r = minutes % 60;
  if (h > 0 && r > 0) return `${h}h ${r}m`;
  if (h > 0) return h > 1 ? `${h} hours` : `${h} hour`;
  return r > 1 ? `${r} minutes` : `${r} minute`;
}

export function remainingText(endTime, now) {
  const m = Math.max(1, Math.floor((endTime - now) / MINUTE_MS));
  return `${durationText(m)} remaining`;
}

// A preview's dragged width in minutes becomes a duration in steps of 15, at least 5.
export function dragMinutes(widthShare) {
  const minutes = Math.round(widthShare * 1440);
  const stepped = Math.round(minutes / 15) * 15;
  return stepped < 5 ? 5 : stepped;
}

// The popover's minute mark: the nearest multiple of 5, and 55 rather than 60.
export function minuteMark(minute) {
  const rounded = Math.round(minute / 5) * 5;
  return rounded >= 60 ? 55 : rounded;
}

export const twoDigits = (n) => String(n).padStart(2, '0');

export function websiteDisplay(site) {
  return String(site ?? '')
    .replace(/^https?:\/\//, '')
    .replace(/^www\./, '')
    .replace(/\/$/, '');
}

