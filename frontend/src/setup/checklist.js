// The browser rows of the setup overlay: one automation or extension row per shown browser,
// rebuilt only when what they show has changed.
import { commandApi } from '../app/command-api.js';
import { byId, element, escapeHtml, flashLabel, setMarkup, show, setShown } from '../app/dom.js';
import { browserIcons } from '../app/images.js';
import { hooks } from '../app/hooks.js';
import { translate, translateFormat } from '../i18n/index.js';
import { onboarding } from '../onboarding/state.js';
import { renderSetupChecklist } from '../onboarding/overlay.js';
import { setMainScreenShown } from '../onboarding/visibility.js';
import {
  BROWSER_LABELS,
  automation,
  browserLabel,
  extensionStatus,
  openExtensionSettingsFor,
  privateWordOf,
  refreshAutomationStates,
  shownSetupBrowsers,
  storePageOf,
  usesAutomation,
} from './browsers.js';
import { copyChip, copyText } from './copy-chip.js';
import { fillScreenshotPanel, screenshotSetOf } from './screenshots.js';
import { showSafariFdaScreen } from './fda.js';

const LABEL_BACK_MS = 1800;
const INSTALL_LABEL_MS = 2000;
const OVERLAY_REFRESH_DELAYS_MS = [1200, 3500];

const rows = {
  signature: '',
  expandedHelpPanels: new Set(),
  duplicateHelpOpen: false,
};

export function forgetSetupRows() {
  rows.signature = '';
  rows.expandedHelpPanels.clear();
  rows.duplicateHelpOpen = false;
}

const flag = (value) => (value === true ? 't' : value === false ? 'f' : '-');

export function rowsSignature(state) {
  const browsers = state?.browsers ?? {};
  return shownSetupBrowsers(state)
    .map((key) => {
      if (usesAutomation(key)) return `${key}:a:${automation.states[key] ?? ''}`;
      const entry = browsers[key];
      let part = `${key}:e:${extensionStatus(key, entry) ?? 'needs-install'}`;
      if (key === 'firefox') part += `:${entry?.nativeHostReady === true}`;
      if (key === 'safari' && Array.isArray(entry?.profiles)) {
        part += `:${flag(entry.needsFdaAccess)}${flag(entry.duplicateExtensions?.detected)}`;
        for (const p of entry.profiles)
          part += `/${flag(p?.installed)}${flag(p?.enabled)}${flag(p?.privateBrowsing)}${flag(p?.websiteAccessAll)}`;
      }
      return part;
    })
    .join('|');
}

const BADGE_KEYS = {
  compliant: 'migrationComplianceOk',
  'needs-deduplicate': 'migrationBadgeDuplicateSafari',
  'needs-enable': 'migrationBadgeDisabled',
  'needs-private': 'migrationBadgeNotPrivate',
  'needs-native-host': 'migrationBadgeNativeHost',
  'needs-fda': 'migrationStatusGrantFda',
  'needs-website-access': 'migrationBadgeNoWebsiteAccess',
};
export const badgeTextOf = (status) => translate(BADGE_KEYS[status] ?? 'migrationBadgeNotInstalled');

// Dictionary markup with the browser's values put in as text; the first {URL_CHIP} becomes a slot.
function fillRowMarkup(el, key, html) {
  let chipPlaced = false;
  const filled = String(html)
    .replaceAll('{BROWSER}', escapeHtml(browserLabel(key)))
    .replaceAll('{PRIV}', escapeHtml(privateWordOf(key)))
    .replace(/\{URL_CHIP\}/g, () => {
      if (chipPlaced) return '';
      chipPlaced = true;
      return '<span class="url-chip-slot"></span>';
    });
  setMarkup(el, filled);
  el.querySelector('.url-chip-slot')?.replaceWith(copyChip(key));
  return el;
}

function button(text, className = 'secondary-btn') {
  const b = element('button', className, text);
  b.type = 'button';
  return b;
}

