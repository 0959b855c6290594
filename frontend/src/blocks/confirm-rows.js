// Rows that the start confirmations of blocks and schedules share: the list's websites and apps,
// and the unit of a character count.
import { byId, hide, setShown } from '../app/dom.js';
import { currentLanguage } from '../i18n/index.js';
import { websiteDisplay } from './model.js';
import { appDisplayName } from '../editor/app-names.js';

function fillNames(rowId, valueId, showAllId, names) {
  setShown(byId(rowId), names.length > 0);
  const value = byId(valueId);
  const showAll = byId(showAllId);
  value.textContent = names.length <= 3 ? names.join(', ') : `${names.slice(0, 3).join(', ')}, ...`;
  setShown(showAll, names.length > 3);
  showAll.onclick = () => {
    value.textContent = names.join(', ');
    hide(showAll);
  };
}

// The rows "{prefix}-websites-row" and "{prefix}-apps-row" with their values and "show all".
export function fillListRows(prefix, list, websiteNames = (sites) => sites.map(websiteDisplay)) {
  const websites = Array.isArray(list.websites) ? list.websites : [];
  const apps = Array.isArray(list.apps) ? list.apps : [];
  fillNames(`${prefix}-websites-row`, `${prefix}-websites`, `${prefix}-websites-show-all`, websiteNames(websites));
  fillNames(`${prefix}-apps-row`, `${prefix}-apps`, `${prefix}-apps-show-all`, apps.map((app) => appDisplayName(app)));
}

export const charUnit = (count) => (currentLanguage() === 'da' ? 'tegn' : count === 1 ? 'character' : 'characters');
