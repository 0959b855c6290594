// Safari's Full Disk Access: the screen that asks for it, the settings row, and what a change of
// blocking method means for browser setup.
import { commandApi } from '../app/command-api.js';
import { byId, hide, isShown, setMarkup, setShown, setText, show } from '../app/dom.js';
import { hooks } from '../app/hooks.js';
import { translate } from '../i18n/index.js';
import { closeLanguageMenus } from '../appearance/language-picker.js';
import { onboarding } from '../onboarding/state.js';
import { setMainScreenShown } from '../onboarding/visibility.js';
import { openSetupOverlay, renderSetupChecklist } from '../onboarding/overlay.js';
import { blockingMethodOf, refreshAutomationStates } from './browsers.js';

const POLL_MS = 1500;
const SETTINGS_CHECKS = 40;

// The open screen: its poll, the waiter to resume and the last answer.
let flow = null;
let wired = false;

const granted = () => commandApi.syncSafariFdaAccess().then((value) => value === true, () => false);

function stopPoll() {
  if (flow?.poll) clearInterval(flow.poll);
  if (flow) flow.poll = null;
}

function endFlow() {
  hide(byId('fda-onboarding'));
  stopPoll();
  const ended = flow;
  flow = null;
  ended?.resolve();
}

async function finish() {
  if (!flow || flow.finishing) return;
  flow.finishing = true;
  const status = byId('fda-status');
  setText(status, translate('safariFdaOnboardingGrantedStatus'));
  show(status);
  try {
    await commandApi.completeSafariFdaOnboarding();
    endFlow();
  } catch (error) {
    // The screen stays; a running poll tries again at its next tick.
    console.warn('[safari-fda] complete failed:', error);
    if (flow) flow.finishing = false;
  }
}

function startPoll() {
  if (!flow || flow.poll) return;
  flow.poll = setInterval(async () => {
    if (flow?.finishing) return;
    if (await granted()) finish();
  }, POLL_MS);
}

async function onGrant() {
  if (!flow) return;
  if (await granted()) return finish();
  const button = byId('fda-grant-btn');
  const label = button.textContent;
  button.disabled = true;
  button.textContent = translate('safariFdaOnboardingOpeningSettings');
  try {
    await commandApi.openSafariFdaSettings();
  } catch (error) {
    console.warn('[safari-fda] open settings failed:', error);
  }
  button.textContent = label;
  button.disabled = false;
  if (!flow) return;
  const status = byId('fda-status');
  setText(status, translate('safariFdaOnboardingWaiting'));
  show(status);
  startPoll();
}

function wireScreen() {
  if (wired) return;
  wired = true;
  byId('fda-grant-btn')?.addEventListener('click', () => {
    onGrant().catch((error) => console.warn('[safari-fda] grant failed:', error));
  });
  byId('fda-back-btn')?.addEventListener('click', () => {
    if (flow) endFlow();
  });
}

function renderScreenTexts() {
  setText(byId('fda-title'), translate('safariFdaOnboardingTitle'));
  setText(byId('fda-back-btn'), translate('eulaBackBtn'));
  setText(byId('fda-howto'), translate('safariFdaOnboardingHowto'));
}

async function showScreen() {
  hide(byId('settings-modal'));
  closeLanguageMenus();
  hide(byId('eula-onboarding'));
  hide(byId('welcome-onboarding'));
  hide(byId('migration-onboarding'));
  setMainScreenShown(false);
  show(byId('fda-onboarding'));
  const status = byId('fda-status');
  if (!flow?.poll) {
    setText(status, '');
    hide(status);
  }
  const already = await granted();
  if (flow) flow.lastAnswer = already;
  setText(byId('fda-grant-btn'), translate(already ? 'safariFdaOnboardingAlreadyGrantedBtn' : 'safariFdaOnboardingGrantBtn'));
  setMarkup(byId('fda-why'), translate(already ? 'safariFdaOnboardingAlreadyGrantedWhy' : 'safariFdaOnboardingWhyHtml'));
}

// Resolves when the screen closes; asking again while it is open shares the waiter.
export function showSafariFdaScreen() {
  if (blockingMethodOf('safari') !== 'extension') return Promise.resolve();
  if (flow) {
    showScreen().catch(() => {});
    return flow.promise;
  }
  if (!byId('fda-onboarding') || !byId('fda-grant-btn')) return Promise.resolve();
  let resolve;
  const promise = new Promise((r) => {
    resolve = r;
  });
  flow = { promise, resolve, poll: null, finishing: false, lastAnswer: null };
  renderScreenTexts();
  wireScreen();
  showScreen().catch((error) => console.warn('[safari-fda] show failed:', error));
  return promise;
}

export async function ensureSafariFullDiskAccess() {
  if (blockingMethodOf('safari') !== 'extension') return;
  const reply = await commandApi.checkSafariFdaAccess().catch(() => null);
  if (reply?.granted === true) {
    await commandApi.completeSafariFdaOnboarding().catch(() => {});
    return;
  }
  await showSafariFdaScreen();
}

const overlayOpen = () => onboarding.setupOverlayOpen || isShown(byId('migration-onboarding'));

async function renderOpenOverlayRows() {
  if (!overlayOpen()) return;
  renderSetupChecklist(await commandApi.onboardingState(), true);
}

export async function refreshSafariFdaSettingsRow() {
  const row = byId('settings-safari-fda-row');
  if (!row) return;
  const extension = blockingMethodOf('safari') === 'extension';
  setShown(row, extension);
  if (!extension) return;
  const button = byId('settings-safari-fda-btn');
  setText(button, translate('safariFdaSettingsGrantBtn'));
  const isGranted = await granted();
  setText(byId('settings-safari-fda-status'), translate(isGranted ? 'safariFdaSettingsGranted' : 'safariFdaSettingsNotGranted'));
  setShown(button, !isGranted);
}

export async function waitForSafariFdaFromSettings(refreshSettings = false, sleep = (ms) => new Promise((r) => setTimeout(r, ms))) {
  for (let check = 0; check < SETTINGS_CHECKS; check += 1) {
    if (check > 0) await sleep(POLL_MS);
    if (!(await granted())) continue;
    try {
      await commandApi.completeSafariFdaOnboarding();
    } catch (error) {
      console.warn('[safari-fda] complete failed:', error);
    }
    if (refreshSettings) await refreshSafariFdaSettingsRow();
    await renderOpenOverlayRows().catch(() => {});
    await hooks.refreshEnforcementStatus(true);
    return true;
  }
  return false;
}

let settingsRowWired = false;
export function wireSafariFdaSettingsRow() {
  if (settingsRowWired) return;
  settingsRowWired = true;
  byId('settings-safari-fda-btn')?.addEventListener('click', async () => {
    try {
      await commandApi.openSafariFdaSettings();
    } catch (error) {
      console.warn('[safari-fda] open settings failed:', error);
    }
    await waitForSafariFdaFromSettings(true);
  });
}

// The onboarding side of a method change, after the core stored it.
export async function applyBlockingMethodChange(key, method) {
  await refreshAutomationStates(true);
  await renderOpenOverlayRows().catch((error) => console.warn('[blocking-method] overlay refresh failed:', error));
  if (key === 'safari' && method === 'automation') {
    hide(byId('fda-onboarding'));
    if (flow) endFlow();
    await refreshSafariFdaSettingsRow();
  }
  if (method === 'extension') {
    hide(byId('settings-modal'));
    closeLanguageMenus();
    if (key === 'safari') await ensureSafariFullDiskAccess();
    await openSetupOverlay();
  }
}
