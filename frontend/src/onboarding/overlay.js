// The setup overlay ("migration-onboarding"): its two phases, the post frame, its refresh and how
// it closes.
import { appData, saveData } from '../app/state.js';
import { commandApi } from '../app/command-api.js';
import { byId, hide, isShown, show, setShown, setText, setMarkup } from '../app/dom.js';
import { hooks } from '../app/hooks.js';
import { joinList, translate, translateFormat } from '../i18n/index.js';
import { inlineImages } from '../app/images.js';
import {
  onboarding,
  dismissedKeyExists,
  writeDismissedKey,
  OVERLAY_REFRESH_MS,
  SECOND_ACTIVATION_MS,
} from './state.js';
import { setMainScreenShown, updateOnboardingVisibility } from './visibility.js';
import { setSetupResume, showAgreementScreen } from './eula.js';
import { prepareMigrationButton, renderMigrationTexts, wireMigration } from './migration.js';
import { closeLanguageMenus } from '../appearance/language-picker.js';
import { browserSetupStatus, shownSetupBrowsers, refreshAutomationStates, blockingMethodOf } from '../setup/browsers.js';

let refreshTimer = null;

const HEADER_BROWSERS = [
  ['safari', 'Safari'],
  ['chrome', 'Chrome'],
  ['edge', 'Edge'],
];

// The header names each browser's method as it stands: a browser switched to the extension in
// the settings moves to the extension's side.
function methodsSubtitle(firefox) {
  const automation = HEADER_BROWSERS.filter(([key]) => blockingMethodOf(key) === 'automation').map(([, name]) => name);
  const extension = [...HEADER_BROWSERS, ['brave', 'Brave']].filter(([key]) => blockingMethodOf(key) === 'extension').map(([, name]) => name);
  if (automation.length === HEADER_BROWSERS.length && extension.length === 0)
    return translate(firefox ? 'migrationExtSubMacFirefox' : 'migrationExtSubMac');
  if (firefox) extension.push('Firefox');
  if (automation.length === 0) return translateFormat('migrationExtSubExtensionOnlyFmt', { extension: joinList(extension) });
  return translateFormat('migrationExtSubMethodsFmt', { automation: joinList(automation), extension: joinList(extension) });
}

function overlayTexts(state) {
  const firefox = state?.browsers?.firefox?.installed === true;
  return {
    title: translate('migrationExtTitleMac'),
    subtitle: methodsSubtitle(firefox),
    firefox,
  };
}

// The frame around the browser rows, from an onboarding state.
export function renderPostFrame(state) {
  const shown = shownSetupBrowsers(state);
  const allReady = shown.every((key) => browserSetupStatus(key, state?.browsers) === 'compliant');
  const { title, subtitle, firefox } = overlayTexts(state);
  const fresh = onboarding.overlayMode === 'fresh';

  setShown(byId('migration-ext-header'), fresh);
  setShown(byId('migration-checklist'), !fresh);
  if (fresh) {
    setText(byId('migration-ext-title'), title);
    setMarkup(byId('migration-ext-subtitle'), subtitle, inlineImages());
  } else {
    setMarkup(
      byId('checklist-ext-content'),
      translateFormat('migrationChecklistExtLinesHtml', { title, subtitle }),
      inlineImages(),
    );
    const line = byId('checklist-ext');
    line?.classList.toggle('checklist-done', allReady);
    line?.classList.toggle('checklist-todo', !allReady);
    setText(byId('checklist-ext-mark'), allReady ? '✓' : '○');
  }

  const readyBox = byId('migration-ready-box');
  setShown(readyBox, fresh && allReady);
  setMarkup(readyBox, translate(shown.length === 1 ? 'migrationSetupAllReadyOne' : 'migrationSetupAllReadyMany'));

  setShown(byId('migration-howto'), !allReady);
  setShown(byId('migration-howto-2'), firefox);
  hide(byId('migration-howto-3'));

  setShown(byId('migration-skip-btn'), !allReady);
  setShown(byId('migration-back-btn'), onboarding.newUserFlow);
}

export function renderSetupChecklist(state, force = false) {
  onboarding.lastSetupState = state;
  hooks.renderEnforcementBlock(state);
  renderPostFrame(state);
  hooks.renderSetupRows(state, force);
}

// Texts rendered at every opening and on a language switch.
export function renderOverlayTexts() {
  const images = inlineImages();
  setText(byId('migration-post-title'), translate('migrationPostTitleCleanup'));
  setText(byId('migration-post-subtitle'), translate('migrationPostSubtitleCleanup'));
  setText(byId('checklist-cleaned-text'), translate('migrationChecklistCleanedOld'));
  setText(byId('checklist-preserved-text'), translate('migrationChecklistBlocklistsPreserved'));
  setText(byId('migration-howto-heading'), translate('migrationHowtoHeading'));
  setMarkup(byId('migration-howto-1'), translate('migrationExtStep1Mac'), images);
  setMarkup(byId('migration-howto-2'), translate('migrationExtStep2MacFirefox'), images);
  setMarkup(byId('migration-howto-3'), translate('migrationHowtoLi3Html'), images);
  setText(byId('migration-done-btn'), translate('migrationDone'));
  setText(byId('migration-skip-btn'), translate('migrationSkip'));
  setText(byId('migration-back-btn'), translate('eulaBackBtn'));
  renderMigrationTexts();
  if (onboarding.setupOverlayOpen && onboarding.lastSetupState) renderSetupChecklist(onboarding.lastSetupState);
}

function activateTwice() {
  const activate = () =>
    commandApi.activateApp().catch((error) => console.warn('[migration] activate_app failed:', error));
  activate();
  setTimeout(activate, SECOND_ACTIVATION_MS);
}

