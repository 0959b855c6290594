// Duplicating, deleting (with the five-second undo) and reordering block lists.
import { appData, saveData } from '../app/state.js';
import { showAlert } from '../app/alert.js';
import { hooks } from '../app/hooks.js';
import { render } from '../app/render.js';
import { byId, hide, show, setText } from '../app/dom.js';
import { generateId } from '../app/ids.js';
import { translate, translateFormat } from '../i18n/index.js';
import {
  DEFAULT_EMOJI,
  appNamesOf,
  captureScheduleDraft,
  getNextCopyName as nextCopyName,
  hasScheduleWithSegments,
  normalizeOverrideDifficulty,
  normalizeScreenTimeSelection,
  runningBlockOf,
  storeScheduleDraft,
} from './rules.js';
import { chooseBlocklist, selectedBlocklistId } from './select.js';

const UNDO_MS = 5000;

export const getNextCopyName = (record) => nextCopyName(record, appData.blocklists, translate('blocklistDuplicateSuffix'));

export function duplicateBlocklist(id) {
  const source = appData.blocklists.find((list) => list.id === id);
  if (!source) return null;
  const copy = {
    id: generateId(),
    name: getNextCopyName(source),
    mode: source.mode || 'blocklist',
    color: source.color ?? null,
    emoji: source.emoji || DEFAULT_EMOJI,
    websites: Array.isArray(source.websites) ? [...source.websites] : [],
    apps: appNamesOf(source),
    iosScreenTimeSelection: normalizeScreenTimeSelection(source),
    showItemDetails: source.showItemDetails !== false,
    alwaysShowInSchedule: source.alwaysShowInSchedule !== false,
    overrideDifficulty: normalizeOverrideDifficulty(source.overrideDifficulty, 50),
  };
  appData.blocklists.push(copy);
  const draft = captureScheduleDraft(appData, source.id);
  if (draft) storeScheduleDraft(appData.settings, copy.id, draft);
  saveData().catch((error) => console.warn('[blocklists] save after duplicate failed:', error));
  const wasSelected = selectedBlocklistId() === source.id;
  render();
  if (wasSelected) chooseBlocklist(source.id);
  return copy;
}

// --- deletion --------------------------------------------------------------------------------

let pending = null; // {record, blocks, timer, left, since}

function hideToast() {
  hide(byId('delete-undo-toast'));
}

// The toast's time stops while the focus or the pointer is inside it, and runs on from where it
// stopped once neither is.
const toastHeld = { focus: false, pointer: false };

function runUndoTime() {
  if (!pending) return;
  const held = toastHeld.focus || toastHeld.pointer;
  if (held && pending.timer !== null) {
    clearTimeout(pending.timer);
    pending.timer = null;
    pending.left -= Date.now() - pending.since;
  } else if (!held && pending.timer === null) {
    pending.since = Date.now();
    pending.timer = setTimeout(() => {
      commitPendingDeletion().catch((error) => console.warn('[blocklists] commit failed:', error));
    }, Math.max(0, pending.left));
  }
}

export function wireUndoToast() {
  const toast = byId('delete-undo-toast');
  if (!toast) return;
  const hold = (part, value) => {
    toastHeld[part] = value;
    runUndoTime();
  };
  toast.addEventListener('focusin', () => hold('focus', true));
  toast.addEventListener('focusout', (event) => hold('focus', toast.contains(event.relatedTarget)));
  toast.addEventListener('pointerenter', () => hold('pointer', true));
  toast.addEventListener('pointerleave', () => hold('pointer', false));
}

function putBack(record, blocks) {
  appData.blocklists.push(record);
  appData.activeBlocks.push(...blocks);
}

export async function commitPendingDeletion() {
  if (!pending) return;
  const { record, blocks, timer } = pending;
  pending = null;
  clearTimeout(timer);
  hideToast();
  try {
    await saveData();
  } catch (error) {
    // What the user sees must match the file: the list is still there.
    putBack(record, blocks);
    render();
    console.warn('[blocklists] delete failed:', error);
    await showAlert(translateFormat('deleteBlocklistFailedFmt', { name: record.name }));
    return;
  }
  if (blocks.length > 0) await hooks.updateHostsFile();
}

export const pendingDeletionId = () => pending?.record.id ?? null;

export async function undoPendingDeletion() {
  if (!pending) return;
  const { record, blocks, timer } = pending;
  pending = null;
  clearTimeout(timer);
  hideToast();
  putBack(record, blocks);
  render();
  // Another save may have written the whole record meanwhile, so the restored list is saved now.
  try {
    await saveData();
  } catch (error) {
    console.warn('[blocklists] restore failed:', error);
    await showAlert(translateFormat('restoreBlocklistFailedFmt', { name: record.name }));
    return;
  }
  if (blocks.length > 0) await hooks.updateHostsFile();
}

export function deleteBlocklist(id, now = Date.now()) {
  const record = appData.blocklists.find((list) => list.id === id);
  if (!record) return false;
  if (runningBlockOf(appData, id, now)) {
    window.alert(translateFormat('deleteBlocklistDeniedActiveBlockFmt', { name: record.name }));
    return false;
  }
  if (hasScheduleWithSegments(appData, id)) {
    window.alert(translateFormat('deleteBlocklistDeniedActiveScheduleFmt', { name: record.name }));
    return false;
  }
  // The earlier deletion's save is sent before this one changes the copy.
  commitPendingDeletion().catch((error) => console.warn('[blocklists] commit failed:', error));
  const blocks = appData.activeBlocks.filter((b) => b.blocklistId === id);
  appData.blocklists = appData.blocklists.filter((list) => list.id !== id);
  appData.activeBlocks = appData.activeBlocks.filter((b) => b.blocklistId !== id);
  if (selectedBlocklistId() === id) chooseBlocklist(null);
  render();
  setText(byId('delete-undo-message'), translateFormat('deleteUndoToastFmt', { name: record.name }));
  // The toast was hidden (above) and held nothing; a pointer resting where it comes up enters it
  // at its next move.
  Object.assign(toastHeld, { focus: false, pointer: false });
  show(byId('delete-undo-toast'));
  pending = { record, blocks, timer: null, left: UNDO_MS, since: 0 };
  runUndoTime();
  return true;
}

// --- order -----------------------------------------------------------------------------------

export async function storeOrder(ids) {
  const byKey = new Map(appData.blocklists.map((list) => [list.id, list]));
  const ordered = ids.map((id) => byKey.get(id)).filter(Boolean);
  for (const list of appData.blocklists) if (!ordered.includes(list)) ordered.push(list);
  appData.blocklists = ordered;
  try {
    await saveData();
  } catch (error) {
    console.warn('[blocklists] save after reorder failed:', error);
  }
  hooks.renderTitleBarRow();
  hooks.renderCalendar();
}
