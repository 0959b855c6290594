// The block-list editor: opening, typed and imported entries, the import menu, undo, saving and
// closing.
import { appData, saveData } from '../app/state.js';
import { commandApi } from '../app/command-api.js';
import { hooks } from '../app/hooks.js';
import { render } from '../app/render.js';
import { byId, hide, show, isShown, setShown } from '../app/dom.js';
import { closeWhenFocusLeaves, focusOpenerFrom, focusPopupItem, wireArrowKeys } from '../app/layers.js';
import { generateId } from '../app/ids.js';
import { showAlert } from '../app/alert.js';
import { translate } from '../i18n/index.js';
import {
  DEFAULT_EMOJI,
  NAME_MAX,
  appNamesOf,
  isListActive,
  isProtectedApp,
  normalizeScreenTimeSelection,
  trimWhiteSpace,
} from '../blocklists/rules.js';
import { refusedAsTooLarge, tellWebsitesLeftOutBeside } from '../blocklists/browser-limit.js';
import { chooseBlocklist, selectedBlocklistId } from '../blocklists/select.js';
import { renderBlocklistCards } from '../blocklists/cards.js';
import { classifyDomains, domainsFromTextFile, domainsToAdd } from './domains.js';
import { WEBSITE_PRESETS, PRESET_MENU } from './presets.js';
import { editor, recordUndo, resetEditorState, runUndo } from './state.js';
import { SCREEN_TIME_KEY, appendEntries, clearTagSelections, handleTagKeys, onTagsChanged, renderModalTags, wireTagBoxes } from './tags.js';
import { closeEmojiPicker, loadSwatches, removeTint, selectedColor, selectedEmoji, wireSwatches } from './swatches.js';
import { challengeForSave, loadChallenge, wireChallengeFields } from './challenge.js';
import { closeAppPicker, openAppPicker, wireAppPicker } from './app-picker.js';
import { keyOf } from '../app/keys.js';

const INVALID_HINT_MS = 3000;
const REFUSAL_MS = 2000;

const modal = () => byId('blocklist-editor-modal');
const nameInput = () => byId('editor-name');
const websiteInput = () => byId('editor-website-input');
const appInput = () => byId('editor-app-input');

const timers = { invalid: null, websiteRefusal: null, appRefusal: null };
// A refusal shows in the field's placeholder, which a screen reader does not announce: its live
// region says it too.
const REFUSAL_STATUS = { websiteRefusal: 'editor-website-refusal', appRefusal: 'editor-app-refusal' };

function websitePlaceholder() {
  return editor.websites.length === 0 ? translate('placeholderWebsiteExample') : '';
}

function refreshPlaceholders() {
  if (!timers.websiteRefusal) websiteInput().placeholder = websitePlaceholder();
  if (!timers.appRefusal) appInput().placeholder = translate('placeholderAppExample');
}

function showInvalidHint(shown) {
  clearTimeout(timers.invalid);
  timers.invalid = null;
  setShown(byId('editor-invalid-domain'), shown);
  if (shown) {
    timers.invalid = setTimeout(() => {
      hide(byId('editor-invalid-domain'));
      timers.invalid = null;
    }, INVALID_HINT_MS);
  }
}

function showRefusal(input, key, which, restore) {
  clearTimeout(timers[which]);
  input.placeholder = translate(key);
  input.classList.add('error');
  byId(REFUSAL_STATUS[which]).textContent = translate(key);
  timers[which] = setTimeout(() => {
    timers[which] = null;
    input.classList.remove('error');
    input.placeholder = restore();
    byId(REFUSAL_STATUS[which]).textContent = '';
  }, REFUSAL_MS);
}

function clearFieldTimers() {
  for (const key of Object.keys(timers)) {
    clearTimeout(timers[key]);
    timers[key] = null;
  }
  hide(byId('editor-invalid-domain'));
  for (const id of Object.values(REFUSAL_STATUS)) byId(id).textContent = '';
  websiteInput().classList.remove('error');
  appInput().classList.remove('error');
}

