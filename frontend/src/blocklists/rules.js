// Rules every path applies to block lists: protected names, the normal form of the challenge
// settings, Screen Time selections carried over from the mobile edition, copy names and schedule
// drafts. Pure: the callers hand in the lists and the texts.
import { CONFIG } from '../app/config.js';

const hostOf = (url) => new URL(url).hostname.toLowerCase();
const siteHost = hostOf(CONFIG.siteUrl).replace(/^www\./, '');

export const PROTECTED_DOMAINS = Object.freeze([
  'localhost',
  'localhost.localdomain',
  '127.0.0.1',
  '0.0.0.0',
  '::1',
  'broadcasthost',
  'local',
  siteHost,
  `www.${siteHost}`,
  hostOf(CONFIG.updateHost),
]);

export const PROTECTED_APP_NAMES = Object.freeze(['zorv block', 'zorv-block', 'zorv-block-helper']);

const comparable = (text) => (typeof text === 'string' ? text.trim().toLowerCase() : '');

// Website entries are trimmed by Unicode's White_Space, as the core trims them: JavaScript's own
// trim() keeps U+0085 and takes U+FEFF, which IDNA maps to nothing inside a name.
export const trimWhiteSpace = (text) => String(text).replace(/^\p{White_Space}+|\p{White_Space}+$/gu, '');

// The IDNA ASCII form browsers give a host name (mapping full-width forms and the other dots,
// dropping ignorable characters), or null when a non-ASCII text is no host name. Beside them
// only letters, digits, dots and hyphens may stand, so that the URL parser reads no port, user,
// path or percent escape into it.
export function idnaAscii(text) {
  const name = String(text);
  if (!/[^\x00-\x7f]/.test(name)) return name.toLowerCase();
  if (/[^a-z0-9.\-\u0080-\u{10ffff}]/iu.test(name)) return null;
  try {
    return new URL(`http://${name}/`).hostname;
  } catch {
    return null;
  }
}

// A stored website in the form the core matches it in: trimmed, in the IDNA ASCII form where it
// has one, lower case, without a final dot.
export function hostFormOf(site) {
  const text = trimWhiteSpace(site);
  return (idnaAscii(text) ?? text.toLowerCase()).replace(/\.$/, '');
}

export function isProtectedDomain(text) {
  if (typeof text !== 'string' || trimWhiteSpace(text) === '') return false;
  return PROTECTED_DOMAINS.includes(hostFormOf(text));
}

// DNS caps a name at 253 bytes and a label at 63; the core sends no longer one.
export const withinDnsLengths = (ascii) => ascii.length <= 253 && ascii.split('.').every((label) => label.length <= 63);

// Whether the core puts a stored website into the browsers' message: its host form is a name in
// ASCII (IDNA took it) within the DNS lengths, has more than one label and is not protected.
export function coreSendsWebsite(site) {
  const domain = hostFormOf(site);
  return (
    domain.replace(/\.+$/, '').includes('.') &&
    !/[^\x00-\x7f]/.test(domain) &&
    withinDnsLengths(domain) &&
    !PROTECTED_DOMAINS.includes(domain)
  );
}

export function isProtectedApp(text) {
  const value = comparable(text);
  return value !== '' && PROTECTED_APP_NAMES.includes(value);
}

export const DEFAULT_EMOJI = '🚫';
export const NAME_MAX = 60;
export const CUSTOM_TEXT_MAX = 7500;
export const OVERRIDE_TYPES = Object.freeze(['random-words', 'gibberish', 'custom']);

const MAX_CHARS = { 'random-words': 7500, gibberish: 5000, custom: 7500 };

export function getMaxOverrideCharsForType(type) {
  return MAX_CHARS[type] ?? MAX_CHARS['random-words'];
}

const knownType = (type) => (OVERRIDE_TYPES.includes(type) ? type : null);

// Leading digits as a decimal integer (a fraction is cut off); none gives 10; held in 5..max.
export function clampOverrideCount(value, type) {
  const parsed = Number.parseInt(String(value ?? ''), 10);
  if (Number.isNaN(parsed)) return 10;
  return Math.min(Math.max(parsed, 5), getMaxOverrideCharsForType(type));
}

export function normalizeOverrideDifficulty(source, defaultCount = 50) {
  if (!source || typeof source !== 'object' || Array.isArray(source)) {
    return { type: 'random-words', count: defaultCount, maxDifficulty: false };
  }
  const sourceType = knownType(source.type) ?? 'random-words';
  const maxDifficulty = source.maxDifficulty === true;
  const customText = typeof source.customText === 'string' ? source.customText.slice(0, CUSTOM_TEXT_MAX) : '';
  if (maxDifficulty) {
    const type = sourceType === 'custom' ? 'random-words' : sourceType;
    const typeBeforeMax = knownType(source.typeBeforeMax) ?? sourceType;
    const countBeforeMax =
      source.countBeforeMax === undefined || source.countBeforeMax === null
        ? 50
        : clampOverrideCount(source.countBeforeMax, typeBeforeMax);
    return {
      type,
      count: getMaxOverrideCharsForType(type),
      maxDifficulty: true,
      customText,
      typeBeforeMax,
      countBeforeMax,
    };
  }
  const count = source.count === undefined || source.count === null ? defaultCount : source.count;
  return { type: sourceType, count: clampOverrideCount(count, sourceType), maxDifficulty: false, customText };
}

