// The app-blocking warning view and the close-down banner. The core's app watcher announces each
// warned process; "Let’s go!" acknowledges them all, and the banner counts down until the core
// reports each one gone. Everything is drawn from `warnedApps`.
import { appData, page } from '../app/state.js';
import { commandApi } from '../app/command-api.js';
import { byId, setMarkup, setShown, setText } from '../app/dom.js';
import { translate } from '../i18n/index.js';
import { ACK_COUNTDOWN_MS, closedownText, warningView } from './texts.js';

const WINDOW_MODE = 'app-blocking-warning-window-mode';

// pid -> {name, acknowledgedDeadline}; a Map keeps arrival order.
export const warnedApps = new Map();

// `html`: the markup last written into the banner's text, which only this view writes.
const banner = { timer: null, html: null };
let attached = false;

const waiting = () => [...warnedApps.values()].filter((app) => app.acknowledgedDeadline === undefined);
const acknowledged = () => [...warnedApps.values()].filter((app) => app.acknowledgedDeadline !== undefined);

function updateVisibility() {
  const on = waiting().length > 0;
  setShown(byId('app-blocking-warning-overlay'), on);
  document.documentElement.classList.toggle(WINDOW_MODE, on);
  document.body.classList.toggle(WINDOW_MODE, on);
}

export function renderAppWarning() {
  const view = warningView(
    waiting().map((app) => app.name),
    appData.blocklists,
    page.installedApps,
  );
  if (view) {
    setText(byId('app-blocking-warning-emoji'), view.emoji);
    setMarkup(byId('app-blocking-warning-heading'), view.headingHtml);
    setMarkup(byId('app-blocking-warning-summary'), view.summaryHtml);
    const button = byId('app-blocking-lets-go-btn');
    if (button) {
      button.textContent = translate('appBlockingLetsGo');
      button.disabled = false;
    }
  }
  updateVisibility();
}

export function renderClosedownBanner(now = Date.now()) {
  const el = byId('app-blocking-closedown-banner');
  const html = closedownText(acknowledged(), now, page.installedApps);
  if (html === null) {
    banner.html = null;
    setShown(el, false);
    clearInterval(banner.timer);
    banner.timer = null;
    return;
  }
  // Once the countdown is over the text stays the same while the timer runs on.
  const text = byId('app-blocking-closedown-banner-text');
  if (html !== banner.html || text?.firstChild === null) {
    setMarkup(text, html);
    banner.html = html;
  }
  setShown(el, true);
  banner.timer ??= setInterval(() => renderClosedownBanner(), 1000);
}

function renderBoth() {
  renderAppWarning();
  renderClosedownBanner();
}

// The core sends whole numbers; anything else names no process.
const pidOf = (payload) => {
  const pid = payload?.pid;
  return typeof pid === 'number' && Number.isFinite(pid) ? pid : null;
};

function onWarningShow(payload) {
  const pid = pidOf(payload);
  if (pid === null) return;
  warnedApps.set(pid, { name: typeof payload.name === 'string' ? payload.name : 'App' });
  renderBoth();
}

function onWarningHide(payload) {
  const pid = pidOf(payload);
  if (pid === null) return;
  warnedApps.delete(pid);
  renderBoth();
}

async function letsGo() {
  const deadline = Date.now() + ACK_COUNTDOWN_MS;
  const taken = waiting();
  for (const app of taken) app.acknowledgedDeadline = deadline;
  const button = byId('app-blocking-lets-go-btn');
  if (button) button.disabled = true;
  updateVisibility();
  renderClosedownBanner();
  try {
    await commandApi.letsGoAcknowledge();
  } catch (error) {
    // The core never took the acknowledgement, so nothing will be quit: warn again and let the
    // user press once more. An entry a later show replaced is no longer in the map.
    console.warn('[app-blocking-ui] lets-go ack:', error);
    for (const app of taken) if (app.acknowledgedDeadline === deadline) delete app.acknowledgedDeadline;
    renderBoth();
  }
}

// Once per page load, from the start-up sync.
export function attachAppBlockingListeners() {
  if (attached) return;
  attached = true;
  for (const [attach, handler, name] of [
    [commandApi.onAppBlockingWarningShow, onWarningShow, 'warning-show'],
    [commandApi.onAppBlockingWarningHide, onWarningHide, 'warning-hide'],
  ]) {
    try {
      attach(handler);
    } catch (error) {
      console.warn(`[app-blocking-ui] failed to attach ${name}:`, error);
    }
  }
  byId('app-blocking-lets-go-btn')?.addEventListener('click', () => {
    letsGo().catch((error) => console.warn('[app-blocking-ui] lets-go failed:', error));
  });
}

// Display names change once the installed-apps list is in.
export function installedAppsArrived() {
  if (warnedApps.size > 0) renderBoth();
}

export const redrawAppWarning = renderBoth;
