// The enforcer's countdown banner and the notice after it closed a browser.
import { commandApi } from '../app/command-api.js';
import { byId, element, hide, keptNodes, setMarkup, setShown, show } from '../app/dom.js';
import { browserIcons } from '../app/images.js';
import { hooks } from '../app/hooks.js';
import { browserSetupStatus, openExtensionSettingsFor, refreshAutomationStates, storePageOf } from '../setup/browsers.js';
import { copyChip } from '../setup/copy-chip.js';
import { fillScreenshotPanel } from '../setup/screenshots.js';
import { translate } from '../i18n/index.js';
import { actionRowOf, closedView, countdownView, payloadKey, remainingOf } from './texts.js';

const TICK_MS = 1000;
const NOTICE_CHECK_MS = 5000;
const RESIZE_SETTLE_MS = 100;
const FIX_REFRESH_DELAYS_MS = [1200, 3500];
const ACTIVE_ID = 'extension-enforcer-action-banner-active';
const CLOSED_ID = 'extension-enforcer-action-banner-closed';

// browser key -> {payload, deadline, closing, copiedUntil}; key -> {payload, closedAt}.
export const countdowns = new Map();
export const closedNotices = new Map();
let ticker = null;
let noticeTimer = null;

// Created on first use, among the warnings that stay in view (the notice after the countdown
// banner), else before the setup banner.
function bannerElement(id) {
  let el = byId(id);
  if (el) return el;
  el = element('div', 'enforcer-banner hidden');
  el.id = el.dataset.id = id;
  const warnings = byId('closing-warnings');
  const setup = byId('behaviour-change-banner');
  const active = id === CLOSED_ID ? byId(ACTIVE_ID) : null;
  if (active) active.after(el);
  else if (warnings) warnings.append(el);
  else if (setup) setup.before(el);
  else byId('main-content')?.prepend(el);
  return el;
}

// Opens the browser's store page, settings or Automation pane for one entry.
export async function fixActionFor(payload) {
  const display = payload?.label || payload?.browser || 'Chrome';
  const row = actionRowOf({ ...payload, label: display });
  try {
    if (row.issue === 'automation') {
      await commandApi.openAutomationSettings();
      for (const delay of FIX_REFRESH_DELAYS_MS) setTimeout(refreshAfterFix, delay);
    } else if (row.issue === 'missing' && storePageOf(row.key)) {
      const url = storePageOf(row.key);
      await commandApi.openUrlInBrowser(row.key, url).catch(() => commandApi.openUrl(url));
    } else {
      await openExtensionSettingsFor(row.key);
    }
  } catch (error) {
    console.warn('[enforcer-ui] fix action failed:', error);
  }
}

async function refreshAfterFix() {
  try {
    await refreshAutomationStates(true, true);
    const state = await commandApi.onboardingState();
    await hooks.showSetupBanner(state);
    await checkClosedNotices(state);
  } catch {
    // The next banner refresh tries again.
  }
}

// --- Screenshot panels of the banners ---

function sizePanel(panel) {
  if (!panel || panel.classList.contains('hidden')) return;
  const style = getComputedStyle(panel);
  const top = panel.getBoundingClientRect().top;
  const available = Math.max(180, window.innerHeight - top - 10);
  panel.style.maxHeight = `${available}px`;
  panel.style.overflowY = 'auto';
  const captions = [...panel.querySelectorAll('figcaption')].map((c) => c.getBoundingClientRect().height);
  const captionRoom = captions.length ? Math.max(...captions) + 6 : 0;
  const limit = Math.max(
    160,
    available - parseFloat(style.paddingTop || '0') - parseFloat(style.paddingBottom || '0') - 8 - captionRoom,
  );
  for (const img of panel.querySelectorAll('img')) {
    const width = img.parentElement?.getBoundingClientRect().width ?? 0;
    if (img.naturalWidth > 0 && img.naturalHeight > 0 && width > 0) {
      const heightAtWidth = (img.naturalHeight / img.naturalWidth) * width;
      const height = Math.round(Math.min(heightAtWidth, limit));
      img.style.height = `${height}px`;
      img.style.width = `${Math.round((height * img.naturalWidth) / img.naturalHeight)}px`;
      img.style.maxHeight = img.style.maxWidth = '';
    } else {
      img.style.width = img.style.height = '';
      img.style.maxHeight = `${limit}px`;
      img.style.maxWidth = width > 0 ? `${width}px` : '100%';
    }
  }
}

function sizeOpenPanels() {
  const run = () => {
    for (const id of [ACTIVE_ID, CLOSED_ID]) sizePanel(byId(id)?.querySelector('.enforcer-screenshots'));
  };
  requestAnimationFrame(() => {
    run();
    requestAnimationFrame(run);
  });
}

