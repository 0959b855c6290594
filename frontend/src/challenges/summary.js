// The second line of the stop and pause dialogs.
import { translate, currentLanguage } from '../i18n/index.js';
import { websiteDisplay } from '../blocks/model.js';
import { appDisplayName } from '../editor/app-names.js';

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
    parts.push(`${apps.length}${apps.length === 1 ? ' app' : ' apps'} (${firstThree(apps.map((app) => appDisplayName(app)))})`);
  }
  const lead = list?.mode === 'allowlist' ? 'Allows' : 'Blocks';
  return `${lead} ${parts.length > 0 ? parts.join(` ${translate('andWord')} `) : translate('nothingWord')}`;
}
