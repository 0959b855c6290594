// The one-time modal for returning users about blocking through macOS Automation.
import { appData, saveData } from '../app/state.js';
import { byId, hide, show, setText, setMarkup } from '../app/dom.js';
import { translate } from '../i18n/index.js';
import { browserIcons, inlineImages } from '../app/images.js';
import { onboarding, isEulaAccepted, dismissedKeyExists } from './state.js';
import { updateOnboardingVisibility } from './visibility.js';
import { openSetupOverlay, stopRefreshTimer } from './overlay.js';
import { refreshAutomationStates, usesAutomation } from '../setup/browsers.js';

const INTRO_BROWSERS = ['chrome', 'brave', 'edge', 'safari'];
const STACKED_ICONS = ['safari', 'chrome', 'edge', 'brave'];

async function markIntroShown() {
  if (appData.settings.macAutomationIntroShown === true) return;
  appData.settings.macAutomationIntroShown = true;
  try {
    await saveData();
  } catch (error) {
    console.warn('[mac-automation-intro] persist failed:', error);
  }
}

function extensionInstalled(key, entry) {
  const profiles = Array.isArray(entry?.profiles) ? entry.profiles : [];
  if (key === 'safari') return profiles.some((p) => p?.installed === true);
  const profile = profiles.find((p) => p?.isDefault === true) ?? profiles[0];
  return profile?.installed === true;
}

// The rule of the start-up check, in its order of tests; answers whether the modal opened.
export async function maybeOpenIntroModal(state) {
  const settings = appData.settings;
  if (!isEulaAccepted() || settings.welcomeOnboardingShown !== true) return false;
  if (settings.macAutomationIntroShown === true || onboarding.setupOverlayOpen) return false;
  if (!(settings.onboardingComplete === true || dismissedKeyExists())) return false;
  if (onboarding.newUserFlow && !dismissedKeyExists()) return false;
  const states = await refreshAutomationStates();
  const browsers = state?.browsers ?? {};
  const onAutomation = INTRO_BROWSERS.filter((key) => browsers[key]?.installed === true && usesAutomation(key));
  if (onAutomation.length === 0 || onAutomation.every((key) => states[key] === 'granted')) {
    await markIntroShown();
    return false;
  }
  const extensionSomewhere = INTRO_BROWSERS.some(
    (key) => browsers[key]?.installed === true && extensionInstalled(key, browsers[key]),
  );
  if (!(settings.onboardingComplete === true || extensionSomewhere)) return false;
  openIntroModal();
  return true;
}

export function renderIntroTexts() {
  setText(byId('mac-automation-intro-badge'), translate('macAutomationIntroBadge'));
  setText(byId('mac-automation-intro-title'), translate('macAutomationIntroTitle'));
  setMarkup(byId('mac-automation-intro-lead'), translate('macAutomationIntroLeadHtml'), inlineImages());
  setText(byId('mac-automation-intro-automation-browsers'), translate('macAutomationIntroAutomationBrowsers'));
  setText(byId('mac-automation-intro-automation-method'), translate('macAutomationIntroAutomationMethod'));
  setText(byId('mac-automation-intro-firefox-label'), translate('macAutomationIntroFirefoxLabel'));
  setText(byId('mac-automation-intro-extension-method'), translate('macAutomationIntroExtensionMethod'));
  setMarkup(byId('mac-automation-intro-unchanged'), translate('macAutomationIntroUnchangedHtml'));
  setText(byId('mac-automation-intro-review'), translate('macAutomationIntroReviewBtn'));
  setText(byId('close-mac-automation-intro'), translate('macAutomationIntroDismissBtn'));
  const stack = byId('mac-automation-intro-icons');
  if (stack && stack.childElementCount === 0) {
    for (const key of STACKED_ICONS) {
      const img = document.createElement('img');
      img.loading = 'lazy';
      img.src = browserIcons[key];
      img.alt = '';
      img.className = 'stacked-icon';
      stack.append(img);
    }
  }
}

function openIntroModal() {
  renderIntroTexts();
  hide(byId('migration-onboarding'));
  onboarding.setupOverlayOpen = false;
  stopRefreshTimer();
  updateOnboardingVisibility();
  show(byId('mac-automation-intro-modal'));
}

async function dismiss() {
  hide(byId('mac-automation-intro-modal'));
  await markIntroShown();
}

export function wireIntroModal() {
  const modal = byId('mac-automation-intro-modal');
  byId('close-mac-automation-intro')?.addEventListener('click', () => dismiss());
  modal?.addEventListener('click', (event) => {
    if (event.target === modal) dismiss();
  });
  byId('mac-automation-intro-review')?.addEventListener('click', async () => {
    await dismiss();
    await openSetupOverlay();
  });
}

