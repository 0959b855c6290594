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

const isNewlyStarted = (b, now) => b.startTime <= now && !startedBlockIds.has(b.id);
const hasEnded = (b, now) => !(b.endTime > now);

// An index loop: a for-of loop makes an iterator object until the engine optimises it.
function any(items, test, now) {
  for (let i = 0; i < items.length; i += 1) if (test(items[i], now)) return true;
  return false;
}

async function announceStartedBlocks(now) {
  for (const b of appData.activeBlocks) if (isNewlyStarted(b, now)) startedBlockIds.add(b.id);
  await hooks.updateHostsFile();
  render();
  return true;
}

// Ends the pauses that are over among the blocks or among the schedules; `sync` pushes that kind.
async function endPauses(items, sync, now) {
  for (const item of items) if (pauseHasEnded(item, now)) clearPause(item);
  await saveData();
  await sync();
  await hooks.updateHostsFile();
  await hooks.updateBlockedApps();
  render();
  return true;
}

async function refreshSchedules() {
  scheduleTicks = 0;
  await hooks.updateHostsFile();
  await hooks.updateBlockedApps();
  return false;
}

async function dropExpiredSchedules(now) {
  const kept = appData.schedules.filter((s) => !hooks.isScheduleExpired(s, now));
  const removed = appData.schedules.filter((s) => !kept.includes(s));
  for (const s of removed) {
    const dated = hooks.scheduleExpiry(s, now) === 'date';
    console.log(dated ? 'Schedule expired (past repeat date):' : 'Non-repeating schedule expired (all segments passed):', s.id);
  }
  console.log('Auto-stopped expired schedule(s):', removed.map((s) => s.id));
  appData.schedules = kept;
  hooks.resetScheduleSegmentCount();
  await saveData();
  await hooks.syncSchedulesToHelper();
  await hooks.updateBlockedApps();
  render();
  return true;
}

async function endBlocks(now) {
  const running = appData.activeBlocks.filter((b) => !hasEnded(b, now));
  for (const b of appData.activeBlocks) if (hasEnded(b, now)) startedBlockIds.delete(b.id);
  appData.activeBlocks = running;
  await saveData();
  render();
  await hooks.updateHostsFile();
  await hooks.updateBlockedApps();
  return true;
}

async function followScheduleState(now) {
  lastScheduleSignature = hooks.scheduleStateSignature(now);
  await hooks.updateHostsFile();
  await hooks.updateBlockedApps();
  render();
  return false;
}

// The tick's steps in order. Each test is a plain function of now that builds nothing: the idle
// tick, every second, runs them all and none fires, so it stays synchronous and makes no closures,
// lists or promises (garbage an idle page would otherwise collect every few seconds). A step's
// work answers whether it changed the data.
const steps = [
  { due: (now) => any(appData.activeBlocks, isNewlyStarted, now), run: announceStartedBlocks },
  {
    due: (now) => any(appData.activeBlocks, pauseHasEnded, now),
    run: (now) => endPauses(appData.activeBlocks, () => hooks.syncActiveBlocksToHelper(), now),
  },
  {
    due: (now) => any(appData.schedules, pauseHasEnded, now),
    run: (now) => endPauses(appData.schedules, () => hooks.syncSchedulesToHelper(), now),
  },
  { due: () => appData.schedules.length > 0 && scheduleTicks >= SCHEDULE_REFRESH_TICKS, run: refreshSchedules },
  { due: (now) => any(appData.schedules, hooks.isScheduleExpired, now), run: dropExpiredSchedules },
  { due: (now) => any(appData.activeBlocks, hasEnded, now), run: endBlocks },
  { due: (now) => hooks.scheduleStateSignature(now) !== lastScheduleSignature, run: followScheduleState },
];

// A promise only when some step has work; an idle tick returns nothing.
export function tick(now = Date.now()) {
  if (appData.schedules.length > 0) scheduleTicks += 1;
  for (let i = 0; i < steps.length; i += 1) if (steps[i].due(now)) return runSteps(now, i);
  finishTick(now);
  return undefined;
}

// From the first step due; each later one is tested when its turn comes, after the work before it.
async function runSteps(now, first) {
  let changed = false;
  for (let i = first; i < steps.length; i += 1) {
    if (steps[i].due(now) && (await steps[i].run(now))) changed = true;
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
