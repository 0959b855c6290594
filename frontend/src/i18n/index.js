// The dictionary's lookup: the current language, then English, then the key itself.
import { en } from './en.js';
import { da } from './da.js';

export const DICTIONARY = { en, da };
export const LANGUAGE_NAMES = { en: 'English', da: 'Dansk' };

// Keys that hold markup although their names do not end in "Html".
const MARKUP_KEYS = new Set([
  'migrationExtSubMac',
  'migrationExtSubMacFirefox',
  'migrationExtStep1Mac',
  'migrationExtStep2MacFirefox',
  'migrationSetupAllReadyOne',
  'migrationSetupAllReadyMany',
  'migrationEnforcementDescMacAutomation',
  'migrationEnforcementDescMacFirefox',
]);

export const isMarkupKey = (key) => key.endsWith('Html') || MARKUP_KEYS.has(key);

// Where the page learns its settings and the web view's language; replaced in tests.
let settingsSource = () => ({});
let systemLanguageSource = () => (typeof navigator === 'undefined' ? '' : navigator.language);

export function bindLanguageSources({ settings, systemLanguage }) {
  if (settings) settingsSource = settings;
  if (systemLanguage) systemLanguageSource = systemLanguage;
}

export function currentLanguage() {
  const chosen = settingsSource()?.language;
  if (chosen === 'da' || chosen === 'en') return chosen;
  let system = '';
  try {
    system = String(systemLanguageSource() ?? '').toLowerCase();
  } catch {
    system = '';
  }
  return system.startsWith('da') ? 'da' : 'en';
}

const present = (value) =>
  value !== undefined && value !== null && value !== '' && !(Array.isArray(value) && value.length === 0);

export function translate(key) {
  const own = DICTIONARY[currentLanguage()]?.[key];
  if (present(own)) return own;
  const english = en[key];
  if (present(english)) return english;
  return key;
}

// Values are inserted as given; a name without a value keeps its placeholder.
export function fillPlaceholders(text, values = {}) {
  return String(text).replace(/\{(\w+)\}/g, (whole, name) =>
    Object.prototype.hasOwnProperty.call(values, name) && values[name] !== undefined ? String(values[name]) : whole,
  );
}

export function translateFormat(key, values = {}) {
  return fillPlaceholders(translate(key), values);
}

export function joinList(items) {
  const list = [...(items ?? [])].map(String);
  if (list.length === 0) return '';
  if (list.length === 1) return list[0];
  const and = translate('andWord');
  if (list.length === 2) return `${list[0]} ${and} ${list[1]}`;
  const head = list.slice(0, -1).join(', ');
  const last = list[list.length - 1];
  return currentLanguage() === 'da' ? `${head} ${and} ${last}` : `${head}, ${and} ${last}`;
}
