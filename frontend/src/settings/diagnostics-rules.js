// Which browsers the diagnostics tables list, and what their cells say, from the report and the
// page's map of blocking methods.
import { blockingMethodOf } from '../setup/browsers.js';

export const AUTOMATION_TABLE_ORDER = ['safari', 'chrome', 'brave', 'edge'];
export const EXTENSION_TABLE_ORDER = ['firefox', 'safari', 'chrome', 'edge', 'brave'];

const installed = (report, key) => report?.browsers?.[key]?.installed === true;

// Safari is listed whatever its method; the others only while they use Automation.
export function automationTableRows(report, settings) {
  return AUTOMATION_TABLE_ORDER.filter(
    (key) => installed(report, key) && (key === 'safari' || blockingMethodOf(key, settings) === 'automation'),
  );
}

export function extensionTableRows(report, settings) {
  return EXTENSION_TABLE_ORDER.filter((key) => installed(report, key) && blockingMethodOf(key, settings) === 'extension');
}

// "granted", "denied" or "unknown", by the entry whose label names the browser.
export function automationStateOf(report, key) {
  const entries = Array.isArray(report?.automation?.browsers) ? report.automation.browsers : [];
  const entry = entries.find((e) => typeof e?.label === 'string' && e.label.toLowerCase() === key);
  return entry?.state === 'granted' || entry?.state === 'denied' ? entry.state : 'unknown';
}

// Every Safari profile; for the others the default profile, else the first.
export function consideredProfiles(report, key) {
  const profiles = Array.isArray(report?.browsers?.[key]?.profiles) ? report.browsers[key].profiles : [];
  if (key === 'safari') return profiles;
  const chosen = profiles.find((p) => p?.isDefault === true) ?? profiles[0];
  return chosen ? [chosen] : [];
}

// "yes" when every profile says true, "no" without profiles or when any says false, else
// "unknown" (values missing or null).
export function summariseCell(profiles, field) {
  if (!Array.isArray(profiles) || profiles.length === 0) return 'no';
  const values = profiles.map((p) => p?.[field]);
  if (values.every((v) => v === true)) return 'yes';
  if (values.some((v) => v === false)) return 'no';
  return 'unknown';
}

export const EXTENSION_FIELDS = ['installed', 'enabled', 'privateBrowsing'];

export function extensionTableCells(report, key) {
  const profiles = consideredProfiles(report, key);
  return EXTENSION_FIELDS.map((field) => summariseCell(profiles, field));
}

