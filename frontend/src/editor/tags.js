// The tag rows of websites and apps: drawing, selection, removal and their keys.
import { byId, textPart } from '../app/dom.js';
import { arrowTarget, moveRovingStop } from '../app/layers.js';
import { keyOf as pressedKey } from '../app/keys.js';
import { screenTimeLabel } from '../blocklists/rules.js';
import { editor, recordUndo } from './state.js';
import { appDisplayName } from './app-names.js';
import { translateFormat } from '../i18n/index.js';

export const SCREEN_TIME_KEY = '\u0000screen-time';

export const ROWS = {
  websites: { box: 'editor-website-box', tags: 'editor-website-tags', input: 'editor-website-input', kind: 'website' },
  apps: { box: 'editor-app-box', tags: 'editor-app-tags', input: 'editor-app-input', kind: 'app' },
};

let onEntriesChanged = () => {};
export function onTagsChanged(callback) {
  onEntriesChanged = callback;
}

function rowItems(row) {
  if (row === 'websites') {
    return editor.websites.map((site) => ({ key: site, text: site, locked: editor.lockedWebsites.has(site) }));
  }
  const items = editor.apps.map((name) => ({ key: name, text: appDisplayName(name), locked: editor.lockedApps.has(name) }));
  if (editor.screenTime) {
    items.push({ key: SCREEN_TIME_KEY, text: screenTimeLabel(editor.screenTime), locked: editor.lockedApps.has(SCREEN_TIME_KEY) });
  }
  return items;
}

const entriesOf = (row) => (row === 'websites' ? editor.websites : editor.apps);
const focusField = (row) => byId(ROWS[row].input)?.focus();

function changed() {
  renderModalTags();
  onEntriesChanged();
}

// Appends and records one undo entry that removes exactly what was appended.
export function appendEntries(row, values) {
  if (values.length === 0) return;
  const entries = entriesOf(row);
  entries.push(...values);
  recordUndo(ROWS[row].kind, () => {
    for (const value of values) {
      const at = entries.lastIndexOf(value);
      if (at !== -1) entries.splice(at, 1);
      editor.selected[row].delete(value);
    }
    changed();
  });
  changed();
}

function removeOne(row, key) {
  editor.selected[row].delete(key);
  if (key === SCREEN_TIME_KEY) {
    const selection = editor.screenTime;
    editor.screenTime = null;
    recordUndo('ios-screentime-selection-remove', () => {
      editor.screenTime = selection;
      changed();
    });
    changed();
    return;
  }
  const entries = entriesOf(row);
  const at = entries.indexOf(key);
  if (at === -1) return;
  entries.splice(at, 1);
  recordUndo(ROWS[row].kind, () => {
    entries.splice(Math.min(at, entries.length), 0, key);
    changed();
  });
  changed();
}

function removeSelected(row) {
  const items = rowItems(row).filter((item) => editor.selected[row].has(item.key) && !item.locked);
  editor.selected[row].clear();
  if (items.length === 0) {
    changed();
    return;
  }
  const entries = entriesOf(row);
  const removed = [];
  let selection = null;
  for (const item of items) {
    if (item.key === SCREEN_TIME_KEY) {
      selection = editor.screenTime;
      editor.screenTime = null;
    } else {
      entries.splice(entries.indexOf(item.key), 1);
      removed.push(item.key);
    }
  }
  recordUndo(`${ROWS[row].kind}-bulk`, () => {
    entries.push(...removed);
    if (selection) editor.screenTime = selection;
    changed();
  });
  changed();
}

export function clearTagSelections() {
  editor.selected.websites.clear();
  editor.selected.apps.clear();
}

function tag(row, item) {
  const node = document.createElement('div');
  node.className = 'tag';
  node.dataset.key = item.key;
  if (item.locked) node.classList.add('locked');
  if (editor.selected[row].has(item.key)) node.classList.add('selected');
  const text = textPart('tag-text', item.text);
  node.append(text);
  if (!item.locked) {
    const remove = document.createElement('button');
    remove.type = 'button';
    remove.className = 'tag-remove';
    remove.textContent = '×';
    remove.setAttribute('aria-label', translateFormat('removeTagFmt', { name: item.text }));
    remove.addEventListener('click', (event) => {
      event.stopPropagation();
      // Space or Enter (a click without a press) keeps the keyboard among the remove buttons.
      if (event.detail === 0) removeFocused(row, remove);
      else {
        removeOne(row, item.key);
        focusField(row);
      }
    });
    node.append(remove);
  }
  node.addEventListener('click', (event) => {
    event.stopPropagation();
    if (!item.locked) {
      const selected = editor.selected[row];
      if (selected.has(item.key)) selected.delete(item.key);
      else selected.add(item.key);
      renderModalTags();
    }
    focusField(row);
  });
  return node;
}

