// The browser table, each browser's setup status and the cache of Automation permission states.
import { appData } from '../app/state.js';
import { commandApi } from '../app/command-api.js';
import { CONFIG } from '../app/config.js';
import { translate } from '../i18n/index.js';
import { hooks } from '../app/hooks.js';

export const BROWSER_KEYS = ['chrome', 'brave', 'edge', 'firefox', 'safari'];
export const CHECKLIST_ORDER = ['safari', 'chrome', 'brave', 'edge', 'firefox'];
export const AUTOMATION_CAPABLE = ['safari', 'chrome', 'edge', 'brave'];
export const BROWSER_LABELS = { chrome: 'Chrome', brave: 'Brave', edge: 'Edge', firefox: 'Firefox', safari: 'Safari' };
const AUTOMATION_STATES_TTL_MS = 2000;

export function browserKeyOf(name) {
  const lower = String(name ?? '').toLowerCase();
  if (lower === '') return null;
  if (lower.includes('firefox')) return 'firefox';
  if (lower.includes('brave')) return 'brave';
  if (lower.includes('edge')) return 'edge';
  if (lower.includes('safari')) return 'safari';
  return 'chrome';
}

export function blockingMethodOf(key, settings = appData.settings) {
  if (!AUTOMATION_CAPABLE.includes(key)) return 'extension';
  return settings?.blockingMethods?.[key] ?? 'automation';
}

export const usesAutomation = (key, settings = appData.settings) =>
  key !== 'firefox' && AUTOMATION_CAPABLE.includes(key) && blockingMethodOf(key, settings) === 'automation';

export const automation = {
  states: {},
  fetched: false,
  fetchedAt: 0,
  // Fetches are numbered as they start; a reply older than the one in the cache is dropped, so a
  // slow stale answer cannot turn a granted browser back.
  started: 0,
  applied: 0,
};

export async function refreshAutomationStates(force = false, launchProbe = false, now = Date.now) {
  if (!force && automation.fetched && now() - automation.fetchedAt < AUTOMATION_STATES_TTL_MS) return automation.states;
  const startedAt = now();
  const ticket = ++automation.started;
  try {
    const reply = await commandApi.webAutomationPermissionStatus(launchProbe);
    if (ticket < automation.applied) return automation.states;
    const states = {};
    for (const entry of Array.isArray(reply) ? reply : []) {
      const key = browserKeyOf(entry?.label || entry?.browser);
      if (key) states[key] = entry.state;
    }
    automation.states = states;
    automation.fetched = true;
    automation.fetchedAt = startedAt;
    automation.applied = ticket;
    hooks.automationStatesArrived(states);
  } catch (error) {
    console.warn('[automation] permission status fetch failed:', error);
  }
  return automation.states;
}

// A resolved-permission event outranks every fetch that started before it.
export function markAutomationGranted(key) {
  automation.states = { ...automation.states, [key]: 'granted' };
  automation.applied = automation.started + 1;
}

export const browserLabel = (key) => BROWSER_LABELS[key] ?? key;
export const storePageOf = (key) => CONFIG.storePages[key] ?? null;

const EXTENSION_PAGES = {
  chrome: 'chrome://extensions',
  edge: 'edge://extensions',
  brave: 'brave://extensions',
  firefox: 'about:addons',
};
// Safari's "page" is a path through its settings, shown as text.
export const extensionPageOf = (key) =>
  key === 'safari' ? translate('migrationSafariSettingsPath') : (EXTENSION_PAGES[key] ?? 'extensions');

const PRIVATE_WORD_KEYS = {
  chrome: 'migrationPrivateIncognitoChrome',
  edge: 'migrationPrivateIncognitoEdge',
  brave: 'migrationPrivateIncognitoBrave',
  firefox: 'migrationPrivateIncognitoFirefox',
  safari: 'migrationPrivateIncognitoSafari',
};
export const privateWordOf = (key) => translate(PRIVATE_WORD_KEYS[key] ?? 'migrationPrivateIncognito');

// Safari tries its own settings page first; the last failure goes to the caller.
export async function openExtensionSettingsFor(key) {
  if (key === 'safari') {
    try {
      return await commandApi.openSafariExtensionSettings();
    } catch (error) {
      console.warn('[migration] safari extension settings failed, falling back:', error);
    }
  }
  return commandApi.openBrowserExtensionSettings(key);
}

const profileOf = (entry) => {
  const profiles = Array.isArray(entry?.profiles) ? entry.profiles : [];
  return profiles.find((p) => p?.isDefault === true) ?? profiles[0] ?? null;
};

export function extensionStatus(key, entry) {
  if (!entry || entry.installed !== true) return null;
  const profiles = Array.isArray(entry.profiles) ? entry.profiles : [];
  if (key === 'safari') {
    if (entry.duplicateExtensions?.detected === true) return 'needs-deduplicate';
    if (entry.needsFdaAccess === true || profiles.some((p) => /full disk access/i.test(String(p?.note ?? ''))))
      return 'needs-fda';
    if (profiles.length === 0 || profiles.some((p) => p?.installed !== true)) return 'needs-install';
    if (profiles.some((p) => p?.enabled !== true)) return 'needs-enable';
    if (profiles.some((p) => p?.privateBrowsing === false)) return 'needs-private';
    if (profiles.some((p) => p?.websiteAccessAll === false)) return 'needs-website-access';
    return 'compliant';
  }
  const profile = profileOf(entry);
  if (!profile || profile.installed !== true) return 'needs-install';
  if (profile.enabled === false) return 'needs-enable';
  if (profile.privateBrowsing !== true) return 'needs-private';
  if (key === 'firefox' && entry.nativeHostReady === false) return 'needs-native-host';
  return 'compliant';
}

export function browserSetupStatus(key, browsers) {
  if (usesAutomation(key)) {
    if (!automation.fetched) return 'compliant';
    return automation.states[key] === 'granted' ? 'compliant' : 'needs-automation';
  }
  return extensionStatus(key, browsers?.[key]) ?? 'needs-install';
}

export function shownSetupBrowsers(state) {
  const browsers = state?.browsers ?? {};
  const shown = CHECKLIST_ORDER.filter((key) => browsers[key]?.installed === true);
  return shown.length > 0 ? shown : ['chrome'];
}
