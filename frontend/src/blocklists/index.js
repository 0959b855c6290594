// The block lists and the block-list editor; install() puts into the shell the hooks its redraw
// and start sequence call, the controls of the cards' column and the console handle's operations.
import { installHooks } from '../app/hooks.js';
import { registerEscapeCloser } from '../app/escape.js';
import { registerInternals } from '../app/internals.js';
import { byId } from '../app/dom.js';
import { onLanguageApplied } from '../i18n/apply.js';
import {
  PROTECTED_APP_NAMES,
  PROTECTED_DOMAINS,
  getMaxOverrideCharsForType,
  isProtectedApp,
  isProtectedDomain,
} from './rules.js';
import { renderBlocklistSelect } from './select.js';
import { closeCardMenus, focusCard, renderBlocklistCards, wireCardGroup } from './cards.js';
import { duplicateBlocklist, getNextCopyName, pendingDeletionId, undoPendingDeletion, wireUndoToast } from './actions.js';
import { wireExportImport } from './export-import.js';
import { closeImportMenu, openBlocklistEditor, wireBlocklistEditor } from '../editor/editor.js';
import { closeEmojiPicker } from '../editor/swatches.js';

function wireBlocklistControls() {
  byId('add-blocklist-btn')?.addEventListener('click', () => {
    closeCardMenus();
    openBlocklistEditor(null);
  });
  // The restored card, drawn before the save is awaited, takes the focus from the toast that goes.
  byId('delete-undo-btn')?.addEventListener('click', () => {
    const restored = pendingDeletionId();
    undoPendingDeletion().catch((error) => console.warn('[blocklists] undo failed:', error));
    if (restored) focusCard(restored);
  });
  wireUndoToast();
  wireCardGroup();
  byId('blocklist-select')?.addEventListener('change', () => renderBlocklistCards());
  document.addEventListener('click', (event) => {
    if (event.target instanceof Element && event.target.closest('.card-menu, .card-menu-btn')) return;
    closeCardMenus();
  });
  wireBlocklistEditor();
}

const blocklistHooks = {
  isProtectedDomain,
  isProtectedApp,
  renderBlocklistSelect,
  renderBlocklistCards: () => renderBlocklistCards(),
  openBlocklistEditor,
  wireExportImport: () => {
    wireExportImport();
    wireBlocklistControls();
  },
};

export function install() {
  registerEscapeCloser(closeEmojiPicker);
  registerEscapeCloser(closeImportMenu);
  registerEscapeCloser(closeCardMenus);

  onLanguageApplied(() => {
    renderBlocklistSelect();
    renderBlocklistCards();
  });

  registerInternals({
    isProtectedApp,
    PROTECTED_APP_NAMES,
    isProtectedDomain,
    PROTECTED_DOMAINS,
    duplicateBlocklist,
    getNextCopyName,
    getMaxOverrideCharsForType,
  });

  installHooks(blocklistHooks);
}