let resizeTimer = null;
if (typeof window !== 'undefined' && window.addEventListener)
  window.addEventListener('resize', () => {
    clearTimeout(resizeTimer);
    resizeTimer = setTimeout(sizeOpenPanels, RESIZE_SETTLE_MS);
  });

function toggleShots(bannerEl, set) {
  const panel = bannerEl.querySelector('.enforcer-screenshots');
  if (!panel) return;
  const open = !panel.classList.contains('hidden');
  if (open && panel.dataset.set === set) {
    hide(panel);
    return;
  }
  if (panel.dataset.set !== set) {
    fillScreenshotPanel(panel, set, { onImageLoad: sizeOpenPanels });
    panel.classList.add('enforcer-screenshots');
  }
  show(panel);
  sizeOpenPanels();
}

function actionRow(bannerEl, payload, memory, withIcon) {
  const row = actionRowOf(payload, !withIcon);
  const el = element('div', 'enforcer-action-row');
  el.dataset.browser = row.key;
  if (withIcon) {
    const icon = element('img', 'enforcer-browser-icon');
    icon.src = browserIcons[row.key] ?? browserIcons.chrome;
    icon.alt = '';
    el.append(icon);
  }
  const action = element('button', 'primary-btn enforcer-fix-btn');
  action.type = 'button';
  if (row.actionIsMarkup) setMarkup(action, row.actionText);
  else action.textContent = row.actionText;
  action.addEventListener('click', () => fixActionFor(payload));
  el.append(action);
  const how = element('button', 'secondary-btn enforcer-show-me-how');
  how.type = 'button';
  how.textContent = translate('migrationShowMeHow');
  setShown(how, row.shots !== null);
  how.addEventListener('click', () => toggleShots(bannerEl, row.shots));
  el.append(how);
  if (row.chip) el.append(copyChip(row.key, memory));
  return el;
}

// Rebuilds everything but the screenshot panel, which keeps its set and its open state.
function bannerFrame(el) {
  let body = el.querySelector('.enforcer-banner-body');
  if (!body) {
    body = element('div', 'enforcer-banner-body');
    const close = element('button', 'enforcer-banner-close', '×');
    close.type = 'button';
    close.setAttribute('aria-label', 'Close');
    const panel = element('div', 'enforcer-screenshots hidden');
    el.replaceChildren(close, body, panel);
  }
  return body;
}

const kept = keptNodes();
let shownRows = { of: [] };

// One object per list of payloads and entries, the same while they are.
function rowsSource(of) {
  if (of.length !== shownRows.of.length || of.some((item, i) => item !== shownRows.of[i])) shownRows = { of };
  return shownRows;
}

export function renderCountdownBanner(now = Date.now()) {
  const view = countdownView([...countdowns.values()], now);
  const el = countdowns.size > 0 || byId(ACTIVE_ID) ? bannerElement(ACTIVE_ID) : null;
  if (!view) {
    hide(el);
    renderClosedNotice(now);
    return;
  }
  const body = bannerFrame(el);
  const close = el.querySelector('.enforcer-banner-close');
  close.onclick = () => hide(el);
  const headline = element('strong', 'enforcer-headline', view.headline);
  const instruction = element('p', 'enforcer-instruction');
  instruction.append(element('span', 'enforcer-instruction-text', view.instruction), element('span', 'enforcer-delay-note', view.note));
  const timer = element('p', 'enforcer-countdown');
  if (view.timer !== null) timer.append(element('span', 'enforcer-countdown-time', view.timer), ` ${view.remainingWord}`);
  setShown(timer, view.timer !== null);
  const bar = element('div', 'enforcer-progress');
  const fill = element('div', 'enforcer-progress-fill');
  fill.style.width = `${view.barPercent}%`;
  bar.append(fill);
  const rows = element('div', 'enforcer-action-rows');
  const memories = view.entries.map((entry) => countdowns.get(payloadKey(entry.payload)) ?? {});
  view.entries.forEach((entry, i) => rows.append(actionRow(el, entry.payload, memories[i], true)));
  // Rebuilt every second; only the parts that changed (the time, the bar) are put in. The rows'
  // handlers act on their payloads and countdown entries, so rows stay only for the same ones.
  kept.place(body, [
    kept.track(headline, 'headline'),
    kept.track(instruction, 'instruction'),
    kept.track(timer, 'timer'),
    kept.track(bar, 'bar'),
    kept.track(rows, rowsSource(view.entries.map((entry) => entry.payload).concat(memories))),
  ]);
  el.classList.remove('enforcer-banner-closed');
  show(el);
  hide(byId(CLOSED_ID));
}

function anyCountdownRunning(now) {
  return [...countdowns.values()].some((e) => e.closing || e.deadline > now);
}

