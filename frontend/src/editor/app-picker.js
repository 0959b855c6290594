// The installed-application picker of the editor, with the system file dialog as a fallback.
import { byId, hide, show, setText } from '../app/dom.js';
import { page } from '../app/state.js';
import { commandApi } from '../app/command-api.js';
import { loadInstalledApps } from '../app/installed-apps.js';
import { editor } from './state.js';
import { appendEntries } from './tags.js';

const picker = { choice: new Set(), failed: false };

const norm = (text) => String(text ?? '').trim().toLowerCase();
const isEntry = (name) => editor.apps.some((entry) => norm(entry) === norm(name));

function line(className, text) {
  const node = document.createElement('p');
  node.className = className;
  node.textContent = text;
  return node;
}

function renderAddButton() {
  const button = byId('app-picker-add');
  const n = [...picker.choice].filter((name) => !isEntry(name)).length;
  button.textContent = n > 0 ? `Add Selected (${n})` : 'Add Selected';
  button.disabled = n === 0;
}

function renderRows() {
  const list = byId('app-picker-list');
  if (!page.installedAppsLoaded) {
    list.replaceChildren(
      line('app-picker-status', picker.failed ? 'Could not scan installed apps. Use "Browse manually..." below.' : 'Scanning installed apps...'),
    );
    renderAddButton();
    return;
  }
  const search = norm(byId('app-picker-search').value);
  const apps = page.installedApps.filter(
    (app) => search === '' || norm(app.display_name).includes(search) || norm(app.process_name).includes(search),
  );
  if (apps.length === 0) {
    list.replaceChildren(line('app-picker-status', search ? 'No apps match your search' : 'No installed apps found'));
    renderAddButton();
    return;
  }
  list.replaceChildren(
    ...apps.map((app) => {
      const row = document.createElement('label');
      row.className = 'app-picker-row';
      const box = document.createElement('input');
      box.type = 'checkbox';
      const present = isEntry(app.process_name);
      box.checked = present || picker.choice.has(app.process_name);
      box.disabled = present;
      row.classList.toggle('present', present);
      box.addEventListener('change', () => {
        if (box.checked) picker.choice.add(app.process_name);
        else picker.choice.delete(app.process_name);
        renderAddButton();
      });
      const names = document.createElement('span');
      names.className = 'app-picker-names';
      names.append(line('app-picker-name', app.display_name));
      if (norm(app.process_name) !== norm(app.display_name)) names.append(line('app-picker-process', app.process_name));
      row.append(box, names);
      return row;
    }),
  );
  renderAddButton();
}

export function closeAppPicker() {
  hide(byId('app-picker-modal'));
  picker.choice.clear();
}

export async function openAppPicker() {
  picker.choice.clear();
  picker.failed = false;
  byId('app-picker-search').value = '';
  show(byId('app-picker-modal'));
  byId('app-picker-search').focus();
  renderRows();
  if (!page.installedAppsLoaded) {
    picker.failed = !(await loadInstalledApps());
    renderRows();
  }
}

async function browseManually() {
  closeAppPicker();
  let names;
  try {
    names = await commandApi.openAppPicker();
  } catch (error) {
    console.warn('[installed-apps] open_app_picker failed:', error);
    return;
  }
  if (!editor.open || !Array.isArray(names)) return;
  const added = [];
  for (const name of names) {
    if (typeof name === 'string' && name !== '' && !editor.apps.includes(name) && !added.includes(name)) added.push(name);
  }
  appendEntries('apps', added);
}

export function wireAppPicker() {
  byId('app-picker-search').addEventListener('input', renderRows);
  byId('app-picker-cancel').addEventListener('click', closeAppPicker);
  byId('app-picker-browse').addEventListener('click', () => browseManually());
  byId('app-picker-add').addEventListener('click', () => {
    const names = [...picker.choice].filter((name) => !isEntry(name));
    closeAppPicker();
    appendEntries('apps', names);
  });
  const modal = byId('app-picker-modal');
  modal.addEventListener('click', (event) => {
    if (event.target === modal) closeAppPicker();
  });
  setText(byId('app-picker-add'), 'Add Selected');
}
