// What the enforcement banners say, as functions of their entries: no page state, no DOM.
import { translate, translateFormat, joinList } from '../i18n/index.js';
import { BROWSER_KEYS, browserKeyOf, browserLabel } from '../setup/browsers.js';
import { screenshotSetOf } from '../setup/screenshot-rules.js';

export const ISSUES = ['missing', 'disabled', 'private', 'websiteaccess', 'access', 'automation'];
export const issueOf = (payload) => (ISSUES.includes(payload?.issue) ? payload.issue : 'unknown');

export const payloadKey = (payload) => browserKeyOf(payload?.label) ?? browserKeyOf(payload?.browser) ?? 'chrome';

export function displayNameOf(payload) {
  for (const name of [payload?.label, payload?.browser]) if (typeof name === 'string' && name !== '') return name;
  return browserLabel(payloadKey(payload));
}

// A remaining time that does not parse counts as 0.
export function remainingOf(payload) {
  const raw = payload?.remaining_secs ?? payload?.remainingSecs;
  const value = Number(raw);
  return Number.isFinite(value) && raw !== null && raw !== '' ? Math.max(0, value) : 0;
}

// The banners name browsers in English words in every language.
export function joinEnglish(names) {
  if (names.length === 0) return translate('enforcerBrowserFallback');
  if (names.length === 1) return names[0];
  if (names.length === 2) return `${names[0]} and ${names[1]}`;
  return `${names.slice(0, -1).join(', ')}, and ${names[names.length - 1]}`;
}

// --- The setup banner's action phrase ---

const ACTION_ORDER = [
  'needs-install',
  'needs-automation',
  'needs-fda',
  'needs-native-host',
  'needs-enable',
  'needs-private',
  'needs-website-access',
];
const ACTION_WORDS = {
  'needs-install': 'bannerActionInstallIn',
  'needs-automation': 'bannerActionAutomationIn',
  'needs-fda': 'bannerActionGrantFdaIn',
  'needs-enable': 'bannerActionEnableIn',
  'needs-private': 'bannerActionPrivateBrowsingIn',
  'needs-website-access': 'bannerActionAllWebsitesIn',
};

// `statuses`: browser key -> status of the installed browsers that are not ready.
export function actionPhrase(statuses) {
  const groups = new Map();
  for (const key of BROWSER_KEYS) {
    const status = statuses[key];
    if (status === undefined || status === 'compliant' || status === 'needs-deduplicate') continue;
    const group = ACTION_ORDER.includes(status) ? status : 'other';
    if (!groups.has(group)) groups.set(group, []);
    groups.get(group).push(browserLabel(key));
  }
  return [...ACTION_ORDER, 'other']
    .filter((status) => groups.has(status))
    .map((status) => `${translate(ACTION_WORDS[status] ?? 'bannerActionSetUpIn')} ${joinList(groups.get(status))}`)
    .join(' · ');
}

// --- Countdown and closed texts by issue ---

const OPEN_SETTINGS = 'migrationOpenExtensionSettings';
const accessAction = (name) => (name === 'Safari' ? OPEN_SETTINGS : 'enforcerActionOpenBrowserSettings');

const COUNTDOWN = {
  missing: { instruction: 'enforcerCountdownInstrMissing', action: () => 'enforcerActionInstall', shots: null, chip: true },
  disabled: { instruction: 'enforcerCountdownInstrDisabled', action: () => OPEN_SETTINGS, shots: 'browser', chip: true },
  private: { instruction: 'enforcerCountdownInstrPrivate', action: () => OPEN_SETTINGS, shots: 'browser', chip: true },
  websiteaccess: {
    instruction: 'enforcerCountdownInstrWebsiteAccess',
    action: () => 'enforcerActionOpenExtensions',
    shots: null,
    chip: true,
  },
  access: { instruction: 'enforcerCountdownInstrAccess', action: accessAction, shots: null, chip: true },
  automation: {
    instruction: 'enforcerCountdownInstrAutomation',
    action: () => 'migrationOpenAutomationSettings',
    shots: 'automation',
    chip: false,
  },
  unknown: { instruction: 'enforcerCountdownInstrDefault', action: () => 'enforcerActionOpenExtensions', shots: null, chip: true },
};

