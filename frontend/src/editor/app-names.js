// Display names of application entries: the installed application's own name when its process
// name matches, else the entry in a tidy form.
import { page } from '../app/state.js';

// The form two names are compared in: "Slack", " slack " and "SLACK.exe" are one application.
export const appNameKey = (name) =>
  String(name ?? '')
    .trim()
    .replace(/\.exe$/i, '')
    .toLowerCase();

export function appDisplayName(entry, installed = page.installedApps) {
  const key = appNameKey(entry);
  if (key === '') return String(entry ?? '');
  const match = (installed ?? []).find((app) => appNameKey(app?.process_name) === key);
  if (match?.display_name) return match.display_name;
  return key.charAt(0).toUpperCase() + key.slice(1);
}
