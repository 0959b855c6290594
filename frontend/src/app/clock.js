// The one-second clock: ends pauses, blocks and schedules on time and keeps the screen current.
import { appData, saveData } from './state.js';
import { hooks } from './hooks.js';
import { render } from './render.js';

const TICK_MS = 1000;
const SCHEDULE_REFRESH_TICKS = 30;
const REDRAW_TICKS = 60;

export const startedBlockIds = new Set();
let interval = null;
let scheduleTicks = 0;
let redrawTicks = 0;
let lastScheduleSignature = '';

export const pauseHasEnded = (item, now) =>
  item?.isPaused === true && item.pauseEndTime !== undefined && item.pauseEndTime !== null && item.pauseEndTime <= now;

export function clearPause(item) {
  delete item.isPaused;
  delete item.pauseEndTime;
}

// Each step's test, as a plain function of (item, now): the idle tick, every second, runs them
// all and none fires, so it stays synchronous and builds no closures, lists or promises (garbage
// an idle page would otherwise collect every few seconds).
const isNewlyStarted = (b, now) => b.startTime <= now && !startedBlockIds.has(b.id);
const hasEnded = (b, now) => !(b.endTime > now);

// An index loop: a for-of loop makes an iterator object until the engine optimises it.
function any(items, test, now) {
  for (let i = 0; i < items.length; i += 1) if (test(items[i], now)) return true;
  return false;
}

function stepDue(now) {
  const blocks = appData.activeBlocks;
  const { schedules } = appData;
  return (
    any(blocks, isNewlyStarted, now) ||
    any(blocks, pauseHasEnded, now) ||
    any(schedules, pauseHasEnded, now) ||
    (schedules.length > 0 && scheduleTicks + 1 >= SCHEDULE_REFRESH_TICKS) ||
    any(schedules, hooks.isScheduleExpired, now) ||
    any(blocks, hasEnded, now) ||
    hooks.scheduleStateSignature(now) !== lastScheduleSignature
  );
}

// A promise only when some step has work; an idle tick returns nothing.
export function tick(now = Date.now()) {
  if (stepDue(now)) return runSteps(now);
  if (appData.schedules.length > 0) scheduleTicks += 1;
  finishTick(now);
  return undefined;
}

async function runSteps(now) {
  let changed = false;
  const blocks = appData.activeBlocks;
  const startedNow = (b) => isNewlyStarted(b, now);
  if (blocks.some(startedNow)) {
    for (const b of blocks.filter(startedNow)) startedBlockIds.add(b.id);
    changed = true;
    await hooks.updateHostsFile();
    render();
  }

  const outOfPause = (item) => pauseHasEnded(item, now);
  if (blocks.some(outOfPause)) {
    blocks.filter(outOfPause).forEach(clearPause);
    changed = true;
    await saveData();
    await hooks.syncActiveBlocksToHelper();
    await hooks.updateHostsFile();
    await hooks.updateBlockedApps();
    render();
  }

  if (appData.schedules.some(outOfPause)) {
    appData.schedules.filter(outOfPause).forEach(clearPause);
    changed = true;
    await saveData();
    await hooks.syncSchedulesToHelper();
    await hooks.updateHostsFile();
    await hooks.updateBlockedApps();
    render();
  }

  if (appData.schedules.length > 0) {
    scheduleTicks += 1;
    if (scheduleTicks >= SCHEDULE_REFRESH_TICKS) {
      scheduleTicks = 0;
      await hooks.updateHostsFile();
      await hooks.updateBlockedApps();
    }
    if (any(appData.schedules, hooks.isScheduleExpired, now)) {
      const kept = appData.schedules.filter((s) => !hooks.isScheduleExpired(s, now));
      const removed = appData.schedules.filter((s) => !kept.includes(s));
      for (const s of removed) {
        const dated = hooks.scheduleExpiry(s, now) === 'date';
        console.log(dated ? 'Schedule expired (past repeat date):' : 'Non-repeating schedule expired (all segments passed):', s.id);
      }
      console.log('Auto-stopped expired schedule(s):', removed.map((s) => s.id));
      appData.schedules = kept;
      changed = true;
      hooks.resetScheduleSegmentCount();
      await saveData();
      await hooks.syncSchedulesToHelper();
      await hooks.updateBlockedApps();
      render();
    }
  }

  if (any(appData.activeBlocks, hasEnded, now)) {
    const running = appData.activeBlocks.filter((b) => !hasEnded(b, now));
    for (const b of appData.activeBlocks) if (hasEnded(b, now)) startedBlockIds.delete(b.id);
    appData.activeBlocks = running;
    changed = true;
    await saveData();
    render();
    await hooks.updateHostsFile();
    await hooks.updateBlockedApps();
  }

  const signature = hooks.scheduleStateSignature(now);
  if (signature !== lastScheduleSignature) {
    lastScheduleSignature = signature;
    await hooks.updateHostsFile();
    await hooks.updateBlockedApps();
    render();
  }

  if (changed) hooks.refreshStartButton();
  finishTick(now);
}

function finishTick(now) {
  redrawTicks += 1;
  if (redrawTicks >= REDRAW_TICKS) {
    redrawTicks = 0;
    render();
  }
  if (hooks.listNowBlocking(now).length === 0) hooks.renderTitleBarRow();
  hooks.updateNowEndTimeDisplay(now);
}

// A failed save ends this tick only; the next one runs as usual.
const failed = (error) => console.warn('[clock] tick failed:', error);

function runTick() {
  try {
    tick()?.catch(failed);
  } catch (error) {
    failed(error);
  }
}

export function startClock(now = Date.now()) {
  startedBlockIds.clear();
  for (const b of appData.activeBlocks) if (b.startTime <= now) startedBlockIds.add(b.id);
  hooks.updateBlockedApps().catch((error) => console.warn('[clock] updateBlockedApps failed:', error));
  lastScheduleSignature = hooks.scheduleStateSignature(now);
  if (interval !== null) clearInterval(interval);
  interval = setInterval(runTick, TICK_MS);
}

export function kickClockNow() {
  render();
  if (interval === null) return;
  clearInterval(interval);
  interval = setInterval(runTick, TICK_MS);
}

export const clockRunning = () => interval !== null;
