// What the app-blocking warning view and the close-down banner say, from the warned apps alone.
// Names and list names go into our markup escaped.
import { escapeHtml } from '../app/dom.js';
import { translate, translateFormat } from '../i18n/index.js';
import { appDisplayName, appNameKey } from '../editor/app-names.js';

export const ACK_COUNTDOWN_MS = 30000;
const FALLBACK_EMOJI = '🎯';

const blank = (value) => typeof value !== 'string' || value.trim() === '';

// One entry per application, first name wins; a blank name reads `fallback` as it stands.
export function displayNames(names, fallback, installed) {
  const seen = new Set();
  const entries = [];
  for (const raw of names) {
    const name = blank(raw) ? fallback : raw;
    const key = appNameKey(name);
    if (seen.has(key)) continue;
    seen.add(key);
    entries.push({ key, name: blank(raw) ? fallback : appDisplayName(raw, installed) });
  }
  return entries;
}

// *A*, *A and B*, *A, B and C*, *A, B and 3 more*: bold names, no comma before the "and" word.
export function formatAppList(names) {
  const bold = (text) => `<strong>${escapeHtml(text)}</strong>`;
  if (names.length === 0) return '';
  if (names.length === 1) return bold(names[0]);
  const shown =
    names.length > 3
      ? [...names.slice(0, 2).map(bold), bold(translateFormat('appBlockingListMoreFmt', { n: names.length - 2 }))]
      : names.map(bold);
  return `${shown.slice(0, -1).join(', ')} ${translate('andWord')} ${shown.at(-1)}`;
}

// An entry of a list's "apps" names a warned app by its written form or by the app's own key
// (a list holding "slack.exe" is the list of a warned "Slack").
const listHolds = (list, entry) =>
  Array.isArray(list?.apps) &&
  list.apps.some(
    (app) => String(app ?? '').trim().toLowerCase() === entry.name.trim().toLowerCase() || appNameKey(app) === entry.key,
  );

export function pickBlocklist(entries, blocklists) {
  const lists = Array.isArray(blocklists) ? blocklists : [];
  for (const entry of entries) {
    const list = lists.find((candidate) => listHolds(candidate, entry));
    if (list) return list;
  }
  return null;
}

// The view for the apps not yet acknowledged, or null when there are none.
export function warningView(names, blocklists, installed) {
  const entries = displayNames(names, translate('appBlockingUnknownApp'), installed);
  if (entries.length === 0) return null;
  const list = pickBlocklist(entries, blocklists);
  const listName = escapeHtml(blank(list?.name) ? translate('appBlockingFallbackBlocklistName') : list.name);
  const summaryKey = entries.length === 1 ? 'appBlockingWarningSummarySingleHtml' : 'appBlockingWarningSummaryMultiHtml';
  return {
    emoji: blank(list?.emoji) ? FALLBACK_EMOJI : list.emoji,
    headingHtml: translateFormat('appBlockingWarningHeadingHtml', { name: listName }),
    summaryHtml: translateFormat(summaryKey, {
      blocklist: listName,
      letsGo: escapeHtml(translate('appBlockingLetsGo')),
      apps: formatAppList(entries.map((entry) => entry.name)),
    }),
  };
}

// The banner for the acknowledged apps ({name, acknowledgedDeadline}), or null when there are none.
export function closedownText(acknowledged, now, installed) {
  if (acknowledged.length === 0) return null;
  const entries = displayNames(
    acknowledged.map((app) => app.name),
    translate('appBlockingBannerAppFallback'),
    installed,
  );
  const earliest = Math.min(...acknowledged.map((app) => app.acknowledgedDeadline));
  const seconds = Math.max(0, Math.ceil((earliest - now) / 1000));
  const apps = formatAppList(entries.map((entry) => entry.name));
  if (seconds > 0) return translateFormat('appBlockingClosedownCountdownHtml', { apps, seconds });
  const key = entries.length === 1 ? 'appBlockingClosedownFinalSingleHtml' : 'appBlockingClosedownFinalMultiHtml';
  return translateFormat(key, { apps });
}
