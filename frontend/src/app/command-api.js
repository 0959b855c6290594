// One method per command or event the page uses, named after it in lower camel case. Every call
// goes through the bridge; nothing here knows the transport.
import { invoke, listen } from '../bridge.js';
import { CONFIG } from './config.js';

const call = (cmd) => () => invoke(cmd);

function on(name) {
  return (handler) => {
    try {
      return listen(name, (event) => handler(event.payload, event));
    } catch (error) {
      console.warn(`[events] could not listen to ${name}:`, error);
      return () => {};
    }
  };
}

export const commandApi = {
  loadData: call('load_data'),
  saveData: (data) => invoke('save_data', { data }),
  getAppVersion: call('get_app_version'),
  checkHelperStatus: call('check_helper_status'),
  setBlocksViaHelper: (blocks) => invoke('set_blocks_via_helper', { blocks }),
  setSchedulesViaHelper: (schedules) => invoke('set_schedules_via_helper', { schedules }),
  setBlockedAppsViaHelper: (apps, newlyAdded) => invoke('set_blocked_apps_via_helper', { apps, newlyAdded }),
  startBlockViaHelper: (domains, endTime, blocklistId) =>
    invoke('start_block_via_helper', { domains, endTime, blocklistId }),
  clearBlockViaHelper: (blocklistId) =>
    invoke('clear_block_via_helper', blocklistId === undefined ? {} : { blocklistId }),
  cleanHostsFile: call('clean_hosts_file'),
  listInstalledApps: call('list_installed_apps'),
  openAppPicker: call('open_app_picker'),
  enforcerStart: call('enforcer_start'),
  webAutomationStart: call('web_automation_start'),
  webAutomationPermissionStatus: (launchProbe = false) =>
    invoke('web_automation_permission_status', { launchProbe: Boolean(launchProbe) }),
  requestAutomationPermission: (browser) => invoke('request_automation_permission', { browser }),
  openAutomationSettings: call('open_automation_settings'),
  getBlockingMethods: call('get_blocking_methods'),
  setBlockingMethod: (browser, method) => invoke('set_blocking_method', { browser, method }),
  getEnforcementEnabled: call('get_enforcement_enabled'),
  setEnforcementEnabled: (enabled) => invoke('set_enforcement_enabled', { enabled }),
  getExtensionGraceSeconds: call('get_extension_grace_seconds'),
  setExtensionGraceSeconds: (seconds) => invoke('set_extension_grace_seconds', { seconds }),
  letsGoAcknowledge: call('lets_go_acknowledge'),
  migrationPending: call('migration_pending'),
  migrationWasPendingAtLaunch: call('migration_was_pending_at_launch'),
  runUpgradeMigration: call('run_upgrade_migration'),
  onboardingState: call('onboarding_state'),
  activateApp: call('activate_app'),
  isFirefoxInstalled: call('is_firefox_installed'),
  ensureFirefoxNativeHost: call('ensure_firefox_native_host'),
  openUrlInBrowser: (browser, url) => invoke('open_url_in_browser', { browser, url }),
  openBrowserExtensionSettings: (browser) => invoke('open_browser_extension_settings', { browser }),
  openSafariExtensionSettings: call('open_safari_extension_settings'),
  checkSafariFdaAccess: call('check_safari_fda_access'),
  syncSafariFdaAccess: call('sync_safari_fda_access'),
  completeSafariFdaOnboarding: call('complete_safari_fda_onboarding'),
  openSafariFdaSettings: call('open_safari_fda_settings'),
  scanBrowserProfiles: call('scan_browser_profiles'),
  getSystemDiagnostics: call('get_system_diagnostics'),
  uninstallSelfMacos: (deleteUserData = false) =>
    invoke('uninstall_self_macos', { deleteUserData: Boolean(deleteUserData) }),

  // The shell's own plugin commands.
  openUrl: (url) => invoke('plugin:opener|open_url', { url }),
  setWebviewZoom: (value) => invoke('plugin:webview|set_webview_zoom', { label: CONFIG.webviewLabel, value }),
  message: (message, options = {}) => invoke('plugin:dialog|message', { message, ...options }),
  ask: (message, options = {}) => invoke('plugin:dialog|ask', { message, ...options }),
  openFileDialog: (options = {}) => invoke('plugin:dialog|open', { options }),
  saveFileDialog: (options = {}) => invoke('plugin:dialog|save', { options }),
  readTextFile: (path) => invoke('plugin:fs|read_text_file', { path }),
  writeTextFile: (path, contents) => invoke('plugin:fs|write_text_file', { path, contents }),
  startDragging: () => invoke('plugin:window|start_dragging', { label: CONFIG.webviewLabel }),

  // Events from the core.
  onMenuZoomIn: on('menu-zoom-in'),
  onMenuZoomOut: on('menu-zoom-out'),
  onMenuHelpReportIssue: on('menu-help-report-issue'),
  onMenuHelpContactUs: on('menu-help-contact-us'),
  onMenuHelpWhoWeAre: on('menu-help-who-we-are'),
  onEnforcerGraceUpdate: on('enforcer://grace-update'),
  onEnforcerGraceResolved: on('enforcer://grace-resolved'),
  onEnforcerBrowserClosed: on('enforcer://browser-closed'),
  onWebAutomationPermissionNeeded: on('web-automation://permission-needed'),
  onWebAutomationPermissionResolved: on('web-automation://permission-resolved'),
  onAppBlockingWarningShow: on('app-blocking://warning-show'),
  onAppBlockingWarningHide: on('app-blocking://warning-hide'),
  onWindowFocusChanged: on('window://focus-changed'),
};
