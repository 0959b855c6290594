// When schedules block: pure functions of a schedule record and a moment, in the local time zone.
// Dates move by calendar day, never by 24 hours, so summer time cannot shift them.
import { clampChallengeCount, normalizeChallengeText, DEFAULT_DIFFICULTY } from '../challenges/generate.js';

const DAY_LIMIT = 370;

// The clock asks these every second for every schedule; converting between local and epoch time is
// the costly part, so both directions are remembered (a bounded cache, cleared when full).
const partsCache = new Map();
const clockCache = new Map();
const CACHE_LIMIT = 20000;

function localParts(t) {
  let parts = partsCache.get(t);
  if (parts === undefined) {
    if (partsCache.size >= CACHE_LIMIT) partsCache.clear();
    const d = new Date(t);
    const y = d.getFullYear();
    const mo = d.getMonth();
    const day = d.getDate();
    parts = {
      y,
      mo,
      day,
      serial: Math.round(Date.UTC(y, mo, day) / 86400000),
      weekday: (d.getDay() + 6) % 7,
      minutes: d.getHours() * 60 + d.getMinutes(),
    };
    partsCache.set(t, parts);
  }
  return parts;
}

export const weekdayOf = (t) => (Number.isFinite(t) ? localParts(t).weekday : Number.NaN);
export const startMinutesOf = (seg) => seg.startHour * 60 + seg.startMinute;
export const endMinutesOf = (seg) => seg.endHour * 60 + seg.endMinute;

// The date of t moved by n days, at hour:minute:00.000 local time.
export function atClock(t, n, hour, minute) {
  if (!Number.isFinite(t)) return Number.NaN;
  const p = localParts(t);
  const plain = Number.isInteger(hour) && Number.isInteger(minute) && hour >= 0 && hour < 24 && minute >= 0 && minute < 60;
  if (!plain) return new Date(p.y, p.mo, p.day + n, hour, minute, 0, 0).getTime();
  const key = (p.serial + n) * 1440 + hour * 60 + minute;
  let value = clockCache.get(key);
  if (value === undefined) {
    if (clockCache.size >= CACHE_LIMIT) clockCache.clear();
    value = new Date(p.y, p.mo, p.day + n, hour, minute, 0, 0).getTime();
    clockCache.set(key, value);
  }
  return value;
}

export function localMidnight(t, n = 0) {
  return atClock(t, n, 0, 0);
}

export function lastMomentOfDay(t) {
  return atClock(t, 0, 23, 59) + 59999;
}

// The stored value back as a point in time: ISO text in the record, epoch ms in the drafts.
const parsed = new Map();
export function timeOf(value) {
  if (value === null || value === undefined) return Number.NaN;
  if (typeof value !== 'string') return new Date(value).getTime();
  let t = parsed.get(value);
  if (t === undefined) {
    if (parsed.size >= CACHE_LIMIT) parsed.clear();
    t = new Date(value).getTime();
    parsed.set(value, t);
  }
  return t;
}

const hasSegments = (s) => Boolean(s) && Array.isArray(s.segments) && s.segments.length > 0;
const hasRepeatDate = (s) => s.repeatType === 'date' && s.repeatDate !== null && s.repeatDate !== undefined && s.repeatDate !== '';
const daysOf = (seg) => (seg && Array.isArray(seg.days) ? seg.days : []);

export const isPausedAt = (s, t) => s?.isPaused === true && typeof s.pauseEndTime === 'number' && s.pauseEndTime > t;

export function isOneOffSchedule(s) {
  return Boolean(s) && s.repeatType !== 'forever' && !hasRepeatDate(s);
}

// The last moment a dated schedule runs: the end of the local day of its date.
const repeatLimit = (s) => lastMomentOfDay(timeOf(s.repeatDate));

