// The setup banner ("behaviour-change-banner"): it nags until every installed browser is ready
// and browser protection is on.
import { commandApi } from '../app/command-api.js';
import { byId, element, hide, setText, show } from '../app/dom.js';
import { page } from '../app/state.js';
import { translate } from '../i18n/index.js';
import { onboarding } from '../onboarding/state.js';
import { openSetupOverlay } from '../onboarding/overlay.js';
import { BROWSER_KEYS, browserSetupStatus, refreshAutomationStates } from '../setup/browsers.js';
import { actionPhrase } from './texts.js';
import { checkClosedNotices } from './countdown.js';

const REFRESH_MIN_MS = 5000;

export const banner = {
  dismissed: false,
  lastState: null,
  lastRefreshAt: 0,
};

let wired = false;

function ensureFrame(el) {
  if (wired) return;
  wired = true;
  const headline = element('strong', 'setup-banner-headline');
  const body = element('span', 'setup-banner-body');
  const cta = element('button', 'setup-banner-cta primary-btn hidden');
  cta.type = 'button';
  cta.addEventListener('click', () => {
    openSetupOverlay().catch((error) => console.warn('[setup-banner] open failed:', error));
  });
  const close = element('button', 'setup-banner-close', '×');
  close.type = 'button';
  close.addEventListener('click', () => {
    banner.dismissed = true;
    hide(el);
  });
  el.replaceChildren(element('div', 'setup-banner-text'), cta, close);
  el.firstChild.append(headline, body);
}

export async function renderSetupBanner(state) {
  let current = state;
  if (!current?.browsers) {
    try {
      current = await commandApi.onboardingState();
    } catch {
      return;
    }
  }
  banner.lastState = current;
  await refreshAutomationStates(true, false);
  const enforcementOn = await commandApi.getEnforcementEnabled().then((v) => v === true, () => false);
  const el = byId('behaviour-change-banner');
  if (!el) return;
  const browsers = current?.browsers ?? {};
  const installed = BROWSER_KEYS.filter((key) => browsers[key]?.installed === true);
  const statuses = {};
  for (const key of installed) statuses[key] = browserSetupStatus(key, browsers);
  const allReady = installed.length > 0 && installed.every((key) => statuses[key] === 'compliant');
  if (banner.dismissed || installed.length === 0 || (allReady && enforcementOn)) {
    hide(el);
    return;
  }
  ensureFrame(el);
  // Redrawn every five seconds: only what changed is written.
  setText(el.querySelector('.setup-banner-headline'), translate('setupBrowsersBannerHeadline'));
  const parts = [actionPhrase(statuses)].filter((p) => p !== '');
  if (!enforcementOn) parts.push(translate('bannerTurnOnBrowserProtection'));
  setText(el.querySelector('.setup-banner-body'), parts.join(' · '));
  const cta = el.querySelector('.setup-banner-cta');
  setText(cta, translate('setupBrowsersBannerCta'));
  show(cta);
  const close = el.querySelector('.setup-banner-close');
  const title = translate('setupBrowsersBannerDismissTitle');
  if (close.title !== title) close.title = title;
  if (close.getAttribute('aria-label') !== title) close.setAttribute('aria-label', title);
  show(el);
}

export async function refreshSetupBanner(force = false, now = Date.now) {
  if (onboarding.setupOverlayOpen || !page.startupSyncDone) return;
  if (!force && now() - banner.lastRefreshAt < REFRESH_MIN_MS) return;
  banner.lastRefreshAt = now();
  try {
    await refreshAutomationStates(force, false);
    const state = await commandApi.onboardingState();
    await renderSetupBanner(state);
    await checkClosedNotices(state);
  } catch {
    // The next refresh tries again.
  }
}

export function clearSetupBannerDismissal() {
  banner.dismissed = false;
}
