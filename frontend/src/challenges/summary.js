// The second line of the stop and pause dialogs, and the display names it shows.
import { hooks } from '../app/hooks.js';
import { page } from '../app/state.js';
import { translate, currentLanguage } from '../i18n/index.js';
import { websiteDisplay } from '../blocks/model.js';

const appKey = (name) =>
  String(name ?? '')
    .trim()
    .replace(/\.exe$/i, '')
    .toLowerCase();

// The block-list screens may install their own; this is the same rule over the installed-apps cache.
export function appDisplayName(entry) {
  if (typeof hooks.appDisplayName === 'function') return hooks.appDisplayName(entry);
  const key = appKey(entry);
  if (key === '') return String(entry ?? '');
  const installed = (page.installedApps ?? []).find((app) => appKey(app?.process_name) === key);
  if (installed?.display_name) return installed.display_name;
  return key.charAt(0).toUpperCase() + key.slice(1);
}

const firstThree = (names) => names.slice(0, 3).join(', ') + (names.length > 3 ? ', ...' : '');

export function blocklistSummary(list) {
  const websites = Array.isArray(list?.websites) ? list.websites : [];
  const apps = Array.isArray(list?.apps) ? list.apps : [];
  const parts = [];
  if (websites.length > 0) {
    const danish = currentLanguage() === 'da';
    const word = websites.length === 1 ? (danish ? 'hjemmeside' : 'website') : danish ? 'hjemmesider' : 'websites';
    parts.push(`${websites.length} ${word} (${firstThree(websites.map(websiteDisplay))})`);
  }
  if (apps.length > 0) {
    parts.push(`${apps.length}${apps.length === 1 ? ' app' : ' apps'} (${firstThree(apps.map(appDisplayName))})`);
  }
  const lead = list?.mode === 'allowlist' ? 'Allows' : 'Blocks';
  return `${lead} ${parts.length > 0 ? parts.join(` ${translate('andWord')} `) : translate('nothingWord')}`;
}