function occurrenceBase(s, now) {
  const created = s.createdAt;
  if (created === undefined || created === null || created === 0) return now;
  if (typeof created !== 'number' && typeof created !== 'string') return Number.NaN;
  return new Date(created).getTime();
}

// The occurrences of a one-off schedule: each listed weekday once, within the seven days that
// begin on the local day of its creation.
// Remembered per record while its creation time and segments stay the same.
const occurrenceCache = new WeakMap();
const fingerprint = (segments) =>
  segments.map((seg) => (seg && typeof seg === 'object' ? `${seg.startHour},${seg.startMinute},${seg.endHour},${seg.endMinute},${seg.days}` : '')).join('|');

export function oneOffOccurrences(s, now = Date.now()) {
  if (!isOneOffSchedule(s) || !Array.isArray(s.segments)) return [];
  const base = occurrenceBase(s, now);
  if (!Number.isFinite(base)) return [];
  const print = fingerprint(s.segments);
  const cached = occurrenceCache.get(s);
  if (cached && cached.base === base && cached.print === print) return cached.list;
  const list = computeOccurrences(s, base);
  occurrenceCache.set(s, { base, print, list });
  return list;
}

function computeOccurrences(s, base) {
  const baseDay = weekdayOf(base);
  const list = [];
  s.segments.forEach((seg, segmentIndex) => {
    if (!seg || typeof seg !== 'object') return;
    for (const dayIndex of daysOf(seg)) {
      if (!Number.isInteger(dayIndex) || dayIndex < 0 || dayIndex > 6) continue;
      let offset = dayIndex - baseDay;
      if (offset < 0) offset += 7;
      const start = atClock(base, offset, seg.startHour, seg.startMinute);
      let end = atClock(base, offset, seg.endHour, seg.endMinute);
      if (!(end > start)) end = atClock(base, offset + 1, seg.endHour, seg.endMinute);
      if (!Number.isFinite(start) || !Number.isFinite(end)) continue;
      list.push({ segmentIndex, dayIndex, start, end });
    }
  });
  return list.sort((a, b) => a.start - b.start || a.segmentIndex - b.segmentIndex || a.end - b.end || a.dayIndex - b.dayIndex);
}

// The weekly window of one segment that holds t, as its end, or null.
function weeklyWindowEnd(seg, t, today, yesterday, m) {
  const days = daysOf(seg);
  const a = startMinutesOf(seg);
  const b = endMinutesOf(seg);
  const onToday = days.includes(today);
  if (a === b && onToday) return atClock(t, 0, 23, 59);
  if (b > a && onToday && a <= m && m < b) return atClock(t, 0, seg.endHour, seg.endMinute);
  if (b < a && onToday && m >= a) return atClock(t, 1, seg.endHour, seg.endMinute);
  if (b < a && days.includes(yesterday) && m < b) return atClock(t, 0, seg.endHour, seg.endMinute);
  return null;
}

function weeklyEnd(s, t) {
  const { weekday: today, minutes: m } = localParts(t);
  const yesterday = today === 0 ? 6 : today - 1;
  for (const seg of s.segments) {
    if (!seg || typeof seg !== 'object') continue;
    const end = weeklyWindowEnd(seg, t, today, yesterday, m);
    if (end !== null) return end;
  }
  return null;
}

export function scheduleWindowEnd(s, t) {
  if (!hasSegments(s) || isPausedAt(s, t)) return null;
  if (isOneOffSchedule(s)) {
    const hit = oneOffOccurrences(s, t).find((o) => o.start <= t && t < o.end);
    return hit ? hit.end : null;
  }
  return weeklyEnd(s, t);
}

export function isScheduleActive(s, t) {
  return scheduleWindowEnd(s, t) !== null;
}

