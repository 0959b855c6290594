// The exchange file of block lists and their schedules ("zorv-block-rules", format version 2):
// building it from the page's copy and reading entries back. Pure.
import {
  DEFAULT_EMOJI,
  appNamesOf,
  captureScheduleDraft,
  dateToMillis,
  isScreenTimeSummary,
  normalizeOverrideDifficulty,
  normalizeScreenTimeSelection,
} from './rules.js';
import { domainsToAdd, splitDomains } from '../editor/domains.js';

export const EXCHANGE_FORMAT = 'zorv-block-rules';
export const EXCHANGE_VERSION = 2;

const nonBlank = (value) => typeof value === 'string' && value.trim() !== '';

function exportEntry(data, list) {
  const entry = {
    name: list.name,
    mode: nonBlank(list.mode) ? list.mode : 'blocklist',
    color: nonBlank(list.color) ? list.color : null,
    emoji: nonBlank(list.emoji) ? list.emoji : DEFAULT_EMOJI,
    websites: Array.isArray(list.websites) ? [...list.websites] : [],
    apps: appNamesOf(list),
    iosScreenTimeSelection: normalizeScreenTimeSelection(list),
    showItemDetails: list.showItemDetails !== false,
    alwaysShowInSchedule: list.alwaysShowInSchedule !== false,
    overrideDifficulty: normalizeOverrideDifficulty(list.overrideDifficulty, 50),
  };
  const schedule = captureScheduleDraft(data, list.id);
  if (schedule) entry.schedule = schedule;
  return entry;
}

export function buildExchangeText(data, now = new Date()) {
  const document = {
    format: EXCHANGE_FORMAT,
    formatVersion: EXCHANGE_VERSION,
    exportedAt: now.toISOString(),
    blocklists: data.blocklists.map((list) => exportEntry(data, list)),
  };
  return `${JSON.stringify(document, null, 2)}\n`;
}

// The entries of a parsed document: the document itself when it is an array, else its
// "blocklists" array; null when there is none.
export function exchangeEntries(document) {
  if (Array.isArray(document)) return document;
  if (document && typeof document === 'object' && Array.isArray(document.blocklists)) return document.blocklists;
  return null;
}

// A finite number; JSON null reads as 0 and a numeric text as its number.
function timeValue(value) {
  if (value === null) return 0;
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  if (typeof value === 'string' && value.trim() !== '') {
    const n = Number(value);
    return Number.isFinite(n) ? n : null;
  }
  return null;
}

// A clock time the schedule panel can show and the core can read: whole hours 0-23, minutes 0-59.
const TIME_MAX = { startHour: 23, startMinute: 59, endHour: 23, endMinute: 59 };

function readSegment(raw) {
  if (!raw || typeof raw !== 'object' || Array.isArray(raw)) return null;
  const segment = {};
  for (const [key, max] of Object.entries(TIME_MAX)) {
    if (!(key in raw)) return null;
    const value = timeValue(raw[key]);
    if (!Number.isInteger(value) || value < 0 || value > max) return null;
    segment[key] = value;
  }
  const days = Array.isArray(raw.days) ? raw.days.filter((d) => Number.isInteger(d) && d >= 0 && d <= 6) : [];
  if (days.length === 0) return null;
  segment.days = days;
  return segment;
}

export function readImportSchedule(raw) {
  if (!raw || typeof raw !== 'object' || Array.isArray(raw) || !Array.isArray(raw.segments)) return null;
  const segments = raw.segments.map(readSegment).filter(Boolean);
  if (segments.length === 0) return null;
  const repeatType = nonBlank(raw.repeatType) ? raw.repeatType : 'forever';
  const repeatDate = repeatType === 'date' ? dateToMillis(raw.repeatDate) : null;
  return { segments, repeatType, repeatDate };
}

const stringItems = (items) => (Array.isArray(items) ? items.filter(nonBlank) : []);

// Each entry as if typed into an empty list: what typing accepts, in the form it stores, each once.
const importedWebsites = (items) =>
  domainsToAdd((Array.isArray(items) ? items : []).flatMap((text) => splitDomains(text)), []);

// The editor offers one emoji (the longest, a kiss with two skin tones, is 15 UTF-16 units) and
// colours as "#rrggbb"; a longer value is not taken.
export const EMOJI_MAX = 16;
export const COLOR_MAX = 7;
const withinLength = (value, max) => nonBlank(value) && value.length <= max;

// One entry of an imported file, or null when it yields nothing. The name is not yet made unique.
export function readImportEntry(raw, defaultName) {
  if (!raw || typeof raw !== 'object' || Array.isArray(raw)) return null;
  const websites = importedWebsites(raw.websites);
  const allApps = stringItems(raw.apps);
  const apps = allApps.filter((a) => !isScreenTimeSummary(a));
  const selection = normalizeScreenTimeSelection({ apps: allApps, iosScreenTimeSelection: raw.iosScreenTimeSelection });
  const schedule = readImportSchedule(raw.schedule);
  const named = typeof raw.name === 'string';
  if (!named && websites.length === 0 && apps.length === 0 && !selection && !schedule) return null;
  return {
    record: {
      name: named ? raw.name : defaultName,
      mode: nonBlank(raw.mode) ? raw.mode : 'blocklist',
      color: withinLength(raw.color, COLOR_MAX) ? raw.color : null,
      emoji: withinLength(raw.emoji, EMOJI_MAX) ? raw.emoji : DEFAULT_EMOJI,
      websites,
      apps,
      iosScreenTimeSelection: selection,
      showItemDetails: raw.showItemDetails !== false,
      alwaysShowInSchedule: raw.alwaysShowInSchedule !== false,
      overrideDifficulty: normalizeOverrideDifficulty(raw.overrideDifficulty, 50),
    },
    schedule,
  };
}
