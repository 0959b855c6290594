// What blocks now, as the page sees it, and the pushes that keep the core informed. Websites take
// effect through the saved data file; applications only through "set_blocked_apps_via_helper".
import { appData } from '../app/state.js';
import { commandApi } from '../app/command-api.js';
import { hooks } from '../app/hooks.js';
import { blockAlive, blockBlocks, blockRuns, isAlwaysOnBlock, findBlocklist } from '../blocks/model.js';

export const helper = {
  ready: false,
  lastStatus: null,
  lastCheckedAt: null,
  lastBlockedWebsites: new Set(),
  // What blocked when the page loaded its data (noteAppsAtLoad), then what was pushed last.
  lastPushedApps: null,
};

const gateOpen = (status) => status?.running === true && status?.version_ok === true;

export function isBlockingNow(t = Date.now()) {
  return (
    appData.activeBlocks.some((b) => blockBlocks(b, t)) ||
    appData.schedules.some((s) => hooks.isScheduleActive(s, t))
  );
}

export function hasLiveBlockOrSchedule(t = Date.now()) {
  return (
    appData.activeBlocks.some((b) => blockAlive(b, t)) ||
    appData.schedules.some((s) => hooks.isScheduleAlive(s, t))
  );
}

// A failed question counts as neither installed nor running.
async function askHelperStatus() {
  try {
    const status = await commandApi.checkHelperStatus();
    return status && typeof status === 'object' ? status : { installed: false, running: false };
  } catch {
    return { installed: false, running: false };
  }
}

export async function refreshHelperStatus() {
  try {
    const status = await askHelperStatus();
    helper.ready = gateOpen(status);
    helper.lastStatus = { ...status, helperReady: helper.ready };
    helper.lastCheckedAt = Date.now();
    return helper.lastStatus;
  } catch (error) {
    console.error('Error checking helper status:', error);
    helper.ready = false;
    helper.lastStatus = { installed: false, running: false, version: null, version_ok: false, helperReady: false, error };
    helper.lastCheckedAt = Date.now();
    return helper.lastStatus;
  }
}

// The blocks that block at t and the schedules active then, as the host's message has them:
// {list, source, endsAt, startedAt}. A window's start has the digits of t, which is all its
// share of the message depends on.
export function blocksAt(t) {
  const blocks = [];
  for (const block of appData.activeBlocks) {
    if (!blockBlocks(block, t)) continue;
    const list = findBlocklist(appData, block.blocklistId);
    if (list) blocks.push({ list, source: 'activeBlock', endsAt: block.endTime, startedAt: block.startTime ?? 0 });
  }
  for (const schedule of appData.schedules) {
    if (!Array.isArray(schedule.segments) || schedule.segments.length === 0) continue;
    if (schedule.isPaused === true && typeof schedule.pauseEndTime === 'number' && schedule.pauseEndTime > t) continue;
    if (!hooks.isScheduleActive(schedule, t)) continue;
    const list = findBlocklist(appData, schedule.blocklistId);
    if (list) blocks.push({ list, source: 'schedule', endsAt: hooks.scheduleWindowEnd(schedule, t) ?? t, startedAt: t });
  }
  return blocks;
}

// The lists of the blocks that block now and of the schedules that are active now.
export const listsBlockingNow = (t) => blocksAt(t).map((block) => block.list);

function unionOf(lists, key) {
  const names = new Set();
  for (const list of lists) for (const name of Array.isArray(list[key]) ? list[key] : []) names.add(name);
  return names;
}

const sortedJson = (names) => JSON.stringify([...names].sort());

export async function updateHostsFile(t = Date.now()) {
  const found = unionOf(listsBlockingNow(t), 'websites');
  const unprotected = [...found].filter((site) => !hooks.isProtectedDomain(site));
  if (sortedJson(unprotected) === sortedJson(helper.lastBlockedWebsites)) return { success: true, unchanged: true };
  helper.lastBlockedWebsites = found;
  await updateBlockedApps(t);
  return { success: true };
}

export function blockedAppsNow(t = Date.now()) {
  return [...unionOf(listsBlockingNow(t), 'apps')].filter((app) => !hooks.isProtectedApp(app)).sort();
}

// Apps blocked by what already ran at launch were warned about before; a block the user starts
// before the first push is newly added all the same.
export function noteAppsAtLoad(t = Date.now()) {
  if (helper.lastPushedApps === null) helper.lastPushedApps = new Set(blockedAppsNow(t));
}

