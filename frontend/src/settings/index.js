// The settings screen's own rows, the diagnostics dialog and the uninstall confirmation; install()
// puts them into the shell.
import './settings.css';
import { installHooks } from '../app/hooks.js';
import { refreshGraceLock } from '../enforcement/switch.js';
import { onLanguageApplied } from '../i18n/apply.js';
import { loadBlockingMethods, renderBlockingMethodLabels, wireBlockingMethodToggle } from './blocking-method.js';
import { wireDiagnostics } from './diagnostics.js';
import { refreshManageRows } from './manage.js';
import { renderUninstallLead, wireUninstall } from './uninstall.js';

const settingsHooks = {
  wireUninstall,
  wireBlockingMethodToggle,
  wireDiagnostics,
  loadBlockingMethods,
  refreshBlockDependentSettings: (now) => {
    refreshManageRows(now);
    refreshGraceLock(now);
  },
  refreshSettingsHelperRow: () => refreshManageRows(),
};

export function install() {
  installHooks(settingsHooks);

  onLanguageApplied(() => {
    refreshManageRows();
    renderBlockingMethodLabels();
    renderUninstallLead();
  });
}