const CLOSED = {
  private: { headline: 'Private', instruction: 'enforcerClosedInstrPrivateGeneric', action: () => OPEN_SETTINGS, shots: 'browser', chip: true },
  disabled: { headline: 'Disabled', instruction: 'enforcerClosedInstrDisabled', action: () => OPEN_SETTINGS, shots: 'browser', chip: true },
  missing: { headline: 'Missing', instruction: 'enforcerClosedInstrMissing', action: () => 'enforcerActionInstall', shots: null, chip: true },
  websiteaccess: {
    headline: 'WebsiteAccess',
    instruction: 'enforcerClosedInstrWebsiteAccess',
    action: () => 'enforcerActionOpenExtensions',
    shots: null,
    chip: true,
  },
  access: { headline: 'Access', instruction: 'enforcerClosedInstrAccessSafari', action: accessAction, shots: null, chip: true },
  automation: {
    headline: 'Automation',
    instruction: 'enforcerClosedInstrAutomation',
    action: () => 'migrationOpenAutomationSettings',
    shots: 'automation',
    chip: false,
  },
  unknown: { headline: 'Default', instruction: 'enforcerClosedInstrDefault', action: () => 'enforcerActionOpenExtensions', shots: null, chip: true },
};

// The help set of an entry: the browser's own, the Automation set, or none (also for a browser
// without screenshots, as the checklist decides).
function shotsFor(row, key) {
  const set = row.shots === 'browser' ? key : row.shots;
  return set !== null && screenshotSetOf(set) ? set : null;
}

// What an action row shows for a countdown entry or closed notice.
export function actionRowOf(payload, closed = false) {
  const issue = issueOf(payload);
  const row = (closed ? CLOSED : COUNTDOWN)[issue];
  const name = displayNameOf(payload);
  const key = payloadKey(payload);
  return {
    key,
    issue,
    name,
    actionText: translateFormat(row.action(name), { browser: name }),
    actionIsMarkup: row.action(name) === OPEN_SETTINGS,
    shots: shotsFor(row, key),
    chip: row.chip,
  };
}

export const countdownInstructionOf = (payload) => translate(COUNTDOWN[issueOf(payload)].instruction);

export const formatRemaining = (secs) => `${Math.floor(secs / 60)}:${String(Math.floor(secs % 60)).padStart(2, '0')}`;

// entries: [{payload, deadline, closing}] in insertion order.
export function countdownView(entries, now) {
  const live = [];
  for (const entry of entries) {
    const remaining = entry.closing ? 0 : Math.max(0, Math.ceil((entry.deadline - now) / 1000));
    if (remaining === 0 && !entry.closing) continue;
    live.push({ ...entry, remaining });
  }
  if (live.length === 0) return null;
  const allClosing = live.every((e) => e.closing);
  const lead = live.reduce((best, e) => (e.remaining > best.remaining ? e : best), live[0]);
  const names = joinEnglish(live.map((e) => displayNameOf(e.payload)));
  const instruction =
    live.length > 1 ? translate('enforcerCountdownInstrMultiple') : countdownInstructionOf(lead.payload);
  const total = Math.max(1, Number(lead.payload.total_secs ?? lead.payload.totalSecs ?? lead.remaining) || 1);
  return {
    entries: live,
    allClosing,
    lead,
    headline: translateFormat(allClosing ? 'enforcerClosingNowHeadline' : 'enforcerClosingHeadline', { browser: names }),
    instruction: `${instruction.trim().replace(/\.$/, '')} `,
    note: translate('enforcerCountdownDelayNote'),
    timer: allClosing ? null : formatRemaining(lead.remaining),
    remainingWord: translate('enforcerCountdownRemaining'),
    barPercent: Math.min(100, Math.max(0, (lead.remaining / total) * 100)),
  };
}

// notices: [{payload, closedAt}] in insertion order.
export function closedView(notices) {
  if (notices.length === 0) return null;
  const names = notices.map((n) => displayNameOf(n.payload));
  const issues = new Set(notices.map((n) => issueOf(n.payload)));
  const common = issues.size === 1 ? [...issues][0] : 'unknown';
  const one = notices.length === 1;
  const row = CLOSED[one ? issueOf(notices[0].payload) : common];
  const headlineKey = `enforcer${one ? 'Closed' : 'ClosedCombined'}${row.headline}`;
  return {
    one,
    iconKey: one ? payloadKey(notices[0].payload) : null,
    headline: translateFormat(headlineKey, { browser: one ? names[0] : joinEnglish(names) }),
    instruction: one
      ? translateFormat(row.instruction, { browser: names[0] })
      : translate('enforcerClosedInstrMultiple'),
  };
}
