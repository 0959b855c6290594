// Light, dark or the system's appearance.
import { appData, saveData } from '../app/state.js';
import { byId } from '../app/dom.js';

const darkQuery = () => window.matchMedia?.('(prefers-color-scheme: dark)');

export const themeMode = () => {
  const mode = appData.settings.themeMode;
  return mode === 'dark' || mode === 'light' ? mode : 'system';
};

export function applyTheme() {
  const mode = themeMode();
  const dark = mode === 'dark' || (mode === 'system' && Boolean(darkQuery()?.matches));
  document.body.classList.toggle('dark-mode', dark);
}

export function syncThemeSelect() {
  const select = byId('theme-select');
  if (select) select.value = themeMode();
}

export async function setThemeMode(mode) {
  const settings = appData.settings;
  settings.themeMode = mode;
  if (mode === 'dark') settings.darkMode = true;
  else if (mode === 'light') settings.darkMode = false;
  else delete settings.darkMode;
  applyTheme();
  try {
    await saveData();
  } catch (error) {
    console.warn('[theme] save failed:', error);
  }
}

export function wireTheme() {
  applyTheme();
  syncThemeSelect();
  byId('theme-select')?.addEventListener('change', (event) => setThemeMode(event.target.value));
  darkQuery()?.addEventListener?.('change', () => {
    if (themeMode() === 'system') applyTheme();
  });
}
