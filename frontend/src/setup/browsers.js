// The browser table and each browser's setup status, as the setup overlay frame needs them.
import { appData } from '../app/state.js';
import { commandApi } from '../app/command-api.js';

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
};

export async function refreshAutomationStates(force = false, launchProbe = false, now = Date.now) {
  if (!force && automation.fetched && now() - automation.fetchedAt < AUTOMATION_STATES_TTL_MS) return automation.states;
  const startedAt = now();
  try {
    const reply = await commandApi.webAutomationPermissionStatus(launchProbe);
    const states = {};
    for (const entry of Array.isArray(reply) ? reply : []) {
      const key = browserKeyOf(entry?.label || entry?.browser);
      if (key) states[key] = entry.state;
    }
    automation.states = states;
    automation.fetched = true;
    automation.fetchedAt = startedAt;
  } catch (error) {
    console.warn('[automation] permission status fetch failed:', error);
  }
  return automation.states;
}

const profileOf = (entry) => {
  const profiles = Array.isArray(entry?.profiles) ? entry.profiles : [];
  return profiles.find((p) => p?.isDefault === true) ?? profiles[0] ?? null;
};

function extensionStatus(key, entry) {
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
