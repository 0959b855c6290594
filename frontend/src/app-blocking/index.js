// Installs the app-blocking warning view and its close-down banner into the shell.
import { installHooks } from '../app/hooks.js';
import { onLanguageApplied } from '../i18n/apply.js';
import { attachAppBlockingListeners, installedAppsArrived, redrawAppWarning } from './view.js';

installHooks({ attachAppBlockingListeners, installedAppsArrived });

onLanguageApplied(redrawAppWarning);
