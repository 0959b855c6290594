// The agreement pane: the gate in front of everything else.
import { appData, page, saveData } from '../app/state.js';
import { showAlert } from '../app/alert.js';
import { byId, hide, show, setText } from '../app/dom.js';
import { CURRENT_EULA_REVISION, recordedEulaRevision } from '../app/normalize.js';
import { translate } from '../i18n/index.js';
import { onboarding, isEulaAccepted, inFlow } from './state.js';
import { setMainScreenShown, updateOnboardingVisibility } from './visibility.js';
import { openWelcome } from './welcome.js';

let busy = false;
// Set by the start sequence; the agreement's acceptance runs it.
let runStartupSync = async () => {};
// Set by the overlay: "Continue" after coming back from it opens it again.
let resumeSetup = async () => {};

const checkbox = () => byId('eula-agree-checkbox');
const continueButton = () => byId('eula-continue-btn');

function syncContinueButton() {
  const button = continueButton();
  if (!button || busy) return;
  button.disabled = !checkbox()?.checked;
}

export function renderEulaTexts() {
  checkbox()?.setAttribute('aria-label', translate('eulaAgreeAria'));
  if (!busy) setText(continueButton(), translate('eulaContinueBtn'));
}

export function showAgreementScreen() {
  hide(byId('welcome-onboarding'));
  hide(byId('migration-onboarding'));
  show(byId('eula-onboarding'));
  setMainScreenShown(false);
  renderEulaTexts();
  const box = checkbox();
  if (box) box.checked = isEulaAccepted();
  syncContinueButton();
}

async function accept() {
  const settings = appData.settings;
  const before = {
    hadRevision: 'eulaAcceptedRevision' in settings,
    revision: settings.eulaAcceptedRevision,
    hadAt: 'eulaAcceptedAt' in settings,
    at: settings.eulaAcceptedAt,
    servedFromDevServer: page.servedFromDevServer,
  };
  page.servedFromDevServer = false;
  if (recordedEulaRevision(settings) !== CURRENT_EULA_REVISION) {
    settings.eulaAcceptedRevision = CURRENT_EULA_REVISION;
    settings.eulaAcceptedAt = Date.now();
    try {
      await saveData();
    } catch (error) {
      console.warn('[eula] save failed:', error);
      if (before.hadRevision) settings.eulaAcceptedRevision = before.revision;
      else delete settings.eulaAcceptedRevision;
      if (before.hadAt) settings.eulaAcceptedAt = before.at;
      else delete settings.eulaAcceptedAt;
      page.servedFromDevServer = before.servedFromDevServer;
      return false;
    }
  }
  if (settings.onboardingComplete !== true) onboarding.newUserFlow = true;
  return true;
}

async function onContinue() {
  const button = continueButton();
  if (busy || !checkbox()?.checked) return;
  if (onboarding.newUserFlow && isEulaAccepted()) {
    hide(byId('eula-onboarding'));
    await resumeSetup();
    return;
  }
  busy = true;
  button.disabled = true;
  setText(button, translate('eulaContinueBusy'));
  let accepted = false;
  try {
    accepted = await accept();
    if (!accepted) {
      busy = false;
      setText(button, translate('eulaContinueBtn'));
      syncContinueButton();
      await showAlert(translate('eulaAcceptSaveFailedAlert'));
      return;
    }
    updateOnboardingVisibility();
    await runStartupSync();
  } catch (error) {
    console.warn('[startup-sync] failed after the agreement:', error);
  } finally {
    if (busy) {
      busy = false;
      setText(button, translate('eulaContinueBtn'));
      syncContinueButton();
    }
  }
}

async function onBack() {
  await openWelcome();
  if (!isEulaAccepted()) updateOnboardingVisibility();
  else if (inFlow()) showAgreementScreen();
  else updateOnboardingVisibility();
}

export function setSetupResume(resume) {
  resumeSetup = resume;
}

export function wireAgreement(startupSync) {
  runStartupSync = startupSync;
  const box = checkbox();
  box?.addEventListener('change', syncContinueButton);
  // A click on the line outside its link ticks the box, as a click on the box would.
  byId('eula-agree-line')?.addEventListener('click', (event) => {
    if (event.target.closest('a')) return;
    box?.click();
  });
  continueButton()?.addEventListener('click', () => {
    onContinue();
  });
  byId('eula-back-btn')?.addEventListener('click', () => {
    onBack().catch((error) => console.warn('[eula] back failed:', error));
  });
  renderEulaTexts();
  syncContinueButton();
}