export function renderClosedNotice(now = Date.now()) {
  const existing = byId(CLOSED_ID);
  if (anyCountdownRunning(now)) {
    hide(existing);
    return;
  }
  const view = closedView([...closedNotices.values()]);
  if (!view) {
    hide(existing);
    stopNoticeTimer();
    return;
  }
  startNoticeTimer();
  const el = bannerElement(CLOSED_ID);
  el.classList.add('enforcer-banner-closed');
  const body = bannerFrame(el);
  el.querySelector('.enforcer-banner-close').onclick = () => {
    hide(el);
    closedNotices.clear();
    stopNoticeTimer();
  };
  const icon = element('img', 'enforcer-browser-icon enforcer-closed-icon');
  icon.alt = '';
  if (view.one) icon.src = browserIcons[view.iconKey] ?? browserIcons.chrome;
  // Hidden by visibility so its place is kept.
  icon.style.visibility = view.one ? 'visible' : 'hidden';
  const rows = element('div', 'enforcer-action-rows');
  for (const notice of closedNotices.values()) rows.append(actionRow(el, notice.payload, notice, false));
  body.replaceChildren(
    icon,
    element('strong', 'enforcer-headline', view.headline),
    element('p', 'enforcer-instruction', view.instruction),
    rows,
  );
  show(el);
}

function startNoticeTimer() {
  if (noticeTimer !== null) return;
  checkClosedNotices().catch(() => {});
  noticeTimer = setInterval(() => checkClosedNotices().catch(() => {}), NOTICE_CHECK_MS);
}

function stopNoticeTimer() {
  if (noticeTimer !== null) clearInterval(noticeTimer);
  noticeTimer = null;
}

// Notices of browsers that are compliant by now go.
export async function checkClosedNotices(state) {
  if (closedNotices.size === 0) {
    stopNoticeTimer();
    return;
  }
  const current = state ?? (await commandApi.onboardingState());
  await refreshAutomationStates(true, false);
  let removed = false;
  for (const key of [...closedNotices.keys()]) {
    if (current?.browsers?.[key] && browserSetupStatus(key, current.browsers) === 'compliant') {
      closedNotices.delete(key);
      removed = true;
    }
  }
  if (removed) renderClosedNotice();
  else if (closedNotices.size === 0) stopNoticeTimer();
}

function tick() {
  const now = Date.now();
  for (const entry of countdowns.values()) {
    const remaining = Math.max(0, Math.ceil((entry.deadline - now) / 1000));
    entry.payload.remaining_secs = entry.payload.remainingSecs = remaining;
    if (remaining === 0) entry.closing = true;
  }
  renderCountdownBanner(now);
}

function startTicker() {
  if (ticker === null) ticker = setInterval(tick, TICK_MS);
}

function stopTickerWhenEmpty() {
  if (countdowns.size === 0 && ticker !== null) {
    clearInterval(ticker);
    ticker = null;
  }
}

export function onGraceUpdate(payload) {
  if (!payload || typeof payload !== 'object' || payload.browser === undefined || payload.browser === null) return;
  const now = Date.now();
  const key = payloadKey(payload);
  const remaining = remainingOf(payload);
  const previous = countdowns.get(key);
  countdowns.set(key, {
    payload: { ...payload, remaining_secs: remaining, remainingSecs: remaining },
    deadline: now + remaining * 1000,
    closing: false,
    copiedUntil: previous?.copiedUntil ?? 0,
  });
  renderCountdownBanner(now);
  hide(byId(CLOSED_ID));
  startTicker();
}

// Drops a browser's countdown and notice, as a resolution does.
export function resolveBrowser(key) {
  countdowns.delete(key);
  closedNotices.delete(key);
  renderCountdownBanner();
  stopTickerWhenEmpty();
}

export function onGraceResolved(payload) {
  const name = payload?.browser ?? payload?.label;
  if (typeof name !== 'string' || name === '') return;
  resolveBrowser(payloadKey({ browser: name }));
  hooks.refreshEnforcementStatus(true);
}

export function onBrowserClosed(payload) {
  if (!payload || (!payload.browser && !payload.label)) return;
  const key = payloadKey(payload);
  countdowns.delete(key);
  stopTickerWhenEmpty();
  closedNotices.delete(key);
  closedNotices.set(key, { payload, closedAt: Date.now() });
  renderCountdownBanner();
}

export function attachEnforcerListeners() {
  for (const [attach, handler, name] of [
    [commandApi.onEnforcerGraceUpdate, onGraceUpdate, 'grace-update'],
    [commandApi.onEnforcerGraceResolved, onGraceResolved, 'grace-resolved'],
    [commandApi.onEnforcerBrowserClosed, onBrowserClosed, 'browser-closed'],
  ]) {
    try {
      attach(handler);
    } catch (error) {
      console.warn(`[enforcer-ui] failed to attach ${name} listener:`, error);
    }
  }
}
