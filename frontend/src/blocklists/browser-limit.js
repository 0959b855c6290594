// Telling the user what the browser extension could not receive, in the editor's message form.
import { appData } from '../app/state.js';
import { commandApi } from '../app/command-api.js';
import { hooks } from '../app/hooks.js';
import { translate, translateFormat } from '../i18n/index.js';
import { websitesLeftOutOfBrowser, websitesWithinBrowserLimit } from './rules.js';

const number = (n) => n.toLocaleString(translate('locale'));
const WEEK_MS = 7 * 24 * 60 * 60 * 1000;
// Openings looked at per schedule: more than a week of windows holds.
const OPENINGS_MAX = 64;

function warn(text) {
  commandApi.message(text, { kind: 'warning' }).catch((error) => console.warn('[blocklist] message dialog failed:', error));
}

// A change that adds websites to a list the extension could not receive whole is refused, with
// the most the list can hold. A list already over the limit keeps its other edits.
export function refusedAsTooLarge(list, websitesBefore = []) {
  const before = new Set(Array.isArray(websitesBefore) ? websitesBefore : []);
  if (!list.websites.some((site) => !before.has(site))) return false;
  const max = websitesWithinBrowserLimit(list);
  if (max >= list.websites.length) return false;
  warn(translateFormat('tooManyWebsitesFmt', { n: number(list.websites.length), max: number(max) }));
  return true;
}

function tell({ total, leftOut }) {
  if (leftOut === 0) return false;
  warn(translateFormat('websitesLeftOutFmt', { n: number(total), left: number(leftOut) }));
  return true;
}

// After a change: the blocks that block together, when the extension cannot receive all of their
// websites. The host still sends what fits.
export const tellWebsitesLeftOut = (blocks) => tell(websitesLeftOutOfBrowser(blocks));

// What blocks now with the list beside it, as a schedule's list counts before its time comes.
export function tellWebsitesLeftOutBeside(listId, now = Date.now()) {
  const blocks = hooks.blocksAt(now);
  const list = (appData.blocklists ?? []).find((l) => l.id === listId);
  if (list && !blocks.some((block) => block.list === list)) blocks.push({ list, source: 'schedule', endsAt: now, startedAt: now });
  return tellWebsitesLeftOut(blocks);
}

// After a block's start: the most the host leaves out at any moment of the block's time. What
// blocks grows only when a schedule opens, so now and each opening until the end (within a week,
// after which the weekly windows repeat) are all the moments to look at.
export function tellWebsitesLeftOutWithin(from, until) {
  const end = Math.min(until, from + WEEK_MS);
  const moments = new Set([from]);
  for (const schedule of appData.schedules ?? []) {
    let t = from;
    for (let i = 0; i < OPENINGS_MAX; i += 1) {
      const next = hooks.nextScheduleStart(schedule, t);
      if (next === null || !(next > t) || !(next < end)) break;
      moments.add(next);
      t = next;
    }
  }
  let worst = { total: 0, leftOut: 0 };
  const seen = new Set();
  for (const t of moments) {
    const blocks = hooks.blocksAt(t);
    const key = blocks.map((block) => `${block.source}:${block.list.id}`).join('\n');
    if (seen.has(key)) continue;
    seen.add(key);
    const found = websitesLeftOutOfBrowser(blocks);
    if (found.leftOut > worst.leftOut) worst = found;
  }
  return tell(worst);
}
