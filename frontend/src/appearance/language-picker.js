// The two language pickers (settings and welcome screen): each shows the current language and
// offers the other.
import { appData, saveData } from '../app/state.js';
import { byId, setText } from '../app/dom.js';
import { hooks } from '../app/hooks.js';
import { currentLanguage, translate, LANGUAGE_NAMES } from '../i18n/index.js';
import { flags } from '../app/images.js';
import { registerEscapeCloser } from '../app/escape.js';
import { closeWhenFocusLeaves, focusOpenerFrom } from '../app/layers.js';

export const PICKER_IDS = ['language-picker', 'welcome-language-picker'];
let applyLanguage = () => {};

const part = (id, name) => byId(`${id}-${name}`);
const otherLanguage = (language) => (language === 'da' ? 'en' : 'da');

export function renderLanguagePickers() {
  const current = currentLanguage();
  const other = otherLanguage(current);
  for (const id of PICKER_IDS) {
    if (!byId(id)) continue;
    part(id, 'trigger-flag')?.setAttribute('src', flags[current]);
    setText(part(id, 'trigger-code'), current.toUpperCase());
    // The name holds the code the button shows, so a voice command can say what it reads.
    part(id, 'trigger')?.setAttribute('aria-label', `${translate('language')}: ${current.toUpperCase()}`);
    part(id, 'trigger')?.setAttribute('title', translate('language'));
    setText(part(id, 'current-label'), translate('languagePickerCurrent'));
    setText(part(id, 'current-name'), LANGUAGE_NAMES[current]);
    part(id, 'current-flag')?.setAttribute('src', flags[current]);
    setText(part(id, 'switch-label'), translate('languagePickerSwitch'));
    setText(part(id, 'switch-name'), LANGUAGE_NAMES[other]);
    part(id, 'switch-flag')?.setAttribute('src', flags[other]);
  }
}

// A menu that closes with the focus inside (Escape, the language chosen) gives it to its button.
export function closeLanguageMenus({ giveFocusBack = true } = {}) {
  let closed = false;
  for (const id of PICKER_IDS) {
    const dropdown = part(id, 'dropdown');
    if (dropdown && !dropdown.classList.contains('hidden')) {
      if (giveFocusBack) focusOpenerFrom(dropdown, part(id, 'trigger'));
      dropdown.classList.add('hidden');
      closed = true;
    }
    part(id, 'trigger')?.setAttribute('aria-expanded', 'false');
  }
  return closed;
}

export async function switchLanguage() {
  appData.settings.language = otherLanguage(currentLanguage());
  applyLanguage();
  const saving = saveData().catch((error) => console.warn('[language] save failed:', error));
  hooks.refreshEnforcementStatus?.(true);
  closeLanguageMenus();
  await saving;
}

export function wireLanguagePickers(apply) {
  applyLanguage = apply;
  for (const id of PICKER_IDS) {
    const trigger = part(id, 'trigger');
    const dropdown = part(id, 'dropdown');
    if (!trigger || !dropdown) continue;
    trigger.addEventListener('click', (event) => {
      event.stopPropagation();
      const open = dropdown.classList.contains('hidden');
      closeLanguageMenus();
      dropdown.classList.toggle('hidden', !open);
      trigger.setAttribute('aria-expanded', String(open));
    });
    dropdown.addEventListener('click', (event) => event.stopPropagation());
    // Tab past the menu closes it, so that it covers nothing that has the focus.
    closeWhenFocusLeaves(byId(id), () => closeLanguageMenus({ giveFocusBack: false }));
    part(id, 'switch-btn')?.addEventListener('click', () => {
      switchLanguage();
    });
  }
  document.addEventListener('click', () => closeLanguageMenus());
  registerEscapeCloser(() => closeLanguageMenus());
  renderLanguagePickers();
}