// --- Screen Time selections ------------------------------------------------------------------

export const SCREEN_TIME_MARK = 'selected (Screen Time)';
export const isScreenTimeSummary = (entry) => typeof entry === 'string' && entry.includes(SCREEN_TIME_MARK);

export const appNamesOf = (list) =>
  (Array.isArray(list?.apps) ? list.apps : []).filter((a) => typeof a === 'string' && !isScreenTimeSummary(a));

const countOf = (value, fallback) => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);

function countsFromSummaries(summaries) {
  let apps = 0;
  let categories = 0;
  for (const text of summaries) {
    for (const m of text.matchAll(/(\d+)\s+apps?\b/gi)) apps += Number(m[1]);
    for (const m of text.matchAll(/(\d+)\s+categor(?:y|ies)\b/gi)) categories += Number(m[1]);
  }
  return { apps, categories };
}

// The record's selection in normal form, or null when it holds nothing.
export function normalizeScreenTimeSelection(list) {
  const summaries = (Array.isArray(list?.apps) ? list.apps : []).filter(isScreenTimeSummary);
  const source = list?.iosScreenTimeSelection;
  let selection = null;
  if (source && typeof source === 'object' && !Array.isArray(source)) {
    const applicationTokens = Array.isArray(source.applicationTokens) ? [...source.applicationTokens] : [];
    const categoryTokens = Array.isArray(source.categoryTokens) ? [...source.categoryTokens] : [];
    selection = {
      applicationTokens,
      categoryTokens,
      applicationCount: countOf(source.applicationCount, applicationTokens.length),
      categoryCount: countOf(source.categoryCount, categoryTokens.length),
      summaryLabel: typeof source.summaryLabel === 'string' ? source.summaryLabel : '',
      requiresReselection: source.requiresReselection === true,
    };
  } else if (summaries.length > 0) {
    const counts = countsFromSummaries(summaries);
    selection = {
      applicationTokens: [],
      categoryTokens: [],
      applicationCount: counts.apps,
      categoryCount: counts.categories,
      summaryLabel: summaries.join(', '),
      requiresReselection: true,
    };
  }
  if (!selection) return null;
  const hasTokens = selection.applicationTokens.length > 0 || selection.categoryTokens.length > 0;
  const hasCounts = selection.applicationCount > 0 || selection.categoryCount > 0;
  if (!hasTokens && !hasCounts && selection.summaryLabel === '') return null;
  if (hasCounts && !hasTokens && selection.summaryLabel === '') {
    selection.requiresReselection = true;
    if (summaries.length > 0) selection.summaryLabel = summaries.join(', ');
  }
  return selection;
}

export function screenTimeLabel(selection) {
  if (!selection) return '';
  if (selection.summaryLabel) return selection.summaryLabel;
  const parts = [];
  const a = selection.applicationCount;
  const c = selection.categoryCount;
  if (a > 0) parts.push(`${a} ${a === 1 ? 'app' : 'apps'}`);
  if (c > 0) parts.push(`${c} ${c === 1 ? 'category' : 'categories'}`);
  return `${parts.join(', ')} ${SCREEN_TIME_MARK}`;
}

// --- display forms ---------------------------------------------------------------------------