export async function updateBlockedApps(t = Date.now()) {
  const apps = blockedAppsNow(t);
  let ready = helper.ready;
  if (!ready && apps.length > 0) {
    try {
      const status = await commandApi.checkHelperStatus();
      ready = gateOpen(status);
      helper.ready = ready;
    } catch (error) {
      console.warn('[updateBlockedApps] Helper status re-check failed:', error);
      ready = false;
    }
  }
  const newlyAdded = helper.lastPushedApps === null ? [] : apps.filter((app) => !helper.lastPushedApps.has(app));
  helper.lastPushedApps = new Set(apps);
  if (ready) {
    try {
      const reply = await commandApi.setBlockedAppsViaHelper(apps, newlyAdded);
      if (reply?.success) {
        console.log('[updateBlockedApps] Apps set via helper daemon:', apps.length, 'apps,', newlyAdded.length, 'newly added');
      } else {
        console.warn('[updateBlockedApps] Helper failed to set blocked apps:', reply?.error);
      }
    } catch (error) {
      console.warn('[updateBlockedApps] Failed to set blocked apps via helper:', error);
    }
  } else if (apps.length > 0) {
    console.warn('[updateBlockedApps] Helper not available - app blocking requires the helper daemon');
  }
}

export async function syncActiveBlocksToHelper(t = Date.now()) {
  try {
    if (!gateOpen(await askHelperStatus())) return;
    console.log('[syncActiveBlocksToHelper] Total activeBlocks:', appData.activeBlocks.length);
    for (const b of appData.activeBlocks) {
      console.log({
        id: b.id,
        blocklistId: b.blocklistId,
        startTime: b.startTime,
        endTime: b.endTime,
        isPaused: b.isPaused,
        isAlwaysOn: isAlwaysOnBlock(b),
        startOk: b.startTime <= t,
        endOk: b.endTime > t,
        pauseOk: b.isPaused !== true,
      });
    }
    const blocks = appData.activeBlocks
      .filter((b) => blockRuns(b, t))
      .map((b) => ({
        domains: findBlocklist(appData, b.blocklistId)?.websites ?? [],
        endTime: b.endTime,
        blocklistId: b.blocklistId,
        isPaused: b.isPaused === true,
        pauseEndTime: b.pauseEndTime ?? null,
      }));
    console.log('[syncActiveBlocksToHelper] Filtered activeBlocks:', blocks.length);
    console.log('[syncActiveBlocksToHelper] Sending', blocks.length, 'blocks to helper');
    await commandApi.setBlocksViaHelper(blocks);
  } catch (error) {
    console.warn('[syncActiveBlocksToHelper] Error:', error);
  }
}

const repeats = (s) => s.repeatType === 'forever' || (s.repeatType === 'date' && Boolean(s.repeatDate));

function segmentsForHelper(schedule) {
  const segments = Array.isArray(schedule.segments) ? schedule.segments : [];
  if (repeats(schedule)) {
    return segments.map((seg) => ({
      startHour: seg.startHour,
      startMinute: seg.startMinute,
      endHour: seg.endHour,
      endMinute: seg.endMinute,
      days: Array.isArray(seg.days) ? [...seg.days] : [],
    }));
  }
  return hooks.oneOffOccurrences(schedule).map((o) => {
    const start = new Date(o.start);
    const end = new Date(o.end);
    return {
      startHour: start.getHours(),
      startMinute: start.getMinutes(),
      endHour: end.getHours(),
      endMinute: end.getMinutes(),
      days: [],
      activeFromTimestampMs: o.start,
      activeUntilTimestampMs: o.end,
    };
  });
}

export async function syncSchedulesToHelper() {
  try {
    if (!gateOpen(await askHelperStatus())) {
      console.log('[syncSchedulesToHelper] Helper not available, skipping');
      return;
    }
    const schedules = appData.schedules.map((s) => {
      const list = findBlocklist(appData, s.blocklistId);
      return {
        id: s.id,
        domains: list?.websites ?? [],
        apps: list?.apps ?? [],
        isPaused: s.isPaused === true,
        pauseEndTime: s.pauseEndTime ?? null,
        segments: segmentsForHelper(s),
      };
    });
    console.log('[syncSchedulesToHelper] Sending', schedules.length, 'schedules to helper');
    const reply = await commandApi.setSchedulesViaHelper(schedules);
    if (!reply?.success) console.warn('[syncSchedulesToHelper] Failed:', reply?.error);
  } catch (error) {
    console.warn('[syncSchedulesToHelper] Error:', error);
  }
}