async function refreshOverlayWithProbe() {
  if (!onboarding.setupOverlayOpen) return;
  try {
    await refreshAutomationStates(true, true);
    const state = await commandApi.onboardingState();
    // Rows rebuilt only when they changed, so the clicked button keeps its label for its time.
    if (onboarding.setupOverlayOpen) renderSetupChecklist(state);
  } catch {
    // The next refresh of the overlay tries again.
  }
}

const scheduleOverlayRefreshes = () => {
  for (const delay of OVERLAY_REFRESH_DELAYS_MS) setTimeout(refreshOverlayWithProbe, delay);
};

// Renders the rows and the setup banner from a new state; rows it leaves as they were stay, so a
// button under the pointer is not replaced by its twin.
async function rerenderFromFreshState() {
  const state = await commandApi.onboardingState();
  renderSetupChecklist(state);
  hooks.showSetupBanner(state);
}

function helpToggle(panelKey, setName) {
  const toggle = button(translate('migrationShowMeHow'), 'show-me-how-btn');
  const chevron = element('span', 'show-me-how-chevron');
  chevron.setAttribute('aria-hidden', 'true');
  chevron.textContent = '›';
  toggle.append(chevron);
  const panel = element('div', 'setup-screenshots hidden');
  fillScreenshotPanel(panel, setName, { arrows: true });
  const apply = (open) => {
    setShown(panel, open);
    toggle.classList.toggle('open', open);
    toggle.setAttribute('aria-expanded', String(open));
  };
  apply(rows.expandedHelpPanels.has(panelKey));
  toggle.addEventListener('click', () => {
    const open = !rows.expandedHelpPanels.has(panelKey);
    if (open) rows.expandedHelpPanels.add(panelKey);
    else rows.expandedHelpPanels.delete(panelKey);
    apply(open);
  });
  return { toggle, panel };
}

function rowFrame(key, status, badgeText) {
  const row = element('div', `migration-browser-row ${status}`);
  row.dataset.browser = key;
  const header = element('div', 'migration-browser-header');
  const icon = element('img', 'migration-browser-icon');
  icon.src = browserIcons[key] ?? browserIcons.chrome;
  icon.alt = '';
  // Blocks, not spans: WebKitGTK leaves a span without a role out of its tree, and with it the
  // text of a span that is a flex item.
  header.append(icon, element('div', 'migration-browser-label', browserLabel(key)));
  header.append(element('div', `migration-badge ${status}`, badgeText));
  row.append(header);
  return row;
}

function automationRow(key) {
  const state = automation.states[key] ?? 'unknown';
  const granted = state === 'granted';
  const status = granted ? 'compliant' : 'needs-enable';
  const row = rowFrame(key, status, translate(granted ? 'migrationBadgeAutomationOn' : 'migrationBadgeAutomationOff'));
  if (granted) return row;
  const label = browserLabel(key);
  const denied = state === 'denied';
  row.append(
    element(
      'p',
      'migration-browser-hint',
      translateFormat(denied ? 'migrationAutomationDeniedHint' : 'migrationAutomationGrantHint', { browser: label }),
    ),
  );
  const primary = button(
    denied ? translate('migrationOpenAutomationSettings') : translateFormat('migrationGrantAutomation', { browser: label }),
    'primary-btn migration-automation-btn',
  );
  primary.addEventListener('click', async () => {
    let opened;
    if (denied) {
      try {
        await commandApi.openAutomationSettings();
        opened = true;
      } catch (error) {
        console.warn('[automation] open settings failed:', error);
        opened = false;
      }
    } else {
      try {
        await commandApi.requestAutomationPermission(label);
        opened = true;
      } catch (error) {
        console.warn('[automation] request permission failed, opening settings:', error);
        // "Opened" only when the settings really opened.
        opened = await commandApi.openAutomationSettings().then(
          () => true,
          () => false,
        );
      }
    }
    flashLabel(primary, translate(opened ? 'migrationOpened' : 'migrationFailed'), LABEL_BACK_MS);
    scheduleOverlayRefreshes();
  });
  const actions = element('div', 'migration-browser-actions');
  const { toggle, panel } = helpToggle(`${key}-automation`, 'automation');
  actions.append(primary, toggle);
  row.append(actions, element('p', 'migration-delay-note', translate('migrationDelayDetectionNote')), panel);
  return row;
}

