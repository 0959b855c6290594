// The banner that asks for the Automation permission while enforcement is off (when it is on,
// the enforcer's countdown speaks for it).
import { commandApi } from '../app/command-api.js';
import { byId, element, hide, show } from '../app/dom.js';
import { translate, translateFormat, joinList } from '../i18n/index.js';
import { onboarding } from '../onboarding/state.js';
import { renderSetupChecklist } from '../onboarding/overlay.js';
import { browserKeyOf, markAutomationGranted, refreshAutomationStates } from '../setup/browsers.js';
import { checkClosedNotices, resolveBrowser } from './countdown.js';
import { refreshSetupBanner, renderSetupBanner } from './setup-banner.js';

const BANNER_ID = 'web-automation-permission-banner';
const REFRESH_DELAYS_MS = [1200, 3500];

// Labels named by "permission-needed", in arrival order.
export const permissionNeededBrowsers = new Set();

const nameOf = (payload) => {
  const name = payload?.label || payload?.browser;
  return typeof name === 'string' && name !== '' ? name : null;
};

function bannerElement() {
  let el = byId(BANNER_ID);
  if (el) return el;
  el = element('div', 'automation-banner hidden');
  el.id = BANNER_ID;
  const text = element('div', 'automation-banner-text');
  text.append(element('strong', 'automation-banner-headline'), element('p', 'automation-banner-body'));
  const open = element('button', 'primary-btn automation-banner-open');
  open.type = 'button';
  open.addEventListener('click', openAutomationSettings);
  const close = element('button', 'automation-banner-close', '×');
  close.type = 'button';
  close.addEventListener('click', () => {
    permissionNeededBrowsers.clear();
    hide(el);
  });
  el.append(text, open, close);
  const setup = byId('behaviour-change-banner');
  if (setup) setup.before(el);
  else byId('main-content')?.prepend(el);
  return el;
}

export function renderAutomationBanner() {
  if (permissionNeededBrowsers.size === 0) {
    hide(byId(BANNER_ID));
    return;
  }
  const el = bannerElement();
  el.querySelector('.automation-banner-headline').textContent = translate('webAutomationBannerHeadline');
  el.querySelector('.automation-banner-body').textContent = translateFormat('webAutomationBannerBody', {
    browsers: joinList([...permissionNeededBrowsers]),
  });
  el.querySelector('.automation-banner-open').textContent = translate('migrationOpenAutomationSettings');
  const close = el.querySelector('.automation-banner-close');
  close.title = translate('webAutomationBannerDismissTitle');
  close.setAttribute('aria-label', close.title);
  show(el);
}

async function refreshAfterOpening() {
  try {
    await refreshAutomationStates(true, true);
    const state = await commandApi.onboardingState();
    await renderSetupBanner(state);
    await checkClosedNotices(state);
  } catch {
    // Ignored: the banner's own refresh follows.
  }
}

async function openAutomationSettings() {
  try {
    await commandApi.openAutomationSettings();
  } catch (error) {
    console.warn('[web-automation] openAutomationSettings failed:', error);
    return;
  }
  for (const delay of REFRESH_DELAYS_MS) setTimeout(refreshAfterOpening, delay);
}

// The status command records a grant without raising "permission-resolved", so the page's own
// fetch clears the names it finds granted.
export function dropGrantedBrowsers(states) {
  let dropped = false;
  for (const name of permissionNeededBrowsers) {
    if (states[browserKeyOf(name)] !== 'granted') continue;
    permissionNeededBrowsers.delete(name);
    dropped = true;
  }
  if (dropped) renderAutomationBanner();
}

export async function onPermissionNeeded(payload) {
  const name = nameOf(payload);
  if (!name) return;
  const on = await commandApi.getEnforcementEnabled().then((v) => v === true, () => false);
  if (on) return;
  permissionNeededBrowsers.add(name);
  renderAutomationBanner();
}

export async function onPermissionResolved(payload) {
  const name = nameOf(payload);
  if (!name) return;
  const key = browserKeyOf(name);
  markAutomationGranted(key);
  permissionNeededBrowsers.delete(name);
  resolveBrowser(key);
  renderAutomationBanner();
  await refreshSetupBanner(true);
  if (onboarding.setupOverlayOpen && onboarding.lastSetupState) renderSetupChecklist(onboarding.lastSetupState, true);
}

export function attachPermissionListeners() {
  try {
    commandApi.onWebAutomationPermissionNeeded((payload) => {
      onPermissionNeeded(payload).catch(() => {});
    });
  } catch (error) {
    console.warn('[web-automation] failed to attach permission-needed listener:', error);
  }
  try {
    commandApi.onWebAutomationPermissionResolved((payload) => {
      onPermissionResolved(payload).catch(() => {});
    });
  } catch (error) {
    console.warn('[web-automation] failed to attach permission-resolved listener:', error);
  }
}
