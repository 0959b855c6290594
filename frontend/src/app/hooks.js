// Operations that the screens of block lists, blocks, schedules, enforcement and the warning view
// provide to the shell. Until a screen installs its own, the shell calls these empty ones.
const noop = () => {};
const asyncNoop = async () => {};

export const hooks = {
  // Title-bar row and pushes.
  renderTitleBarRow: noop,
  closeTitleBarMenu: () => false,
  listNowBlocking: () => [],
  updateHostsFile: asyncNoop,
  updateBlockedApps: asyncNoop,
  noteAppsAtLoad: noop,
  syncActiveBlocksToHelper: asyncNoop,
  syncSchedulesToHelper: asyncNoop,
  refreshHelperStatus: asyncNoop,
  wireTitleBarScroll: noop,
  // Main screen.
  renderCalendar: noop,
  renderBlocklistSelect: noop,
  autoChooseBlocklist: noop,
  renderBlocklistCards: noop,
  renderStartPanel: noop,
  refreshStartButton: noop,
  updateNowEndTimeDisplay: noop,
  clearBlocklistSelection: () => false,
  // Schedules: whether a schedule that does not repeat for ever has ended, and the signature of
  // which schedules run now.
  isScheduleExpired: () => false,
  // Why a schedule has ended: "date" past its last day, "once" when every occurrence passed.
  scheduleExpiry: () => null,
  scheduleStateSignature: () => '',
  resetScheduleSegmentCount: noop,
  // Enforcement notices, setup banner and the warning view.
  attachEnforcerListeners: noop,
  attachPermissionListeners: noop,
  attachAppBlockingListeners: noop,
  // The warning view redraws its names once the installed-apps list is in.
  installedAppsArrived: noop,
  refreshEnforcementStatus: asyncNoop,
  showSetupBanner: noop,
  clearSetupBannerDismissal: noop,
  renderEnforcementBlock: noop,
  // Browser rows of the setup overlay and the Full Disk Access screen.
  renderSetupRows: noop,
  forgetSetupRows: noop,
  ensureSafariFullDiskAccess: asyncNoop,
  refreshEnforcementDescriptions: asyncNoop,
  refreshSafariFdaSettingsRow: asyncNoop,
  applyBlockingMethodChange: asyncNoop,
  // Each Automation state fetch the page applies, browser key -> state.
  automationStatesArrived: noop,
  // The onboarding state the setup banner was last drawn from (the uninstall screen's fallback).
  lastBannerState: () => null,
  // Feature wiring run by the start sequence.
  wireBlocks: noop,
  wireSchedules: noop,
  wireExportImport: noop,
  wireStopAll: noop,
  wireUninstall: noop,
  wireGraceInput: noop,
  wireBlockingMethodToggle: noop,
  wireDiagnostics: noop,
  // The settings screen's blocking-method selects, read again at each opening.
  loadBlockingMethods: asyncNoop,
  loadEnforcementSwitch: asyncNoop,

  // --- Blocks, blocking-now row and challenges (src/blocks, src/now-row, src/challenges) ---
  // What they ask of the block lists, schedules, calendar and settings screens.
  isProtectedDomain: () => false,
  isProtectedApp: () => false,
  openBlocklistEditor: noop,
  isScheduleActive: () => false,
  isScheduleAlive: () => false,
  scheduleWindowEnd: () => null,
  nextScheduleStart: () => null,
  oneOffOccurrences: () => [],
  loadScheduleTab: noop,
  stashScheduleDraft: noop,
  refreshScheduleTab: noop,
  refreshScheduleButton: noop,
  setScheduleDraftSegments: noop,
  drawSchedulePreview: noop,
  renderAlwaysOnRow: noop,
  layoutCalendarLanes: noop,
  refreshBlockDependentSettings: noop,
  refreshSettingsHelperRow: noop,
  // What they provide to the others.
  selectBlocklist: noop,
  deselectBlocklist: noop,
  // --- end of blocks ---
};

export function installHooks(overrides) {
  Object.assign(hooks, overrides);
}