export function isScheduleAlive(s, t) {
  if (!hasSegments(s)) return false;
  if (isOneOffSchedule(s)) return oneOffOccurrences(s, t).some((o) => o.end > t);
  const limit = hasRepeatDate(s) ? repeatLimit(s) : null;
  const today = weekdayOf(t);
  return s.segments.some((seg) => {
    if (!seg || typeof seg !== 'object') return false;
    const days = daysOf(seg).length > 0 ? daysOf(seg) : [today];
    return days.some((day) => {
      const offset = (((day - today) % 7) + 7) % 7;
      let start = atClock(t, offset, seg.startHour, seg.startMinute);
      let end = atClock(t, offset, seg.endHour, seg.endMinute);
      if (!(end > start)) end = atClock(t, offset + 1, seg.endHour, seg.endMinute);
      if (!(end > t)) {
        start = atClock(t, offset + 7, seg.startHour, seg.startMinute);
        end = atClock(start, 0, seg.endHour, seg.endMinute);
        if (!(end > start)) end = atClock(start, 1, seg.endHour, seg.endMinute);
      }
      if (limit === null) return end > t;
      return start <= limit && end > t;
    });
  });
}

export function nextScheduleStart(s, t) {
  if (!s) return null;
  const from = isPausedAt(s, t) ? s.pauseEndTime : t;
  if (isOneOffSchedule(s)) {
    let best = null;
    for (const o of oneOffOccurrences(s, from)) {
      if (o.end > from && o.start > from && (best === null || o.start < best)) best = o.start;
    }
    return best;
  }
  if (!hasSegments(s)) return null;
  const limit = hasRepeatDate(s) ? repeatLimit(s) : null;
  for (let r = 0; r < DAY_LIMIT; r += 1) {
    const day = localMidnight(from, r);
    if (limit !== null && day > limit) break;
    const weekday = weekdayOf(day);
    let best = null;
    for (const seg of s.segments) {
      const days = daysOf(seg);
      if (days.length === 0 || !days.includes(weekday)) continue;
      const candidate = startMinutesOf(seg) === endMinutesOf(seg) ? day : atClock(day, 0, seg.startHour, seg.startMinute);
      if (!(candidate > from) || (limit !== null && candidate > limit)) continue;
      if (best === null || candidate < best) best = candidate;
    }
    // Every start of a later day lies after every start of this one.
    if (best !== null) return best;
  }
  return null;
}

// Why a schedule has ended at t, or null while it has not: "date" past its last day, or a one-off
// whose occurrences have all ended.
export function scheduleExpiry(s, t) {
  if (!s || s.repeatType === 'forever') return null;
  if (hasRepeatDate(s)) return t > repeatLimit(s) ? 'date' : null;
  return oneOffOccurrences(s, t).some((o) => o.end > t) ? null : 'once';
}

export const isScheduleExpired = (s, t) => scheduleExpiry(s, t) !== null;

export const scheduleKey = (s) => s.id ?? s.blocklistId;

export function scheduleStateSignature(schedules, t) {
  if (schedules.length === 0) return '';
  return schedules
    .map((s) => `${scheduleKey(s)}:${isPausedAt(s, t) ? 1 : 0}:${isScheduleActive(s, t) ? 1 : 0}`)
    .sort()
    .join('|');
}

// --- segments of the Schedule tab ---------------------------------------------------------------

export const ALL_DAYS = Object.freeze([0, 1, 2, 3, 4, 5, 6]);

export const copySegment = (seg) => ({
  startHour: seg.startHour,
  startMinute: seg.startMinute,
  endHour: seg.endHour,
  endMinute: seg.endMinute,
  days: Array.isArray(seg.days) ? [...seg.days] : [],
});

export function segmentsEqual(a, b) {
  const sorted = (seg) => JSON.stringify([...daysOf(seg)].sort((x, y) => x - y));
  return (
    a.startHour === b.startHour &&
    a.startMinute === b.startMinute &&
    a.endHour === b.endHour &&
    a.endMinute === b.endMinute &&
    sorted(a) === sorted(b)
  );
}