// A row's remove buttons are one Tab stop; the arrow keys, Home and End move along them and Delete
// or Backspace removes the focused entry.
const removeButtons = (row) => [...(byId(ROWS[row].tags)?.querySelectorAll('.tag-remove') ?? [])];
const keyOf = (button) => button.closest('.tag').dataset.key;

function removeFocused(row, button) {
  const buttons = removeButtons(row);
  const at = buttons.indexOf(button);
  const neighbour = buttons[at + 1] ?? buttons[at - 1] ?? null;
  editor.removeStop[row] = neighbour ? keyOf(neighbour) : null;
  removeOne(row, keyOf(button));
  const next = removeButtons(row).find((b) => keyOf(b) === editor.removeStop[row]);
  if (next) next.focus();
  else focusField(row);
}

function onRemoveKey(row, event) {
  const button = event.target.closest?.('.tag-remove');
  if (!button) return;
  const key = pressedKey(event);
  if (key === 'Delete' || key === 'Backspace') {
    event.preventDefault();
    removeFocused(row, button);
    return;
  }
  const buttons = removeButtons(row);
  const next = arrowTarget(key, buttons.indexOf(button), buttons.length);
  if (next < 0) return;
  event.preventDefault();
  editor.removeStop[row] = keyOf(buttons[next]);
  moveRovingStop(buttons, buttons[next]);
}

export function renderModalTags() {
  for (const row of Object.keys(ROWS)) {
    const container = byId(ROWS[row].tags);
    if (!container) continue;
    const items = rowItems(row);
    const keys = new Set(items.map((item) => item.key));
    for (const key of [...editor.selected[row]]) if (!keys.has(key)) editor.selected[row].delete(key);
    const focused = container.contains(document.activeElement) ? keyOf(document.activeElement) : null;
    container.replaceChildren(...items.map((item) => tag(row, item)));
    const buttons = removeButtons(row);
    const stop = buttons.find((b) => keyOf(b) === editor.removeStop[row]) ?? buttons[0];
    for (const button of buttons) button.tabIndex = button === stop ? 0 : -1;
    buttons.find((b) => keyOf(b) === focused)?.focus({ preventScroll: true });
  }
}

function moveSelection(row, direction) {
  const items = rowItems(row);
  const selected = editor.selected[row];
  const indices = items.map((item, i) => (selected.has(item.key) ? i : -1)).filter((i) => i !== -1);
  const first = indices[0];
  const last = indices[indices.length - 1];
  if (direction < 0) {
    const before = items.slice(0, first).reverse().find((item) => !item.locked);
    selected.clear();
    selected.add(before ? before.key : items[first].key);
  } else {
    const after = items.slice(last + 1).find((item) => !item.locked);
    selected.clear();
    if (after) selected.add(after.key);
    else focusField(row);
  }
  renderModalTags();
}

// Keys of a row's field; answers whether the key was taken.
export function handleTagKeys(row, event) {
  const input = event.currentTarget;
  const key = pressedKey(event);
  const selected = editor.selected[row];
  const modifier = event.metaKey || event.ctrlKey;
  const empty = input.value === '';
  const items = rowItems(row);
  const take = () => {
    event.preventDefault();
    return true;
  };

  if (key === 'Escape' && (editor.selected.websites.size > 0 || editor.selected.apps.size > 0)) {
    clearTagSelections();
    renderModalTags();
    return take();
  }
  if (modifier && !event.altKey && key.toLowerCase() === 'a' && empty) {
    selected.clear();
    for (const item of items) if (!item.locked) selected.add(item.key);
    renderModalTags();
    return take();
  }
  if ((key === 'ArrowLeft' || key === 'ArrowRight') && !modifier && !event.altKey && !event.shiftKey) {
    if (selected.size > 0) {
      moveSelection(row, key === 'ArrowLeft' ? -1 : 1);
      return take();
    }
    if (key === 'ArrowLeft' && empty) {
      const lastUnlocked = [...items].reverse().find((item) => !item.locked);
      if (lastUnlocked) {
        selected.add(lastUnlocked.key);
        renderModalTags();
        return take();
      }
    }
    return false;
  }
  if ((key === 'Backspace' || key === 'Delete') && selected.size > 0) {
    removeSelected(row);
    return take();
  }
  if (key === 'Backspace' && empty) {
    const lastItem = items[items.length - 1];
    if (lastItem && !lastItem.locked) removeOne(row, lastItem.key);
    return take();
  }
  if (key.length === 1 && !modifier && selected.size > 0) {
    selected.clear();
    renderModalTags();
  }
  return false;
}

export function wireTagBoxes() {
  for (const row of Object.keys(ROWS)) {
    byId(ROWS[row].box)?.addEventListener('click', () => focusField(row));
    byId(ROWS[row].tags)?.addEventListener('keydown', (event) => onRemoveKey(row, event));
  }
}