// Enter or Space in the website field; answers whether the text held invalid pieces.
function addTypedWebsites({ forSave = false, bySpace = false } = {}) {
  const input = websiteInput();
  const { invalid, refused, accepted, remaining } = classifyDomains(input.value);
  if (forSave && refused.length > 0) {
    input.value = '';
    showRefusal(input, 'cannotBlockDomainPlaceholder', 'websiteRefusal', websitePlaceholder);
    return { stop: true };
  }
  showInvalidHint(invalid.length > 0);
  if (refused.length > 0) showRefusal(input, 'cannotBlockDomainPlaceholder', 'websiteRefusal', websitePlaceholder);
  const added = [];
  for (const site of accepted) if (!editor.websites.includes(site) && !added.includes(site)) added.push(site);
  appendEntries('websites', added);
  // Space's own action is suppressed, so the field keeps a separator for it: what is typed next
  // is a piece of its own, not glued to the invalid one.
  input.value = bySpace && remaining !== '' ? `${remaining} ` : remaining;
  return { stop: invalid.length > 0 };
}

function addTypedApp({ quiet = false } = {}) {
  const input = appInput();
  const name = input.value.trim();
  input.value = '';
  if (name === '') return;
  if (isProtectedApp(name)) {
    if (!quiet) showRefusal(input, 'cannotBlockSelfAppPlaceholder', 'appRefusal', () => translate('placeholderAppExample'));
    return;
  }
  if (!editor.apps.includes(name)) appendEntries('apps', [name]);
}

function setAdvancedOpen(open) {
  byId('editor-advanced-btn').setAttribute('aria-expanded', String(open));
  setShown(byId('editor-advanced-panel'), open);
}

export function addDomainsToModal(texts) {
  appendEntries('websites', domainsToAdd(texts, editor.websites));
}

export function setModalData({ websites = [], apps = [], screenTime = null, lockedWebsites = [], lockedApps = [] }) {
  editor.websites = [...websites];
  editor.apps = [...apps];
  editor.screenTime = screenTime;
  editor.lockedWebsites = new Set(lockedWebsites);
  editor.lockedApps = new Set(lockedApps);
  clearTagSelections();
  renderModalTags();
  refreshPlaceholders();
}

// --- import menu -----------------------------------------------------------------------------

// A menu button: opening focuses the first item, the arrow keys, Home and End move among the
// items, and closing with the focus inside (Escape, a choice) gives it back to the button. The
// items are no Tab stops; Tab leaves the menu, which closes it.
const IMPORT_ITEM = '[role="menuitem"]';

function setImportMenu(open, { giveFocusBack = true } = {}) {
  const menu = byId('editor-import-menu');
  if (!open && giveFocusBack) focusOpenerFrom(menu, byId('editor-import-btn'));
  setShown(menu, open);
  byId('editor-import-btn').setAttribute('aria-expanded', String(open));
  if (open) focusPopupItem(menu, IMPORT_ITEM);
}

export function closeImportMenu(options) {
  if (!isShown(byId('editor-import-menu'))) return false;
  setImportMenu(false, options);
  return true;
}

async function importFromTextFile() {
  closeImportMenu();
  try {
    const path = await commandApi.openFileDialog({
      title: translate('importWebsitesPickFileTitle'),
      multiple: false,
      filters: [
        { name: 'Text', extensions: ['txt', 'list', 'csv'] },
        { name: 'All files', extensions: ['*'] },
      ],
    });
    if (!path || !editor.open) return;
    const text = await commandApi.readTextFile(path);
    if (!editor.open) return;
    const texts = domainsFromTextFile(text);
    const websites = [...editor.websites, ...domainsToAdd(texts, editor.websites)];
    const draft = {
      id: editor.editingId ?? generateId(),
      name: nameInput().value.trim().slice(0, NAME_MAX),
      emoji: selectedEmoji() || DEFAULT_EMOJI,
      color: selectedColor() ?? null,
      websites,
    };
    if (!refusedAsTooLarge(draft, editor.websites)) addDomainsToModal(texts);
  } catch (error) {
    console.warn('[import] text file:', error);
  }
}

function renderPresetItems() {
  const container = byId('editor-import-presets');
  container.replaceChildren(
    ...PRESET_MENU.map(([preset, key]) => {
      const item = document.createElement('button');
      item.type = 'button';
      item.setAttribute('role', 'menuitem');
      item.tabIndex = -1;
      item.dataset.preset = preset;
      item.textContent = translate(key);
      item.addEventListener('click', () => {
        closeImportMenu();
        addDomainsToModal(WEBSITE_PRESETS[preset]);
      });
      return item;
    }),
  );
}

// --- opening and closing ---------------------------------------------------------------------