// By start time, equal starts in their order; the locked leading entries stay first.
export function sortSegments(segments, lockedCount = 0) {
  const byStart = (list) => list.map((seg, i) => ({ seg, i })).sort((x, y) => startMinutesOf(x.seg) - startMinutesOf(y.seg) || x.i - y.i).map((e) => e.seg);
  if (lockedCount > 0 && segments.length > lockedCount) {
    return [...byStart(segments.slice(0, lockedCount)), ...byStart(segments.slice(lockedCount))];
  }
  return byStart(segments);
}

export function defaultSegment(now) {
  const hour = new Date(now).getHours();
  return { startHour: hour, startMinute: 0, endHour: (hour + 2) % 24, endMinute: 0, days: [...ALL_DAYS] };
}

// "Add times": two hours starting an hour (or two, after a part hour) after the last segment.
export function nextSegmentAfter(last) {
  let hour = 14;
  if (last) hour = (last.endHour + (last.endMinute > 0 ? 2 : 1)) % 24;
  const days = last && Array.isArray(last.days) && last.days.length > 0 ? [...last.days] : [...ALL_DAYS];
  return { startHour: hour, startMinute: 0, endHour: (hour + 2) % 24, endMinute: 0, days };
}

// A typed time field: its digits clamped to 0..max, or the previous value when it has none.
export function timeFieldValue(text, max, previous) {
  const digits = (String(text).match(/\d/g) ?? []).join('');
  if (digits === '') return previous;
  return Math.min(max, Math.max(0, Number(digits)));
}

export const toggleDay = (days, day) => (days.includes(day) ? days.filter((d) => d !== day) : [...days, day].sort((a, b) => a - b));

// The days moved by a dragged number of rows, wrapped into the week, in their order.
export const shiftDays = (days, shift) => days.map((d) => (((d + shift) % 7) + 7) % 7);

// A dragged piece's edges (per cent of the day) as minutes on a 15-minute grid within the day.
export function draggedMinutes(left, width) {
  const snap = (share) => Math.min(1439, Math.max(0, Math.round((share * 1440) / 100 / 15) * 15));
  return { start: snap(left), end: snap(left + width) };
}

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
const pad = (n) => String(n).padStart(2, '0');

export function dateOverlayText(t) {
  const d = new Date(t);
  return `${d.getDate()} ${MONTHS[d.getMonth()]} ${d.getFullYear()}`;
}

export function dateInputValue(t) {
  const d = new Date(t);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

// A picked date "YYYY-MM-DD" as that day at 23:59:59 local time, or null.
export function pickedDate(value) {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(value));
  if (!match) return null;
  return new Date(Number(match[1]), Number(match[2]) - 1, Number(match[3]), 23, 59, 59, 0).getTime();
}

export const defaultRepeatUntil = (now) => {
  const d = new Date(now);
  d.setDate(d.getDate() + 6);
  return d.getTime();
};

export const segmentTimeText = (seg) => `${pad(seg.startHour)}:${pad(seg.startMinute)} - ${pad(seg.endHour)}:${pad(seg.endMinute)}`;

// The figures of the challenge sentence. Starting states the stored count as it is; adding
// segments clamps it as the block start does, except for a custom type without text.
export function scheduleChallengeFigures(difficulty, layout) {
  const d = difficulty ?? DEFAULT_DIFFICULTY;
  const phrase = d.type === 'custom' ? normalizeChallengeText(d.customText) : '';
  if (phrase !== '') return { sentence: 'custom', count: phrase.length, minutes: Math.ceil(phrase.length / 200) };
  const stored = d.count === undefined || d.count === null || d.count === 0 ? 50 : d.count;
  let count = stored;
  let sentence = d.type === 'gibberish' ? 'gibberish' : 'random';
  if (layout === 'edit') {
    if (d.type === 'custom') sentence = 'random';
    else count = clampChallengeCount(d.type, stored);
  }
  return { sentence, count, minutes: Math.ceil(count / 100) };
}
