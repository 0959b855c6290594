// Export and import of all block lists with their schedules (the settings dialog's buttons).
import { appData, saveData } from '../app/state.js';
import { commandApi } from '../app/command-api.js';
import { render } from '../app/render.js';
import { byId } from '../app/dom.js';
import { onAction } from '../app/guard.js';
import { generateId } from '../app/ids.js';
import { translate, translateFormat } from '../i18n/index.js';
import { buildExchangeText, exchangeEntries, readImportEntry } from './exchange.js';
import { NAME_MAX, nextCopyNameForStem, storeScheduleDraft } from './rules.js';
import { refusedAsTooLarge } from './browser-limit.js';

const EXPORT_FILE_NAME = 'zorv-block-rules.json';

const message = (text, title, kind) => commandApi.message(text, { title, kind });

export async function exportBlocklists() {
  const title = translate('settingsExportBlocklistsBtn');
  try {
    if (appData.blocklists.length === 0) {
      await message(translate('exportBlocklistsEmpty'), title, 'info');
      return;
    }
    const path = await commandApi.saveFileDialog({
      title: translate('exportBlocklistsSaveTitle'),
      defaultPath: EXPORT_FILE_NAME,
      filters: [{ name: 'JSON', extensions: ['json'] }],
    });
    if (!path) return;
    await commandApi.writeTextFile(path, buildExchangeText(appData));
    await message(translateFormat('exportBlocklistsSuccessFmt', { n: appData.blocklists.length, path }), title, 'info');
  } catch (error) {
    console.warn('[export] blocklists:', error);
    await message(translate('exportBlocklistsFailed'), title, 'error').catch(() => {});
  }
}

async function readEntries(path) {
  try {
    return exchangeEntries(JSON.parse(await commandApi.readTextFile(path)));
  } catch (error) {
    console.warn('[import] parse blocklists:', error);
    return null;
  }
}

function uniqueName(name) {
  const trimmed = name.trim() || translate('importBlocklistDefaultName');
  const cut = trimmed.slice(0, NAME_MAX);
  if (!appData.blocklists.some((list) => list.name === cut)) return cut;
  return nextCopyNameForStem(cut, appData.blocklists, translate('blocklistDuplicateSuffix'));
}

export async function importBlocklists() {
  const title = translate('settingsImportBlocklistsBtn');
  let path;
  try {
    path = await commandApi.openFileDialog({
      title: translate('importBlocklistsOpenTitle'),
      multiple: false,
      filters: [
        { name: 'JSON', extensions: ['json'] },
        { name: 'All files', extensions: ['*'] },
      ],
    });
  } catch (error) {
    console.warn('[import] blocklists:', error);
    await message(translate('importBlocklistsFailed'), title, 'error').catch(() => {});
    return;
  }
  if (!path) return;
  const entries = await readEntries(path);
  if (!entries) {
    await message(translate('importBlocklistsParseFailed'), title, 'error').catch(() => {});
    return;
  }
  const read = entries.map((entry) => readImportEntry(entry, translate('importBlocklistDefaultName'))).filter(Boolean);
  if (read.length === 0) {
    await message(translate('importBlocklistsInvalidFile'), title, 'warning').catch(() => {});
    return;
  }
  // Each entry is a new list: all its websites are added, as the editor would add them.
  if (read.some(({ record }) => refusedAsTooLarge({ id: generateId(), ...record }))) return;
  let confirmed = false;
  try {
    confirmed = await commandApi.ask(translateFormat('importBlocklistsConfirmFmt', { n: read.length }), { title, kind: 'warning' });
  } catch (error) {
    console.warn('[import] blocklists:', error);
  }
  if (!confirmed) return;
  for (const { record, schedule } of read) {
    const list = { id: generateId(), ...record, name: uniqueName(record.name) };
    appData.blocklists.push(list);
    if (schedule) storeScheduleDraft(appData.settings, list.id, schedule);
  }
  try {
    await saveData();
  } catch (error) {
    // The lists stay in memory; the next save writes them.
    render();
    console.warn('[import] blocklists:', error);
    await message(translate('importBlocklistsFailed'), title, 'error').catch(() => {});
    return;
  }
  render();
  await message(translateFormat('importBlocklistsSuccessFmt', { n: read.length }), title, 'info').catch(() => {});
}

export function wireExportImport() {
  onAction(byId('settings-export-blocklists-btn'), () => exportBlocklists(), 'export');
  onAction(byId('settings-import-blocklists-btn'), () => importBlocklists(), 'import');
}