export function openBlocklistEditor(listOrId = null) {
  const list =
    typeof listOrId === 'string' ? appData.blocklists.find((l) => l.id === listOrId) ?? null : listOrId ?? null;
  resetEditorState();
  editor.open = true;
  editor.editingId = list?.id ?? null;
  editor.showDetailsAtOpen = list?.showItemDetails !== false;
  const active = list ? isListActive(appData, list.id, Date.now()) : false;

  byId('editor-title').textContent = translate(list ? 'editBlocklist' : 'createBlocklist');
  const name = nameInput();
  name.value = String(list?.name ?? '').slice(0, NAME_MAX);
  name.classList.remove('error');
  editor.previous.name = name.value;
  clearFieldTimers();
  websiteInput().value = '';
  appInput().value = '';

  loadChallenge(list, active);
  loadSwatches(list);
  setShown(byId('editor-active-warning'), active);
  const websites = list && Array.isArray(list.websites) ? list.websites.filter((w) => typeof w === 'string') : [];
  const apps = list ? appNamesOf(list) : [];
  const screenTime = list ? normalizeScreenTimeSelection(list) : null;
  setModalData({
    websites,
    apps,
    screenTime,
    lockedWebsites: active ? websites : [],
    lockedApps: active ? [...apps, ...(screenTime ? [SCREEN_TIME_KEY] : [])] : [],
  });
  byId('editor-show-details').checked = list?.showItemDetails !== false;
  setAdvancedOpen(false);
  setImportMenu(false);
  show(modal());
  modal().scrollTop = 0;
  byId('blocklist-editor-content').scrollTop = 0;
}

function closeEditor() {
  closeEmojiPicker();
  closeAppPicker();
  setImportMenu(false);
  clearFieldTimers();
  removeTint();
  hide(modal());
  nameInput().value = '';
  websiteInput().value = '';
  appInput().value = '';
  resetEditorState();
  setModalData({});
}

export function cancelEditor() {
  if (!editor.open) return;
  const list = appData.blocklists.find((l) => l.id === editor.editingId);
  if (list && list.showItemDetails !== editor.showDetailsAtOpen) {
    list.showItemDetails = editor.showDetailsAtOpen;
    renderBlocklistCards();
  }
  closeEditor();
}

// --- saving ----------------------------------------------------------------------------------

async function saveEditor() {
  if (!editor.open || editor.saving) return;
  const name = nameInput();
  const trimmed = name.value.trim().slice(0, NAME_MAX);
  name.classList.toggle('error', trimmed === '');
  const websites = trimWhiteSpace(websiteInput().value) === '' ? { stop: false } : addTypedWebsites({ forSave: true });
  if (trimmed === '' || websites.stop) return;
  addTypedApp({ quiet: true });

  const stored = appData.blocklists.find((l) => l.id === editor.editingId) ?? null;
  const record = {
    id: stored?.id ?? generateId(),
    name: trimmed,
    mode: 'blocklist',
    color: selectedColor() ?? null,
    emoji: selectedEmoji() || DEFAULT_EMOJI,
    websites: [...editor.websites],
    apps: [...editor.apps],
    iosScreenTimeSelection: editor.screenTime ?? null,
    showItemDetails: byId('editor-show-details').checked,
    alwaysShowInSchedule: stored ? stored.alwaysShowInSchedule !== false : true,
    overrideDifficulty: challengeForSave(),
  };
  if (refusedAsTooLarge(record, stored?.websites)) return;
  const before = appData.blocklists;
  appData.blocklists = stored
    ? before.map((l) => (l.id === stored.id ? record : l))
    : [...before, record];
  editor.saving = true;
  try {
    await saveData();
  } catch (error) {
    // The file still holds the old lists; so does the page, and the editor keeps the edits.
    appData.blocklists = before;
    editor.saving = false;
    console.warn('[blocklist-editor] save failed:', error);
    await showAlert(translate('saveBlocklistFailed'));
    return;
  }
  editor.saving = false;
  if (isListActive(appData, record.id, Date.now())) {
    Promise.resolve()
      .then(() => hooks.updateHostsFile())
      .then(() => hooks.syncSchedulesToHelper())
      .then(() => hooks.updateBlockedApps())
      .catch((error) => console.warn('[blocklist-editor] pushes failed:', error));
    // Sites added to a list that blocks beside others may be more than the host can send.
    const before = new Set(stored?.websites ?? []);
    if (record.websites.some((site) => !before.has(site))) tellWebsitesLeftOutBeside(record.id);
  }
  closeEditor();
  render();
  if (!stored && appData.blocklists.length === 1) chooseBlocklist(record.id);
  else if (selectedBlocklistId()) chooseBlocklist(selectedBlocklistId());
}

