// The app-blocking warning view and its close-down banner; install() puts them into the shell.
import { installHooks } from '../app/hooks.js';
import { onLanguageApplied } from '../i18n/apply.js';
import { attachAppBlockingListeners, installedAppsArrived, redrawAppWarning } from './view.js';

export function install() {
  installHooks({ attachAppBlockingListeners, installedAppsArrived });
  onLanguageApplied(redrawAppWarning);
}