const INSTALL_HINTS = {
  firefox: 'migrationPostInstallFirefoxMacHtml',
  safari: 'migrationPostInstallSafariHtml',
};

function installPart(row, key) {
  const hint = element('p', 'migration-browser-hint');
  fillRowMarkup(hint, key, translate(INSTALL_HINTS[key] ?? 'migrationPostInstallChromiumMacHtml'));
  const install = button(translate('migrationInstallButton'), 'primary-btn migration-install-btn');
  install.title = translateFormat('migrationInstallStoreTitle', { browser: browserLabel(key) });
  install.addEventListener('click', async () => {
    const url = storePageOf(key);
    try {
      await commandApi.openUrlInBrowser(key, url);
      flashLabel(install, translate('migrationOpened'), INSTALL_LABEL_MS);
    } catch (error) {
      console.warn('[migration] open_url_in_browser failed, falling back to clipboard:', error);
      const copied = await copyText(url).then(
        () => true,
        () => false,
      );
      flashLabel(install, translate(copied ? 'migrationUrlCopied' : 'migrationFailed'), INSTALL_LABEL_MS);
    }
  });
  const actions = element('div', 'migration-browser-actions');
  actions.append(install);
  row.append(hint, actions);
}

function fdaPart(row) {
  const hint = element('p', 'migration-browser-hint');
  setMarkup(hint, translate('safariFdaSetupHintHtml'));
  const open = button(translate('safariFdaOnboardingGrantBtn'), 'primary-btn migration-fda-btn');
  open.addEventListener('click', async () => {
    await showSafariFdaScreen();
    // Back to the overlay as it was.
    show(byId('migration-onboarding'));
    setMainScreenShown(false);
    rerenderFromFreshState().catch((error) => console.warn('[safari-fda] overlay refresh failed:', error));
  });
  const actions = element('div', 'migration-browser-actions');
  actions.append(open);
  row.append(hint, actions);
}

function nativeHostPart(row) {
  const hint = element('p', 'migration-browser-hint');
  setMarkup(hint, translate('migrationFirefoxNativeHostHtml'));
  const connect = button(translate('migrationFirefoxNativeHostButton'), 'primary-btn migration-native-host-btn');
  connect.addEventListener('click', async () => {
    try {
      await commandApi.ensureFirefoxNativeHost();
      await rerenderFromFreshState();
    } catch (error) {
      console.warn('[firefox] ensure_firefox_native_host failed:', error);
    }
  });
  const actions = element('div', 'migration-browser-actions');
  actions.append(connect);
  row.append(hint, actions);
}

function openSettingsButton(key, text) {
  const open = button(text, 'primary-btn migration-open-settings-btn');
  open.addEventListener('click', () => {
    openExtensionSettingsFor(key).catch((error) => console.warn('[migration] open ext settings:', error));
  });
  return open;
}

function duplicatePart(row) {
  const panel = element('div', 'safari-duplicate-panel');
  const intro = element('p', 'safari-duplicate-intro');
  setMarkup(intro, translate('migrationSafariDuplicateIntroHtml'));
  const checkbox = (checked) =>
    `<span class="safari-duplicate-checkbox${checked ? ' safari-duplicate-checkbox-checked' : ''}" role="img" aria-label="${escapeHtml(
      translate(checked ? 'migrationSafariDuplicateCheckboxChecked' : 'migrationSafariDuplicateCheckboxUnchecked'),
    )}"></span>`;
  const steps = element('ol', 'safari-duplicate-steps');
  for (const keyName of ['migrationSafariDuplicateStep1Html', 'migrationSafariDuplicateStep2Html']) {
    const li = element('li');
    setMarkup(li, translate(keyName).replace('{UNCHECKED}', checkbox(false)).replace('{CHECKED}', checkbox(true)));
    steps.append(li);
  }
  const helpText = element('p', 'safari-duplicate-help-text', translate('migrationSafariDuplicateHelpText'));
  setShown(helpText, rows.duplicateHelpOpen);
  const helpToggleBtn = button(translate('migrationSafariDuplicateHelpLink'), 'link-btn safari-duplicate-help-link');
  helpToggleBtn.addEventListener('click', () => {
    rows.duplicateHelpOpen = !rows.duplicateHelpOpen;
    setShown(helpText, rows.duplicateHelpOpen);
  });
  const actions = element('div', 'migration-browser-actions');
  actions.append(openSettingsButton('safari', translate('migrationSafariDuplicateOpenBtn')), helpToggleBtn);
  panel.append(
    intro,
    element('h4', 'safari-duplicate-heading', translate('migrationSafariDuplicateInstructionsHeading')),
    steps,
    actions,
    helpText,
  );
  row.append(panel);
}

