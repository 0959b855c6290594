// The start-up synchronisation, once per page load after the agreement is accepted.
import { appData, page, saveData } from './state.js';
import { commandApi } from './command-api.js';
import { hooks } from './hooks.js';
import { render } from './render.js';
import { startClock, pauseHasEnded, clearPause } from './clock.js';
import { checkForUpdates } from './update-check.js';
import { loadInstalledApps } from './installed-apps.js';
import { onboardingStartupCheck } from '../onboarding/startup-check.js';
import { onboarding } from '../onboarding/state.js';
import { markStartStep } from '../bridge.js';

export async function sweepExpiredAtStartup(now = Date.now()) {
  let changed = false;
  for (const item of [...appData.activeBlocks, ...appData.schedules]) {
    if (pauseHasEnded(item, now)) {
      clearPause(item);
      changed = true;
    }
  }
  const running = appData.activeBlocks.filter((b) => b.endTime > now);
  if (running.length !== appData.activeBlocks.length) {
    appData.activeBlocks = running;
    changed = true;
  }
  const kept = appData.schedules.filter((s) => !hooks.isScheduleExpired(s, now));
  if (kept.length !== appData.schedules.length) {
    appData.schedules = kept;
    changed = true;
  }
  if (!changed) return false;
  await saveData();
  await hooks.updateHostsFile();
  await hooks.syncSchedulesToHelper();
  await hooks.updateBlockedApps();
  return true;
}

async function runStartupSync() {
  await sweepExpiredAtStartup();
  markStartStep('sync:sweep');
  hooks.attachEnforcerListeners();
  hooks.attachPermissionListeners();
  hooks.attachAppBlockingListeners();
  if (await loadInstalledApps('Failed to preload installed apps cache:')) {
    hooks.installedAppsArrived();
    hooks.renderBlocklistCards();
  }
  markStartStep('sync:installed-apps');
  await onboardingStartupCheck();
  markStartStep('sync:onboarding-state');
  // The blocking-now pushes keep the answer as their helper gate.
  const helper = await hooks.refreshHelperStatus();
  markStartStep('sync:helper-status');
  console.info('[startup-sync] helper status:', helper);
  await hooks.syncActiveBlocksToHelper();
  await hooks.syncSchedulesToHelper();
  markStartStep('sync:helper-pushes');
  if (!onboarding.setupOverlayOpen) {
    try {
      await commandApi.enforcerStart();
    } catch (error) {
      console.warn('[startup-sync] enforcer_start failed:', error);
    }
  }
  markStartStep('sync:enforcer-start');
  try {
    await commandApi.webAutomationStart();
  } catch (error) {
    console.warn('[startup-sync] web_automation_start failed:', error);
  }
  markStartStep('sync:web-automation-start');
  render();
  markStartStep('render');
  startClock();
  checkForUpdates().catch((error) => console.warn('[Update] check failed:', error));
  page.startupSyncDone = true;
}

export async function startupSync() {
  if (page.startupSyncDone) return;
  if (page.startupSyncRunning) return page.startupSyncRunning;
  page.startupSyncRunning = runStartupSync().finally(() => {
    page.startupSyncRunning = null;
  });
  return page.startupSyncRunning;
}
