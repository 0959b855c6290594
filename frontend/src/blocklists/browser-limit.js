// Telling the user what the browser extension could not receive, in the editor's message form.
import { commandApi } from '../app/command-api.js';
import { translate, translateFormat } from '../i18n/index.js';
import { websitesLeftOutOfBrowser, websitesWithinBrowserLimit } from './rules.js';

const number = (n) => n.toLocaleString(translate('locale'));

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

// After a start: the lists that block together, when the extension cannot receive all of their
// websites. The host still sends what fits.
export function tellWebsitesLeftOut(lists, now = Date.now()) {
  const { total, leftOut } = websitesLeftOutOfBrowser(lists, now);
  if (leftOut === 0) return false;
  warn(translateFormat('websitesLeftOutFmt', { n: number(total), left: number(leftOut) }));
  return true;
}
