// The load-time normalisation of the data file's copy. Pure: answers the copy and whether it
// changed, so the caller knows whether to save.
import { CONFIG } from './config.js';
import { generateId } from './ids.js';

export const CURRENT_EULA_REVISION = 1;
const MOBILE_APP_DESCRIPTION = 'selected (Screen Time)';

// The accepted revision: a whole number above 0 (or a text of one), else 1 for the older
// "eulaAccepted": true, else none.
export function recordedEulaRevision(settings) {
  const revision = settings?.eulaAcceptedRevision;
  if (Number.isInteger(revision) && revision > 0) return revision;
  if (typeof revision === 'string' && /^\s*[+]?\d+\s*$/.test(revision)) {
    const parsed = Number.parseInt(revision, 10);
    if (parsed > 0) return parsed;
  }
  if (settings?.eulaAccepted === true) return 1;
  return null;
}

// The core writes both agreement keys as null when they are unset; a null key is as good as an
// absent one and must not count as a change, or every start would save the file for nothing.
export function normalizeEulaSettings(settings) {
  let changed = false;
  const revision = recordedEulaRevision(settings);
  if (revision === null) {
    if ('eulaAcceptedRevision' in settings) {
      if (settings.eulaAcceptedRevision !== null) changed = true;
      delete settings.eulaAcceptedRevision;
    }
  } else if (settings.eulaAcceptedRevision !== revision) {
    settings.eulaAcceptedRevision = revision;
    changed = true;
  }
  if ('eulaAcceptedAt' in settings) {
    const at = typeof settings.eulaAcceptedAt === 'string' ? Number(settings.eulaAcceptedAt) : settings.eulaAcceptedAt;
    if (typeof at === 'number' && Number.isFinite(at) && at > 0) {
      if (settings.eulaAcceptedAt !== at) {
        settings.eulaAcceptedAt = at;
        changed = true;
      }
    } else {
      if (settings.eulaAcceptedAt !== null) changed = true;
      delete settings.eulaAcceptedAt;
    }
  }
  if ('eulaAccepted' in settings) {
    delete settings.eulaAccepted;
    changed = true;
  }
  return changed;
}

// One schedule per block list: the one with the most segments, the first at equal counts.
function dedupeSchedules(schedules) {
  if (schedules.length <= 1) return { schedules, changed: false };
  const chosen = new Map();
  const order = [];
  for (const schedule of schedules) {
    const key = schedule?.blocklistId;
    const count = Array.isArray(schedule?.segments) ? schedule.segments.length : 0;
    if (!chosen.has(key)) {
      chosen.set(key, { schedule, count });
      order.push(key);
    } else if (count > chosen.get(key).count) {
      chosen.set(key, { schedule, count });
    }
  }
  const kept = order.map((key) => chosen.get(key).schedule);
  return { schedules: kept, changed: kept.length !== schedules.length };
}

export function defaultBlocklist(id = generateId()) {
  return {
    id,
    name: 'Distractions',
    mode: 'blocklist',
    color: '#B8D1DE',
    emoji: '🚫',
    websites: [...CONFIG.defaultWebsites],
    apps: [],
    iosScreenTimeSelection: null,
    overrideDifficulty: { type: 'random-words', count: 50 },
  };
}

export function normalizeAppData(reply, makeId = generateId) {
  let changed = false;
  const data =
    reply && typeof reply === 'object' && Array.isArray(reply.blocklists)
      ? reply
      : { blocklists: [], activeBlocks: [], schedules: [], settings: {} };
  if (!Array.isArray(data.activeBlocks)) data.activeBlocks = [];
  if (!Array.isArray(data.schedules)) data.schedules = [];
  const deduped = dedupeSchedules(data.schedules);
  data.schedules = deduped.schedules;
  changed ||= deduped.changed;
  if (!data.settings || typeof data.settings !== 'object' || Array.isArray(data.settings)) data.settings = {};
  changed = normalizeEulaSettings(data.settings) || changed;
  data.blocklists = data.blocklists.map((list) => ({
    ...list,
    apps: (Array.isArray(list.apps) ? list.apps : []).filter(
      (app) => !(typeof app === 'string' && app.includes(MOBILE_APP_DESCRIPTION)),
    ),
    iosScreenTimeSelection: list.iosScreenTimeSelection ?? null,
  }));
  if (data.blocklists.length === 0) {
    data.blocklists.push(defaultBlocklist(makeId()));
    changed = true;
  }
  return { data, changed };
}
