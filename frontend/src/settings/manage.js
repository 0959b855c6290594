// The Manage section's rows: stop-all shows, and uninstalling locks, while something blocks or is
// still to come.
import { byId, setShown } from '../app/dom.js';
import { hasLiveBlockOrSchedule } from '../now-row/pushes.js';

const uninstallButton = () => byId('uninstall-app-btn');

// Answers whether the button is locked.
export function applyUninstallLock(t = Date.now()) {
  const locked = hasLiveBlockOrSchedule(t);
  const button = uninstallButton();
  if (button) {
    button.disabled = locked;
    button.setAttribute('aria-disabled', String(locked));
  }
  setShown(byId('uninstall-disabled-tooltip'), locked);
  return locked;
}

export function refreshManageRows(t = Date.now()) {
  setShown(byId('settings-override-all-row'), hasLiveBlockOrSchedule(t));
  applyUninstallLock(t);
}