export function websiteDisplay(site) {
  return String(site)
    .replace(/^https?:\/\//i, '')
    .replace(/^www\./i, '')
    .replace(/\/$/, '');
}

// --- copy names ------------------------------------------------------------------------------

const sortedJson = (items) => (Array.isArray(items) ? items.map((i) => JSON.stringify(i)).sort() : []);
const sameItems = (a, b) => JSON.stringify(sortedJson(a)) === JSON.stringify(sortedJson(b));

function sameSelection(a, b) {
  const x = normalizeScreenTimeSelection(a);
  const y = normalizeScreenTimeSelection(b);
  if (!x || !y) return !x && !y;
  return (
    sameItems(x.applicationTokens, y.applicationTokens) &&
    sameItems(x.categoryTokens, y.categoryTokens) &&
    x.summaryLabel === y.summaryLabel
  );
}

export const sameContents = (a, b) =>
  sameItems(a.websites, b.websites) && sameItems(appNamesOf(a), appNamesOf(b)) && sameSelection(a, b);

const escapeRegExp = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const COPY_TAIL = ' (?:copy|kopi)(?: (\\d+))?';

// The base of a copy's name: the text before " copy" (lower case only) or " kopi" (any case).
function copyBase(name) {
  const english = /^([\s\S]*) copy(?: \d+)?$/.exec(name);
  if (english) return english[1];
  const danish = /^([\s\S]*) kopi(?: \d+)?$/i.exec(name);
  return danish ? danish[1] : null;
}

// The copy name for a stem: the lowest number no list claims, 1 written as no number.
export function nextCopyNameForStem(stem, lists, suffix) {
  const claimed = new Set();
  const pattern = new RegExp(`^${escapeRegExp(stem)}${COPY_TAIL}$`, 'i');
  for (const list of lists) {
    const name = typeof list?.name === 'string' ? list.name : '';
    if (!name.startsWith(stem)) continue;
    const m = pattern.exec(name);
    if (m) claimed.add(m[1] === undefined ? 1 : Number.parseInt(m[1], 10));
  }
  let name;
  if (!claimed.has(1)) name = `${stem} ${suffix}`;
  else {
    let n = 2;
    while (claimed.has(n)) n += 1;
    name = `${stem} ${suffix} ${n}`;
  }
  return name.slice(0, NAME_MAX);
}

export function getNextCopyName(record, lists, suffix) {
  const name = typeof record?.name === 'string' ? record.name : '';
  let stem = name;
  const base = copyBase(name);
  if (base !== null) {
    const sibling = new RegExp(`^${escapeRegExp(base)}(?:${COPY_TAIL})?$`, 'i');
    const twin = lists.some(
      (other) =>
        other?.id !== record.id &&
        typeof other?.name === 'string' &&
        other.name.startsWith(base) &&
        (other.name === base || sibling.test(other.name)) &&
        sameContents(other, record),
    );
    if (twin) stem = base;
  }
  return nextCopyNameForStem(stem, lists, suffix);
}

// --- schedule drafts -------------------------------------------------------------------------

const segmentCopy = (s) => ({
  startHour: s.startHour,
  startMinute: s.startMinute,
  endHour: s.endHour,
  endMinute: s.endMinute,
  days: Array.isArray(s.days) ? [...s.days] : [],
});

export function dateToMillis(value) {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  if (typeof value === 'string') {
    const ms = Date.parse(value);
    return Number.isNaN(ms) ? null : ms;
  }
  return null;
}

// The list's schedule, else its unsaved draft, as {segments, repeatType, repeatDate}; or null.
export function captureScheduleDraft(data, listId) {
  const schedule = (data.schedules ?? []).find((s) => s?.blocklistId === listId);
  if (schedule && Array.isArray(schedule.segments) && schedule.segments.length > 0) {
    const repeatType = typeof schedule.repeatType === 'string' && schedule.repeatType ? schedule.repeatType : 'no';
    const repeatDate =
      repeatType === 'date' && schedule.repeatDate !== undefined && schedule.repeatDate !== null
        ? dateToMillis(schedule.repeatDate)
        : null;
    return { segments: schedule.segments.map(segmentCopy), repeatType, repeatDate };
  }
  const draft = data.settings?.pendingScheduleSegments?.[listId];
  if (Array.isArray(draft) && draft.length > 0) {
    const options = data.settings?.pendingScheduleRepeatOptions?.[listId];
    if (!options || typeof options !== 'object') return { segments: draft.map(segmentCopy), repeatType: 'forever', repeatDate: null };
    return {
      segments: draft.map(segmentCopy),
      repeatType: typeof options.repeatType === 'string' ? options.repeatType : 'forever',
      repeatDate: dateToMillis(options.repeatDate),
    };
  }
  return null;
}

export function storeScheduleDraft(settings, listId, draft) {
  settings.pendingScheduleSegments ??= {};
  settings.pendingScheduleRepeatOptions ??= {};
  settings.pendingScheduleSegments[listId] = draft.segments.map(segmentCopy);
  settings.pendingScheduleRepeatOptions[listId] = {
    repeatType: draft.repeatType ?? 'forever',
    repeatDate: draft.repeatDate ?? null,
  };
}

// --- block and schedule states ---------------------------------------------------------------

// Local 9999-12-31 23:59:59.999: the end of an always-on block.
export const alwaysOnEndTime = () => new Date(9999, 11, 31, 23, 59, 59, 999).getTime();

// --- what the browser extension can receive --------------------------------------------------

// Chrome and Firefox drop the host of a larger message, and then nothing is blocked.
export const BROWSER_MESSAGE_LIMIT = 1024 * 1024;

const encoder = new TextEncoder();
const jsonBytes = (value) => encoder.encode(JSON.stringify(value)).length;
const websitesOf = (list) => (Array.isArray(list.websites) ? list.websites.filter((w) => typeof w === 'string') : []);
const textOrUndefined = (value) => (typeof value === 'string' ? value : undefined);

// The host form of a site when the host sends it; else null.
const sentDomain = (site) => (coreSendsWebsite(site) ? hostFormOf(site) : null);

// A list blocking from now without end, as the host's message has it.
export const blockOfList = (list, now = Date.now()) => ({ list, source: 'activeBlock', endsAt: alwaysOnEndTime(), startedAt: now });

// A block's record in the host's message without its websites; bare, also without the list's
// name, emoji and colour.
const blockRecord = ({ list, source, endsAt, startedAt }, bare) => ({
  blocklistId: String(list.id ?? ''),
  name: bare ? undefined : textOrUndefined(list.name),
  emoji: bare ? undefined : textOrUndefined(list.emoji),
  color: bare ? undefined : textOrUndefined(list.color),
  domains: [],
  source,
  endsAt,
  startedAt,
});

// The bytes "blocks" takes in the host's message, without its brackets.
const blocksBytes = (blocks, bare) => jsonBytes(blocks.map((block) => blockRecord(block, bare))) - 2;
const ENVELOPE = jsonBytes({ blocklist: [], blocks: [] });

// The room the host gives the sites of a message too large for all of them beside bare blocks:
// all but a budget of a 256th of the limit, of which the blocks keep what they take with their
// fields, else bare, else the whole budget.
function roomForSites(blocks) {
  const room = BROWSER_MESSAGE_LIMIT - ENVELOPE;
  const budget = Math.min(Math.floor(BROWSER_MESSAGE_LIMIT / 256), room);
  const slim = blocksBytes(blocks, false);
  if (slim <= budget) return room - slim;
  const bare = blocksBytes(blocks, true);
  return room - (bare <= budget ? bare : budget);
}

// How many of the list's websites, from the first on, fit the host's message while the list
// alone blocks: each of them once. All of them when they fit.
export function websitesWithinBrowserLimit(list, now = Date.now()) {
  const block = blockOfList(list, now);
  const sites = websitesOf(list);
  const whole = new Set(sites.map(sentDomain).filter((d) => d !== null));
  const wholeBytes = [...whole].reduce((sum, domain) => sum + jsonBytes(domain) + 1, 0);
  if (ENVELOPE + blocksBytes([block], true) + wholeBytes - 1 <= BROWSER_MESSAGE_LIMIT) return sites.length;
  const room = roomForSites([block]);
  let size = 0;
  const seen = new Set();
  let count = 0;
  for (const site of sites) {
    const domain = sentDomain(site);
    if (domain !== null && !seen.has(domain)) {
      const more = jsonBytes(domain) + (seen.size > 0 ? 1 : 0);
      if (size + more > room) return count;
      size += more;
      seen.add(domain);
    }
    count += 1;
  }
  return count;
}

// The distinct sites that the blocks ({list, source, endsAt, startedAt}, as blockOfList gives)
// block together, and how many of them the host's message cannot carry: it sends them sorted and
// skips one that does not fit. The same cut as the host's: only the lengths of the times count.
export function websitesLeftOutOfBrowser(blocks) {
  const domains = new Set();
  for (const { list } of blocks)
    for (const site of websitesOf(list)) {
      const domain = sentDomain(site);
      if (domain !== null) domains.add(domain);
    }
  const sorted = [...domains].sort();
  const wholeBytes = sorted.reduce((sum, domain) => sum + jsonBytes(domain) + 1, 0) - (sorted.length > 0 ? 1 : 0);
  if (ENVELOPE + blocksBytes(blocks, true) + wholeBytes <= BROWSER_MESSAGE_LIMIT) return { total: domains.size, leftOut: 0 };
  const room = roomForSites(blocks);
  let size = 0;
  let sent = 0;
  for (const domain of sorted) {
    const more = jsonBytes(domain) + (sent > 0 ? 1 : 0);
    if (size + more > room) continue;
    size += more;
    sent += 1;
  }
  return { total: domains.size, leftOut: domains.size - sent };
}

export const isRunningBlock = (block, now) => block.startTime <= now && block.endTime > now;
export const isAlwaysOnBlock = (block) => block.isAlwaysOn === true || block.endTime >= alwaysOnEndTime();

export const runningBlockOf = (data, listId, now) =>
  (data.activeBlocks ?? []).find((b) => b.blocklistId === listId && isRunningBlock(b, now)) ?? null;

export const hasScheduleWithSegments = (data, listId) =>
  (data.schedules ?? []).some((s) => s.blocklistId === listId && Array.isArray(s.segments) && s.segments.length > 0);

// The editor locks what an active list holds: a running block or a schedule with segments.
export const isListActive = (data, listId, now) =>
  runningBlockOf(data, listId, now) !== null || hasScheduleWithSegments(data, listId);
