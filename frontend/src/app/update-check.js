// The update check: the running version against the version file on the maker's static host.
import { commandApi } from './command-api.js';
import { CONFIG } from './config.js';
import { byId, setText, show, hide } from './dom.js';
import { translate } from '../i18n/index.js';

// Parts compare as numbers from the left; a missing part is 0 and a part that is no number equals
// anything.
export function isNewerVersion(latest, current) {
  const a = String(latest).split('.');
  const b = String(current).split('.');
  for (let i = 0; i < Math.max(a.length, b.length); i++) {
    const x = i < a.length ? Number(a[i]) : 0;
    const y = i < b.length ? Number(b[i]) : 0;
    if (a[i] === '' || b[i] === '' || Number.isNaN(x) || Number.isNaN(y)) continue;
    if (x !== y) return x > y;
  }
  return false;
}

let lastKnownVersion = null;

// Texts of the rows after a language switch; the version numbers stay.
export function rewriteVersionRows() {
  const currentRow = byId('current-app-version');
  if (currentRow?.dataset.version !== undefined) {
    setText(currentRow, `${translate('yourVersionPrefix')} ${currentRow.dataset.version}`);
  }
  const latestRow = byId('latest-app-version');
  if (latestRow?.dataset.version) setText(latestRow, `${translate('latestVersionPrefix')} ${latestRow.dataset.version}`);
  renderUpdateBannerTexts();
}

function setVersionRow(id, prefixKey, version) {
  const row = byId(id);
  if (!row) return;
  row.dataset.version = version;
  setText(row, `${translate(prefixKey)} ${version}`);
}

function renderUpdateBannerTexts() {
  setText(byId('update-banner-prefix'), translate('updateBannerPrefix'));
  setText(byId('update-banner-suffix'), translate('updateBannerSuffix'));
  setText(byId('update-banner-link'), translate('updateBannerCta'));
}

let bannerDismissed = false;

export function wireUpdateBanner() {
  const link = byId('update-banner-link');
  if (link) link.href = CONFIG.downloadUrl;
  byId('update-banner-dismiss')?.addEventListener('click', () => {
    bannerDismissed = true;
    hide(byId('update-banner'));
  });
}

// fromSettings: the settings screen opened, so the version rows are filled as well.
export async function checkForUpdates({ fromSettings = false } = {}) {
  let current;
  try {
    current = await commandApi.getAppVersion();
  } catch (error) {
    console.warn('[Version] get_app_version failed:', error);
    if (fromSettings) setVersionRow('current-app-version', 'yourVersionPrefix', 'Unknown');
    return;
  }
  if (!current) {
    if (fromSettings) setVersionRow('current-app-version', 'yourVersionPrefix', 'Unknown');
    return;
  }
  lastKnownVersion = current;
  if (fromSettings) setVersionRow('current-app-version', 'yourVersionPrefix', current);
  let latest;
  try {
    const response = await fetch(`${CONFIG.updateHost}${CONFIG.versionFilePath}?t=${Date.now()}`, {
      cache: 'no-store',
    });
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    const body = await response.json();
    latest = body?.macos;
    if (typeof latest !== 'string' || latest === '') throw new Error('no macos version in the version file');
  } catch (error) {
    console.warn('[Update] version check failed:', error);
    return;
  }
  if (!isNewerVersion(latest, current)) return;
  if (!bannerDismissed) {
    renderUpdateBannerTexts();
    setText(byId('update-banner-version'), latest);
    show(byId('update-banner'));
  }
  if (fromSettings) {
    setVersionRow('latest-app-version', 'latestVersionPrefix', latest);
    show(byId('latest-app-version'));
  }
}

export const knownVersion = () => lastKnownVersion;
