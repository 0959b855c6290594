// Operations that the screens of block lists, blocks, schedules, enforcement and the warning view
// provide to the shell. Beside each key stands the feature whose index.js install() puts it in
// place; main.js runs those before the start sequence. Until then the shipped page calls these
// empty ones, while under the tests a call throws, so a call made too early shows.
const noop = () => {};
const asyncNoop = async () => {};

// The browser tests' page sets the flag before any script runs; Node runs the page's code only in
// its unit tests.
const strict = globalThis.__zorvStrictHooks === true || globalThis.process?.versions?.node !== undefined;

const fallbacks = {
  // Title-bar row and pushes.
  renderTitleBarRow: noop, // blocks
  closeTitleBarMenu: () => false, // blocks
  listNowBlocking: () => [], // blocks
  // What blocks at a time, block by block, as the host sends it.
  blocksAt: () => [], // blocks
  updateHostsFile: asyncNoop, // blocks
  updateBlockedApps: asyncNoop, // blocks
  noteAppsAtLoad: noop, // blocks
  syncActiveBlocksToHelper: asyncNoop, // blocks
  syncSchedulesToHelper: asyncNoop, // blocks
  refreshHelperStatus: asyncNoop, // blocks
  wireTitleBarScroll: noop, // blocks
  // Main screen.
  renderCalendar: noop, // schedules
  renderBlocklistSelect: noop, // blocklists
  autoChooseBlocklist: noop, // blocks
  renderBlocklistCards: noop, // blocklists
  renderStartPanel: noop, // blocks
  refreshStartButton: noop, // blocks
  updateNowEndTimeDisplay: noop, // blocks
  clearBlocklistSelection: () => false, // blocks
  // Schedules: whether a schedule that does not repeat for ever has ended, and the signature of
  // which schedules run now.
  isScheduleExpired: () => false, // schedules
  // Why a schedule has ended: "date" past its last day, "once" when every occurrence passed.
  scheduleExpiry: () => null, // schedules
  scheduleStateSignature: () => '', // schedules
  resetScheduleSegmentCount: noop, // schedules
  // Enforcement notices, setup banner and the warning view.
  attachEnforcerListeners: noop, // enforcement
  attachPermissionListeners: noop, // enforcement
  attachAppBlockingListeners: noop, // app-blocking
  // The warning view redraws its names once the installed-apps list is in.
  installedAppsArrived: noop, // app-blocking
  refreshEnforcementStatus: asyncNoop, // enforcement
  showSetupBanner: noop, // enforcement
  clearSetupBannerDismissal: noop, // enforcement
  renderEnforcementBlock: noop, // enforcement
  // Browser rows of the setup overlay and the Full Disk Access screen.
  renderSetupRows: noop, // enforcement
  forgetSetupRows: noop, // enforcement
  ensureSafariFullDiskAccess: asyncNoop, // enforcement
  refreshEnforcementDescriptions: asyncNoop, // enforcement
  refreshSafariFdaSettingsRow: asyncNoop, // enforcement
  applyBlockingMethodChange: asyncNoop, // enforcement
  // Each Automation state fetch the page applies, browser key -> state.
  automationStatesArrived: noop, // enforcement
  // The onboarding state the setup banner was last drawn from (the uninstall screen's fallback).
  lastBannerState: () => null, // enforcement
  // Feature wiring run by the start sequence.
  wireBlocks: noop, // blocks
  wireSchedules: noop, // schedules
  wireExportImport: noop, // blocklists
  wireStopAll: noop, // blocks
  wireUninstall: noop, // settings
  wireGraceInput: noop, // enforcement
  wireBlockingMethodToggle: noop, // settings
  wireDiagnostics: noop, // settings
  // The settings screen's blocking-method selects, read again at each opening.
  loadBlockingMethods: asyncNoop, // settings
  loadEnforcementSwitch: asyncNoop, // enforcement

  // --- Blocks, blocking-now row and challenges (src/blocks, src/now-row, src/challenges) ---
  // What they ask of the block lists, schedules, calendar and settings screens.
  isProtectedDomain: () => false, // blocklists
  isProtectedApp: () => false, // blocklists
  openBlocklistEditor: noop, // blocklists
  isScheduleActive: () => false, // schedules
  isScheduleAlive: () => false, // schedules
  scheduleWindowEnd: () => null, // schedules
  nextScheduleStart: () => null, // schedules
  oneOffOccurrences: () => [], // schedules
  loadScheduleTab: noop, // schedules
  stashScheduleDraft: noop, // schedules
  refreshScheduleTab: noop, // schedules
  refreshScheduleButton: noop, // schedules
  setScheduleDraftSegments: noop, // schedules
  drawSchedulePreview: noop, // schedules
  renderAlwaysOnRow: noop, // schedules
  layoutCalendarLanes: noop, // schedules
  refreshBlockDependentSettings: noop, // settings
  refreshSettingsHelperRow: noop, // settings
  // What they provide to the others.
  selectBlocklist: noop, // blocks
  deselectBlocklist: noop, // blocks
  // --- end of blocks ---
};

// Logged as well as thrown: a caller that catches the throw still leaves an error in the page.
function notInstalled(name) {
  return () => {
    const error = new Error(`hooks.${name} was called before its feature installed it`);
    console.error(error.message);
    throw error;
  };
}

export const hooks = Object.fromEntries(
  Object.entries(fallbacks).map(([name, fallback]) => [name, strict ? notInstalled(name) : fallback]),
);

const installed = new Set();

export function installHooks(overrides) {
  if (strict) {
    for (const name of Object.keys(overrides)) {
      if (!(name in fallbacks)) throw new Error(`hooks.${name} is not a declared hook`);
      if (installed.has(name)) throw new Error(`hooks.${name} is installed twice`);
      installed.add(name);
    }
  }
  Object.assign(hooks, overrides);
}
