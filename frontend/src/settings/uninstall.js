// The uninstall confirmation and the hand-over to the core's self-uninstall.
import { commandApi } from '../app/command-api.js';
import { hooks } from '../app/hooks.js';
import { byId, hide, setMarkup, setShown, show } from '../app/dom.js';
import { translate } from '../i18n/index.js';
import { copyChip } from '../setup/copy-chip.js';
import { closeSettings } from './settings-screen.js';
import { applyUninstallLock } from './manage.js';

const modal = () => byId('uninstall-confirm-modal');
const deleteBox = () => byId('uninstall-delete-data');

const failureText = (error) => (typeof error === 'string' ? error : error?.message || String(error ?? ''));

// Whether Firefox has a profile holding the extension, by the scan or else the last banner state.
export function firefoxHoldsExtension(browsers) {
  const profiles = browsers?.firefox?.profiles;
  return Array.isArray(profiles) && profiles.some((profile) => profile?.installed === true);
}

async function browsersForFirefoxBox() {
  try {
    return await commandApi.scanBrowserProfiles();
  } catch (error) {
    console.warn('[uninstall] browser scan failed:', error);
    return hooks.lastBannerState()?.browsers ?? null;
  }
}

export function renderUninstallLead() {
  setMarkup(
    byId('uninstall-confirm-lead'),
    translate(deleteBox()?.checked ? 'uninstallConfirmLeadDeleteHtml' : 'uninstallConfirmLeadHtml'),
  );
}

function renderFirefoxDetail() {
  const detail = byId('uninstall-firefox-detail');
  if (!detail) return;
  let placed = false;
  const html = translate('uninstallFirefoxCalloutDetailHtml').replace(/\{URL_CHIP\}/g, () => {
    if (placed) return '';
    placed = true;
    return '<span class="url-chip-slot"></span>';
  });
  setMarkup(detail, html);
  detail.querySelector('.url-chip-slot')?.replaceWith(copyChip('firefox'));
}

async function openConfirm() {
  if (applyUninstallLock()) return;
  setShown(byId('uninstall-firefox-box'), firefoxHoldsExtension(await browsersForFirefoxBox()));
  renderFirefoxDetail();
  const box = deleteBox();
  if (box) box.checked = false;
  renderUninstallLead();
  show(modal());
}

async function confirmUninstall() {
  const deleteUserData = deleteBox()?.checked === true;
  hide(modal());
  closeSettings();
  try {
    await commandApi.uninstallSelfMacos(deleteUserData);
  } catch (error) {
    console.warn('[uninstall] failed:', error);
    await commandApi
      .message(`${translate('uninstallFailed')}\n\n${failureText(error)}`, { title: translate('uninstallFailedTitle'), kind: 'error' })
      .catch((failure) => console.warn('[uninstall] message dialog failed:', failure));
  }
}

export function wireUninstall() {
  applyUninstallLock();
  byId('uninstall-app-btn')?.addEventListener('click', () => {
    openConfirm().catch((error) => console.warn('[uninstall] opening failed:', error));
  });
  deleteBox()?.addEventListener('change', renderUninstallLead);
  byId('uninstall-cancel-btn')?.addEventListener('click', () => hide(modal()));
  byId('uninstall-confirm-btn')?.addEventListener('click', () => {
    confirmUninstall().catch((error) => console.warn('[uninstall] failed:', error));
  });
  const m = modal();
  m?.addEventListener('click', (event) => {
    if (event.target === m) hide(m);
  });
}