async function openPost(state) {
  renderSetupChecklist(state);
  await refreshAutomationStates();
  // Rebuilds only the rows the fetched states changed.
  if (onboarding.setupOverlayOpen) renderSetupChecklist(state);
  await hooks.loadEnforcementSwitch();
  setShown(byId('migration-back-btn'), onboarding.newUserFlow);
}

export function showOnboardingOverlay(phase, state, mode = 'fresh') {
  const pane = byId('migration-onboarding');
  if (!pane) return;
  onboarding.overlayMode = mode;
  renderOverlayTexts();
  setShown(byId('migration-phase-pre'), phase === 'pre');
  setShown(byId('migration-phase-post'), phase === 'post');
  const cleanup = mode === 'after-cleanup';
  // A region named by the title it shows, so its content lies inside a landmark.
  pane.setAttribute('aria-labelledby', phase === 'pre' ? 'migration-pre-title' : cleanup ? 'migration-post-title' : 'migration-ext-title');
  if (phase === 'post') {
    for (const id of ['migration-post-title', 'migration-post-subtitle', 'migration-post-app-icon', 'migration-checklist'])
      setShown(byId(id), cleanup);
    onboarding.lastSetupState = state;
    renderPostFrame(state);
  } else {
    prepareMigrationButton();
  }
  onboarding.setupOverlayOpen = true;
  startRefreshTimer();
  hide(byId('welcome-onboarding'));
  hide(byId('eula-onboarding'));
  setMainScreenShown(false);
  const opening = pane.classList.contains('hidden');
  show(pane);
  // An opening starts at the top, not where the last one was left.
  if (opening) pane.scrollTop = 0;
  activateTwice();
  if (phase === 'post') openPost(state).catch((error) => console.warn('[setup-overlay] render failed:', error));
}

export function stopRefreshTimer() {
  if (refreshTimer !== null) clearInterval(refreshTimer);
  refreshTimer = null;
}

function startRefreshTimer() {
  if (refreshTimer === null) refreshTimer = setInterval(() => refreshOpenOverlay(), OVERLAY_REFRESH_MS);
}

export async function refreshOpenOverlay() {
  if (!onboarding.setupOverlayOpen) return;
  try {
    await refreshAutomationStates(true, false);
    const state = await commandApi.onboardingState();
    if (byId('migration-phase-post')?.classList.contains('hidden')) return;
    renderSetupChecklist(state, false);
  } catch {
    // The overlay keeps its last content.
  }
}

export function closeOverlay() {
  hide(byId('migration-onboarding'));
  onboarding.setupOverlayOpen = false;
  onboarding.setupOverlayFinished = true;
  onboarding.newUserFlow = false;
  onboarding.lastSetupState = null;
  hooks.forgetSetupRows?.();
  stopRefreshTimer();
  updateOnboardingVisibility();
}

async function finishOverlay() {
  try {
    await commandApi.enforcerStart();
  } catch (error) {
    console.warn('[migration] enforcer_start failed:', error);
  }
  try {
    await commandApi.webAutomationStart();
  } catch (error) {
    console.warn('[web-automation] web_automation_start failed:', error);
  }
  writeDismissedKey();
  if (appData.settings.onboardingComplete !== true) {
    appData.settings.onboardingComplete = true;
    try {
      await saveData();
    } catch (error) {
      console.warn('[onboarding] persist onboardingComplete failed:', error);
    }
  }
  if (appData.settings.macAutomationIntroShown !== true) {
    appData.settings.macAutomationIntroShown = true;
    try {
      await saveData();
    } catch (error) {
      console.warn('[mac-automation-intro] persist failed:', error);
    }
  }
  closeOverlay();
  try {
    hooks.showSetupBanner(await commandApi.onboardingState());
  } catch {
    // The banner waits for the next refresh.
  }
}

function backToAgreement() {
  hide(byId('migration-onboarding'));
  onboarding.setupOverlayOpen = false;
  stopRefreshTimer();
  showAgreementScreen();
}

export function wireOverlay() {
  wireMigration((state) => showOnboardingOverlay('post', state, 'after-cleanup'));
  setSetupResume(openSetupOverlayIfNeeded);
  let finishing = false;
  const finish = () => {
    if (finishing) return;
    finishing = true;
    finishOverlay().finally(() => {
      finishing = false;
    });
  };
  byId('migration-done-btn')?.addEventListener('click', finish);
  byId('migration-skip-btn')?.addEventListener('click', finish);
  byId('migration-back-btn')?.addEventListener('click', () => {
    if (onboarding.newUserFlow) backToAgreement();
  });
}

export async function openSetupOverlay() {
  try {
    const state = await commandApi.onboardingState();
    onboarding.setupOverlayFinished = false;
    hide(byId('settings-modal'));
    closeLanguageMenus();
    showOnboardingOverlay('post', state, 'fresh');
  } catch (error) {
    console.warn('[setup-overlay] reopen failed:', error);
  }
}

export async function openSetupOverlayIfNeeded() {
  if (onboarding.setupOverlayOpen) return;
  if (blockingMethodOf('safari') === 'extension') await hooks.ensureSafariFullDiskAccess();
  if (!onboarding.newUserFlow && (dismissedKeyExists() || onboarding.setupOverlayFinished)) return;
  if (onboarding.newUserFlow) onboarding.setupOverlayFinished = false;
  try {
    const state = await commandApi.onboardingState();
    // A replayed welcome that came up meanwhile opens the overlay itself once the user is through.
    if (onboarding.setupOverlayOpen || isShown(byId('welcome-onboarding'))) return;
    showOnboardingOverlay('post', state, 'fresh');
  } catch (error) {
    console.warn('[onboarding] extension setup overlay failed:', error);
  }
}

