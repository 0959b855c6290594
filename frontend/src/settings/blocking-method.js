// The settings screen's "Blocking mechanism" section: one select per browser and its change flow.
import { appData } from '../app/state.js';
import { commandApi } from '../app/command-api.js';
import { hooks } from '../app/hooks.js';
import { byId, setShown } from '../app/dom.js';
import { browserIcons } from '../app/images.js';
import { translate, translateFormat } from '../i18n/index.js';
import { blockingMethodOf } from '../setup/browsers.js';

export const METHOD_BROWSERS = ['safari', 'chrome', 'edge', 'brave'];
const LABEL_KEYS = {
  safari: 'settingsBlockingMethodSafari',
  chrome: 'settingsBlockingMethodChrome',
  edge: 'settingsBlockingMethodEdge',
  brave: 'settingsBlockingMethodBrave',
};

let changeHandlersBound = false;
// Browsers whose change is on its way to the core; a read answered meanwhile leaves their select.
const changing = new Set();

const selectOf = (key) => byId(`blocking-method-${key}`);
const body = () => byId('settings-blocking-method-body');
const toggle = () => byId('settings-blocking-method-toggle');

const failureText = (error) => (typeof error === 'string' && error ? error : error?.message || null);

function storeMethods(map) {
  const methods = {};
  for (const [key, method] of Object.entries(map && typeof map === 'object' ? map : {}))
    if (typeof method === 'string') methods[key] = method;
  appData.settings.blockingMethods = methods;
}

function showMethods(skipChanging = false) {
  for (const key of METHOD_BROWSERS) {
    const select = selectOf(key);
    if (select && !(skipChanging && changing.has(key))) select.value = blockingMethodOf(key);
  }
}

export function setSectionExpanded(expanded) {
  setShown(body(), expanded);
  toggle()?.setAttribute('aria-expanded', String(expanded));
  byId('settings-blocking-method-section')?.classList.toggle('expanded', expanded);
}

export function renderBlockingMethodLabels() {
  for (const key of METHOD_BROWSERS)
    selectOf(key)?.setAttribute('aria-label', translateFormat('settingsBlockingMethodAriaFmt', { label: translate(LABEL_KEYS[key]) }));
}

// After a failure the selects show what the core holds: a set-up failure keeps the new method
// stored. Only when that read fails too does the select go back to the method it had.
async function showStoredMethods(key, before) {
  try {
    storeMethods(await commandApi.getBlockingMethods());
    showMethods();
  } catch (error) {
    console.warn('[blocking-method] read failed:', error);
    const select = selectOf(key);
    if (select) select.value = before;
  }
}

export async function changeBlockingMethod(key, chosen) {
  const select = selectOf(key);
  const before = blockingMethodOf(key);
  const method = chosen === 'extension' ? 'extension' : 'automation';
  if (select) select.disabled = true;
  changing.add(key);
  try {
    storeMethods(await commandApi.setBlockingMethod(key, method));
    showMethods();
    await hooks.applyBlockingMethodChange(key, method);
  } catch (error) {
    console.warn('[blocking-method] set failed:', error);
    await showStoredMethods(key, before);
    await commandApi
      .message(failureText(error) ?? 'Could not change blocking method.', { title: 'Blocking method', kind: 'error' })
      .catch((failure) => console.warn('[blocking-method] message dialog failed:', failure));
  } finally {
    changing.delete(key);
    if (select) select.disabled = false;
  }
}

function bindChangeHandlers() {
  if (changeHandlersBound) return;
  changeHandlersBound = true;
  for (const key of METHOD_BROWSERS)
    selectOf(key)?.addEventListener('change', (event) => {
      changeBlockingMethod(key, event.target.value).catch((error) => console.warn('[blocking-method] change failed:', error));
    });
}

// At each opening of the settings screen.
export async function loadBlockingMethods() {
  // What the page holds shows at once and a choice made before the read answers counts; the read
  // only corrects the selects.
  for (const key of METHOD_BROWSERS) {
    const icon = selectOf(key)?.closest('.blocking-method-row')?.querySelector('.blocking-method-icon');
    if (icon && browserIcons[key]) icon.src = browserIcons[key];
  }
  renderBlockingMethodLabels();
  bindChangeHandlers();
  showMethods(true);
  try {
    storeMethods(await commandApi.getBlockingMethods());
  } catch (error) {
    console.warn('[blocking-method] read failed:', error);
  }
  showMethods(true);
  await hooks.refreshSafariFdaSettingsRow();
}

export function wireBlockingMethodToggle() {
  toggle()?.addEventListener('click', () => setSectionExpanded(body()?.classList.contains('hidden') ?? false));
}
