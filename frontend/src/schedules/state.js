// Page memory of the Schedule tab and the drafts it keeps in "settings".
import { appData } from '../app/state.js';
import { copySegment } from './rules.js';

export const tab = {
  draftSegments: [],
  // How many leading draft segments are the running schedule's own (shown locked).
  lockedSegmentCount: 0,
  draftRepeatType: 'forever',
  draftRepeatUntil: null,
};

export const SEGMENTS_KEY = 'pendingScheduleSegments';
export const OPTIONS_KEY = 'pendingScheduleRepeatOptions';

// The list's schedule: the first one that names it.
export const scheduleOf = (blocklistId) => appData.schedules.find((s) => s.blocklistId === blocklistId) ?? null;
export const segmentCountOf = (schedule) => (Array.isArray(schedule?.segments) ? schedule.segments.length : 0);

export function draftMap(key, create = false) {
  const settings = appData.settings;
  const map = settings?.[key];
  if (map && typeof map === 'object' && !Array.isArray(map)) return map;
  if (!create || !settings) return null;
  settings[key] = {};
  return settings[key];
}

export const storedSegments = (id) => {
  const entry = draftMap(SEGMENTS_KEY)?.[id];
  return Array.isArray(entry) ? entry : [];
};

export const copies = (segments) => segments.map(copySegment);

// Answers whether anything was removed (the caller then saves).
export function clearScheduleDrafts(id) {
  let changed = false;
  for (const key of [SEGMENTS_KEY, OPTIONS_KEY]) {
    const map = draftMap(key);
    if (map && id in map) {
      delete map[id];
      changed = true;
    }
  }
  return changed;
}

// What a failed save must put back: the list's two draft entries and the tab's memory.
export function takeDraftSnapshot(id) {
  const entry = (key) => {
    const map = draftMap(key);
    return map && id in map ? { value: map[id] } : null;
  };
  return {
    segments: entry(SEGMENTS_KEY),
    options: entry(OPTIONS_KEY),
    tab: { ...tab, draftSegments: copies(tab.draftSegments) },
  };
}

export function restoreDraftSnapshot(id, snapshot) {
  for (const [key, entry] of [
    [SEGMENTS_KEY, snapshot.segments],
    [OPTIONS_KEY, snapshot.options],
  ]) {
    if (entry) draftMap(key, true)[id] = entry.value;
    else if (draftMap(key)) delete draftMap(key)[id];
  }
  Object.assign(tab, snapshot.tab);
}
