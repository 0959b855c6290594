// The screen for a data file the core cannot read. The start sequence stops behind it, so nothing
// is saved over the file; "Try again" runs the sequence from its start.
import { byId, hide, show, setShown, setText } from './dom.js';
import { commandApi } from './command-api.js';
import { onAction } from './guard.js';
import { translate } from '../i18n/index.js';

const screen = () => byId('load-error-screen');
let retry = null;

// The diagnostics report names the file even when it does not parse.
async function dataFilePath() {
  try {
    const path = (await commandApi.getSystemDiagnostics())?.app_data?.path;
    return typeof path === 'string' && path !== '' ? path : null;
  } catch (error) {
    console.warn('[startup] the data file path could not be read:', error);
    return null;
  }
}

export async function showLoadError(error, startAgain) {
  console.warn('[startup] load_data failed:', error);
  retry = startAgain;
  const button = byId('load-error-retry');
  if (button && !button.dataset.wired) {
    button.dataset.wired = '1';
    onAction(button, () => retry?.(), 'startup');
  }
  setText(byId('load-error-title'), translate('loadErrorTitle'));
  setText(byId('load-error-body'), translate('loadErrorBody'));
  setText(byId('load-error-message'), String(error?.message ?? error));
  setText(byId('load-error-path-label'), translate('loadErrorPathLabel'));
  setText(button, translate('loadErrorRetry'));
  const path = await dataFilePath();
  setText(byId('load-error-path'), path ?? '');
  setShown(byId('load-error-path-row'), path !== null);
  show(screen());
  button?.focus();
}

export const hideLoadError = () => hide(screen());
