// Per-list values the card keeps in "settings" ("alwaysOnMode", "instantBlockDuration",
// "preferredStartMode"): objects keyed by block-list id, created on first use.
import { appData, saveData } from '../app/state.js';

export function listSetting(key, id) {
  const map = appData.settings?.[key];
  return map && typeof map === 'object' ? map[id] : undefined;
}

// Answers whether the value changed (the caller then saves).
export function setListSetting(key, id, value) {
  const settings = appData.settings;
  if (!settings || listSetting(key, id) === value) return false;
  if (!settings[key] || typeof settings[key] !== 'object' || Array.isArray(settings[key])) settings[key] = {};
  settings[key][id] = value;
  return true;
}

// Saves that follow a control's change. The changes of one turn (a selection writes up to three
// values) go out in one save; a failure is logged and the next save writes them.
let queued = false;
export function saveInBackground(tag) {
  if (queued) return;
  queued = true;
  queueMicrotask(() => {
    queued = false;
    saveData().catch((error) => console.warn(`[${tag}] save failed:`, error));
  });
}
