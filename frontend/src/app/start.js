// The start sequence, in its order.
import { appData, setAppData, page, saveData } from './state.js';
import { commandApi } from './command-api.js';
import { hooks } from './hooks.js';
import { normalizeAppData } from './normalize.js';
import { detectPlatform, isServedFromDevServer } from './platform.js';
import { wireEscape } from './escape.js';
import { wireLayers } from './layers.js';
import { wireHelpMenu } from './help-menu.js';
import { wireFocusRefresh } from './focus.js';
import { wireUpdateBanner, rewriteVersionRows } from './update-check.js';
import { defineInternals } from './internals.js';
import { fillImages } from './images.js';
import { openExternal } from './open-external.js';
import { startupSync } from './startup.js';
import { showLoadError, hideLoadError } from './load-error.js';
import { generateId } from './ids.js';
import { applyLanguage, onLanguageApplied } from '../i18n/apply.js';
import { bindLanguageSources } from '../i18n/index.js';
import { wireLanguagePickers, renderLanguagePickers } from '../appearance/language-picker.js';
import { wireTheme } from '../appearance/theme.js';
import { wireZoom, applySavedZoom } from '../appearance/zoom.js';
import { wireSettingsScreen } from '../settings/settings-screen.js';
import { wireDemoVideo, renderDemoLabels } from '../onboarding/demo-video.js';
import { wireWelcome, runWelcomeIfNeeded, renderWelcomeSteps } from '../onboarding/welcome.js';
import { wireAgreement, renderEulaTexts } from '../onboarding/eula.js';
import { wireOverlay, renderOverlayTexts } from '../onboarding/overlay.js';
import { wireIntroModal, renderIntroTexts } from '../onboarding/intro-modal.js';
import { wireSettingsHelpButtons } from '../onboarding/replay.js';
import { isEulaAccepted } from '../onboarding/state.js';
import { reportFirstScreen, markStartStep } from '../bridge.js';

// Links that leave the page go to the shell's opener.
function wireOutsideLinks() {
  document.addEventListener('click', (event) => {
    const link = event.target.closest?.('a[target="_blank"]');
    if (!link?.href) return;
    event.preventDefault();
    openExternal(link.href);
  });
}

function wireDragRegions() {
  document.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    if (!event.target.hasAttribute('data-drag-region')) return;
    commandApi.startDragging().catch(() => {});
  });
}

// Whether the data arrived; without them the sequence stops behind the load-error screen.
async function loadAppData() {
  let loaded;
  try {
    loaded = await commandApi.loadData();
  } catch (error) {
    await showLoadError(error, start);
    return false;
  }
  hideLoadError();
  const { data, changed } = normalizeAppData(loaded);
  setAppData(data);
  if (changed) await saveData();
  return true;
}

export async function start() {
  bindLanguageSources({ settings: () => appData.settings });
  fillImages();
  detectPlatform();
  if (!(await loadAppData())) return;
  markStartStep('data-read');
  hooks.noteAppsAtLoad();
  page.servedFromDevServer = isServedFromDevServer();
  hooks.wireTitleBarScroll();
  wireOutsideLinks();
  wireDragRegions();
  wireAgreement(startupSync);
  // The main screen's controls: the blocks screen's first, then the Schedule tab's.
  hooks.wireBlocks();
  hooks.wireSchedules();
  wireEscape();
  wireLayers();
  wireDemoVideo();
  wireWelcome();
  wireOverlay();
  for (const redraw of [
    renderLanguagePickers,
    renderEulaTexts,
    renderWelcomeSteps,
    renderDemoLabels,
    renderOverlayTexts,
    renderIntroTexts,
    rewriteVersionRows,
    () => hooks.renderCalendar(),
  ])
    onLanguageApplied(redraw);
  wireTheme();
  applyLanguage();
  markStartStep('language');
  wireLanguagePickers(applyLanguage);
  wireSettingsScreen();
  wireUpdateBanner();
  await applySavedZoom();
  markStartStep('zoom');
  wireZoom();
  wireHelpMenu();
  wireSettingsHelpButtons();
  hooks.wireDiagnostics();
  hooks.wireExportImport();
  wireFocusRefresh();
  hooks.wireStopAll();
  hooks.wireUninstall();
  wireIntroModal();
  hooks.wireGraceInput();
  hooks.wireBlockingMethodToggle();
  hooks.loadEnforcementSwitch().catch((error) => console.warn('[enforcement] read failed:', error));
  defineInternals({ generateId });
  await runWelcomeIfNeeded();
  markStartStep('welcome');
  if (isEulaAccepted()) await startupSync();
  reportFirstScreen();
}