// --- undo key --------------------------------------------------------------------------------

function handleUndoKey(event) {
  if (!editor.open || !(event.metaKey || event.ctrlKey) || event.shiftKey || keyOf(event).toLowerCase() !== 'z') return;
  const website = websiteInput();
  const app = appInput();
  const focused = document.activeElement;
  const field = [website, app].find((input) => input === focused && input.value !== '') ??
    [website, app].find((input) => input.value !== '');
  if (field) field.value = '';
  else if (!runUndo()) return;
  event.preventDefault();
  event.stopImmediatePropagation();
}

// --- wiring ----------------------------------------------------------------------------------

export function wireBlocklistEditor() {
  renderPresetItems();
  wireTagBoxes();
  wireChallengeFields();
  wireAppPicker();
  wireSwatches();
  onTagsChanged(refreshPlaceholders);

  nameInput().addEventListener('input', () => {
    const previous = editor.previous.name;
    editor.previous.name = nameInput().value;
    recordUndo('name', () => {
      nameInput().value = previous;
      editor.previous.name = previous;
      nameInput().classList.remove('error');
    });
  });

  nameInput().addEventListener('keydown', (event) => {
    if (keyOf(event) !== 'Enter' || event.isComposing) return;
    event.preventDefault();
    saveEditor();
  });
  websiteInput().addEventListener('keydown', (event) => {
    if (handleTagKeys('websites', event)) return;
    const key = keyOf(event);
    if ((key === 'Enter' || key === ' ') && trimWhiteSpace(websiteInput().value) !== '') {
      event.preventDefault();
      addTypedWebsites({ bySpace: key === ' ' });
    }
  });
  appInput().addEventListener('keydown', (event) => {
    if (handleTagKeys('apps', event)) return;
    if (keyOf(event) === 'Enter' && appInput().value.trim() !== '') {
      event.preventDefault();
      addTypedApp();
    }
  });

  byId('editor-advanced-btn').addEventListener('click', () => {
    setAdvancedOpen(byId('editor-advanced-btn').getAttribute('aria-expanded') !== 'true');
  });
  byId('editor-import-btn').addEventListener('click', (event) => {
    event.stopPropagation();
    setImportMenu(!isShown(byId('editor-import-menu')));
  });
  byId('editor-import-file').addEventListener('click', () => importFromTextFile());
  wireArrowKeys(byId('editor-import-menu'), IMPORT_ITEM);
  closeWhenFocusLeaves(document.querySelector('.editor-import'), () => closeImportMenu({ giveFocusBack: false }));
  document.addEventListener('click', (event) => {
    const menu = byId('editor-import-menu');
    if (!isShown(menu) || menu.contains(event.target) || byId('editor-import-btn').contains(event.target)) return;
    closeImportMenu();
  });

  byId('editor-browse-apps').addEventListener('click', () => openAppPicker());

  byId('editor-show-details').addEventListener('change', () => {
    const list = appData.blocklists.find((l) => l.id === editor.editingId);
    if (!list) return;
    list.showItemDetails = byId('editor-show-details').checked;
    renderBlocklistCards();
  });

  byId('editor-save-btn').addEventListener('click', () => saveEditor());
  byId('editor-cancel-btn').addEventListener('click', cancelEditor);
  // A backdrop click meant for an open picker or menu closes only that. The picker closes on the
  // press already, so whether one was open is read in the capture phase, before that.
  let pressClosesPopover = false;
  modal().addEventListener(
    'mousedown',
    (event) => {
      pressClosesPopover = event.target === modal() && (isShown(byId('emoji-picker-popover')) || isShown(byId('editor-import-menu')));
    },
    true,
  );
  modal().addEventListener('click', (event) => {
    if (event.target !== modal()) return;
    const popoverWasOpen = pressClosesPopover;
    pressClosesPopover = false;
    const closedPopover = closeEmojiPicker() || closeImportMenu();
    if (!popoverWasOpen && !closedPopover) cancelEditor();
  });
  window.addEventListener('keydown', handleUndoKey, true);
}