const SAFARI_STEPS = [
  ['migrationSafariStepEnable', 'enabled'],
  ['migrationSafariStepPrivate', 'privateBrowsing'],
  ['migrationSafariStepEveryWebsite', 'websiteAccessAll'],
];

function safariStepLines(entry) {
  const profiles = Array.isArray(entry?.profiles) ? entry.profiles : [];
  const list = element('ul', 'safari-step-lines');
  let activeGiven = false;
  SAFARI_STEPS.forEach(([labelKey, field], index) => {
    const text = translateFormat('migrationSafariChecklistLine', { n: index + 1, label: translate(labelKey) });
    const done = profiles.length > 0 && profiles.every((p) => p?.[field] === true);
    const li = element('li', 'safari-step-line');
    if (done) {
      li.classList.add('done');
      li.textContent = `✓ ${text}`;
    } else {
      li.classList.add(activeGiven ? 'pending' : 'active');
      const mark = element('span', activeGiven ? 'safari-step-circle' : 'safari-step-chevron');
      mark.setAttribute('aria-hidden', 'true');
      mark.textContent = activeGiven ? '○' : '›';
      li.append(mark, document.createTextNode(` ${text}`));
      activeGiven = true;
    }
    list.append(li);
  });
  return list;
}

const INSTRUCTION_KEYS = {
  'needs-enable': 'migrationInstructionEnableHtml',
  'needs-website-access': 'migrationInstructionWebsiteAccessHtml',
};

function settingsPart(row, key, status, entry) {
  if (key === 'safari' || status !== 'needs-enable')
    row.append(element('p', 'migration-checklist-done', `✓ ${translate('migrationExtensionInstalledMark')}`));
  if (key === 'safari') {
    row.append(safariStepLines(entry));
  } else {
    const instructionKey =
      INSTRUCTION_KEYS[status] ??
      (key === 'firefox' ? 'migrationInstructionFirefoxPrivateHtml' : 'migrationInstructionChromiumPrivateHtml');
    row.append(fillRowMarkup(element('p', 'migration-browser-instruction'), key, translate(instructionKey)));
  }
  const actions = element('div', 'migration-browser-actions');
  actions.append(openSettingsButton(key, translate('migrationOpenExtensionSettings')));
  let panel = null;
  if (screenshotSetOf(key)) {
    const help = helpToggle(key, key);
    actions.append(help.toggle);
    panel = help.panel;
  }
  row.append(actions, element('p', 'migration-delay-note', translate('migrationDelayDetectionNote')));
  if (panel) row.append(panel);
}

function extensionRow(key, entry) {
  const status = extensionStatus(key, entry) ?? 'needs-install';
  const row = rowFrame(key, status, badgeTextOf(status));
  if (status === 'needs-fda') fdaPart(row);
  else if (status === 'needs-install') installPart(row, key);
  else if (status === 'needs-deduplicate') duplicatePart(row);
  else if (status === 'needs-native-host') nativeHostPart(row);
  else if (status !== 'compliant') settingsPart(row, key, status, entry);
  return row;
}

export function renderSetupRows(state, force = false) {
  const container = byId('migration-browser-rows');
  if (!container) return;
  const signature = rowsSignature(state);
  if (!force && signature === rows.signature) return;
  rows.signature = signature;
  container.replaceChildren();
  for (const key of shownSetupBrowsers(state)) {
    if (!(key in BROWSER_LABELS)) continue;
    container.append(usesAutomation(key) ? automationRow(key) : extensionRow(key, state?.browsers?.[key]));
  }
}
