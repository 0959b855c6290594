// The diagnostics dialog: the core's report shown section by section, refreshed and copied.
import { appData } from '../app/state.js';
import { commandApi } from '../app/command-api.js';
import { byId, element, flashLabel, hide, setText, show, textPart } from '../app/dom.js';
import { translate, translateFormat } from '../i18n/index.js';
import { browserLabel } from '../setup/browsers.js';
import { isProtectedDomain } from '../blocklists/rules.js';
import {
  automationStateOf,
  automationTableRows,
  extensionTableCells,
  extensionTableRows,
} from './diagnostics-rules.js';

const COPY_FLASH_MS = 2000;
const NONE = '—';

// The last report loaded (null when the last load failed) and the number of the newest load.
const diagnostics = { report: null, loads: 0 };

const modal = () => byId('diagnostics-modal');
const content = () => byId('diagnostics-content');
const refreshButton = () => byId('diagnostics-refresh-btn');

const present = (value) => value !== undefined && value !== null && value !== '';
const shown = (value) => (present(value) ? String(value) : NONE);
const localTime = (ms) =>
  typeof ms === 'number' && Number.isFinite(ms) && ms !== 0 ? new Date(ms).toLocaleString(translate('locale')) : NONE;
const yesNo = (value) => (typeof value === 'boolean' ? translate(value ? 'diagnosticsYes' : 'diagnosticsNo') : NONE);
const HOST_LOG_NAME = 'native-host.log';
const lines = (value) => (Array.isArray(value) ? value.map((line) => String(line ?? '')) : []);

function section(titleText) {
  const el = element('section', 'diag-section');
  el.append(element('h3', 'diag-section-title', titleText));
  return el;
}

function row(parent, labelText, valueText, style) {
  const el = element('div', 'diag-row');
  el.append(textPart('diag-label', labelText), textPart(style ? `diag-value diag-${style}` : 'diag-value', valueText));
  parent.append(el);
  return el;
}

function preBox(parent, items, style, name) {
  const box = element('pre', style ? `diag-pre diag-${style}` : 'diag-pre', items.join('\n'));
  // The box scrolls, so a keyboard user must be able to reach it; it is named after its row or section.
  box.tabIndex = 0;
  box.setAttribute('aria-label', name ?? parent.querySelector('.diag-section-title')?.textContent ?? '');
  parent.append(box);
  return box;
}

// A list row whose entries go in a box, or "—" when there are none.
function listRow(parent, labelKey, items) {
  const label = translateFormat(labelKey, { n: items.length });
  if (items.length === 0) row(parent, label, NONE);
  else {
    row(parent, label, '');
    preBox(parent, items, undefined, label);
  }
}

const MARKS = { yes: ['✓', 'diag-mark-yes'], no: ['✗', 'diag-mark-no'], unknown: ['•', 'diag-mark-unknown'] };
function markCell(state, labelText) {
  const [mark, className] = MARKS[state] ?? MARKS.unknown;
  const cell = element('td', className);
  cell.append(element('span', 'diag-mark', mark));
  if (labelText) cell.append(document.createTextNode(` ${labelText}`));
  return cell;
}

function table(parent, headKeys, bodyRows) {
  const el = element('table', 'diag-table');
  const head = element('tr');
  for (const key of headKeys) head.append(element('th', '', translate(key)));
  el.append(element('thead'));
  el.tHead.append(head);
  const body = element('tbody');
  for (const cells of bodyRows) {
    const tr = element('tr');
    tr.append(...cells);
    body.append(tr);
  }
  el.append(body);
  parent.append(el);
}

function appSection(report) {
  const el = section(translate('diagnosticsAppSection'));
  row(el, translate('diagnosticsOsArch'), `${shown(report.app?.os)} / ${shown(report.app?.arch)}`);
  return el;
}

// The host leaves the blocks' own lists out of a message too large for the browser (the whole
// list of blocked sites still goes): an empty list is then counted from the block's list here.
function domainCount(block) {
  const sent = Array.isArray(block?.domains) ? block.domains.length : 0;
  if (sent > 0) return sent;
  const list = appData.blocklists.find((l) => l.id === block?.blocklistId);
  const sites = Array.isArray(list?.websites) ? list.websites : [];
  return sites.filter((site) => typeof site === 'string' && site.trim() !== '' && !isProtectedDomain(site)).length;
}

function blockValue(block) {
  const domains = domainCount(block);
  let value = block?.source === 'schedule' ? 'schedule' : 'one-off';
  if (present(block?.endsAt)) value += ` until ${localTime(block.endsAt)}`;
  return `${value} · ${domains} ${domains === 1 ? 'domain' : 'domains'}`;
}

function blockingSection(report) {
  const current = report.current_blocking ?? {};
  const el = section(translate('diagnosticsCurrentlyBlocking'));
  const blocks = Array.isArray(current.blocks) ? current.blocks : [];
  for (const block of blocks) {
    const name = present(block?.name) ? String(block.name) : shown(block?.blocklistId);
    row(el, present(block?.emoji) ? `${block.emoji} ${name}` : name, blockValue(block));
  }
  if (blocks.length === 0) row(el, translate('diagnosticsActiveSources'), translate('diagnosticsActiveSourcesNone'));
  listRow(el, 'diagnosticsDomainsCount', lines(current.domains));
  if (typeof current.domains_left_out === 'number' && current.domains_left_out > 0) {
    row(el, translate('diagnosticsDomainsLeftOut'), String(current.domains_left_out), 'error');
  }
  listRow(el, 'diagnosticsAppsCount', lines(current.apps));
  return el;
}

function migrationSection(report) {
  const migration = report.migration ?? {};
  const el = section(translate('diagnosticsMigrationSection'));
  row(el, translate('diagnosticsWasV1x'), yesNo(migration.came_from_v1x));
  const residue = lines(migration.residue_items);
  if (residue.length > 0) {
    row(el, translate('diagnosticsLeftoverFiles'), translateFormat('diagnosticsLeftoverFoundFmt', { n: residue.length }), 'error');
    preBox(el, residue, 'error');
  } else row(el, translate('diagnosticsLeftoverFiles'), translate('diagnosticsFullyMigrated'), 'success');
  row(el, translate('diagnosticsStampedVersion'), shown(migration.ran_at_version));
  row(el, translate('diagnosticsStampedAt'), localTime(migration.ran_at_ms));
  return el;
}

// Yes in the success style for true, No in the error style otherwise; `inverted` swaps the styles.
function stateRow(parent, labelKey, value, inverted = false) {
  const good = value === true;
  row(parent, translate(labelKey), yesNo(good), good !== inverted ? 'success' : 'error');
}

function fdaSection(report) {
  const fda = report.fda;
  if (fda?.applicable !== true) return null;
  const el = section(translate('diagnosticsFullDiskAccess'));
  stateRow(el, 'diagnosticsFdaLiveGranted', fda.live_granted);
  if (typeof fda.safari_plist_readable === 'boolean') stateRow(el, 'diagnosticsSafariPlistReadable', fda.safari_plist_readable);
  else row(el, translate('diagnosticsSafariPlistReadable'), NONE);
  row(el, translate('diagnosticsOnboardingMarker'), present(fda.onboarding_choice) ? String(fda.onboarding_choice) : translate('diagnosticsMarkerNotSet'));
  if (fda.safariNeedsFdaAccess !== undefined) stateRow(el, 'diagnosticsSafariFdaRequired', fda.safariNeedsFdaAccess, true);
  return el;
}

const AUTOMATION_CELLS = {
  granted: ['yes', 'diagnosticsAutomationGranted'],
  denied: ['no', 'diagnosticsAutomationDenied'],
  unknown: ['unknown', 'diagnosticsAutomationUnknown'],
};

function automationSection(report, settings) {
  if (report.automation?.applicable !== true) return null;
  const el = section(translate('diagnosticsAutomationSection'));
  el.append(element('p', 'settings-hint', translate('diagnosticsAutomationSectionHint')));
  const rows = automationTableRows(report, settings).map((key) => {
    const [mark, labelKey] = AUTOMATION_CELLS[automationStateOf(report, key)];
    return [element('td', '', browserLabel(key)), markCell(mark, translate(labelKey))];
  });
  table(el, ['diagnosticsThBrowser', 'diagnosticsThAutomation'], rows);
  el.dataset.table = 'automation';
  return el;
}

function extensionSection(report, settings) {
  const el = section(translate('diagnosticsBrowsersSection'));
  el.append(element('p', 'settings-hint', translate('diagnosticsBrowsersSectionHintMacExtension')));
  const rows = extensionTableRows(report, settings).map((key) => [
    element('td', '', browserLabel(key)),
    ...extensionTableCells(report, key).map((state) => markCell(state)),
  ]);
  table(el, ['diagnosticsThBrowser', 'diagnosticsThExtInstalled', 'diagnosticsThExtEnabled', 'diagnosticsThExtPrivate'], rows);
  el.dataset.table = 'extension';
  return el;
}

function enforcementSection(report, enforcementOn) {
  const el = section(translate('diagnosticsEnforcementSection'));
  if (enforcementOn) row(el, translate('diagnosticsForceClose'), translate('diagnosticsForceCloseEnabled'), 'success');
  else row(el, translate('diagnosticsForceClose'), translate('diagnosticsForceCloseDisabled'), 'muted');
  const grace = report.enforcer?.grace_seconds;
  row(el, translate('diagnosticsGracePeriod'), present(grace) ? `${grace}s` : NONE);
  return el;
}

function logSection(report) {
  const log = lines(report.recent_log);
  const hostLog = lines(report.host_log);
  if (log.length + hostLog.length === 0) return null;
  const el = section(translateFormat('diagnosticsRecentLogSection', { n: log.length + hostLog.length }));
  if (log.length > 0) preBox(el, log);
  if (hostLog.length > 0) {
    row(el, HOST_LOG_NAME, '');
    preBox(el, hostLog, undefined, HOST_LOG_NAME);
  }
  return el;
}

function appDataSection(report) {
  const data = report.app_data ?? {};
  const el = section(translate('diagnosticsAppDataSection'));
  if (present(data.path)) row(el, translate('diagnosticsPath'), String(data.path));
  if (present(data.error)) el.append(element('p', 'diag-error', String(data.error)));
  if (present(data.pretty_json)) preBox(el, [String(data.pretty_json)]);
  return el;
}

export function renderReport(report, enforcementOn, settings = appData.settings) {
  const sections = [
    appSection(report),
    blockingSection(report),
    migrationSection(report),
    fdaSection(report),
    automationSection(report, settings),
    extensionSection(report, settings),
    enforcementSection(report, enforcementOn),
    logSection(report),
    appDataSection(report),
  ];
  content()?.replaceChildren(...sections.filter(Boolean));
}

const boxes = () => [...(content()?.querySelectorAll('pre') ?? [])];

function scrollPositions() {
  return { content: content()?.scrollTop ?? 0, boxes: boxes().map((box) => box.scrollTop) };
}

function restoreScroll(positions) {
  const el = content();
  if (el) el.scrollTop = positions.content;
  boxes().forEach((box, index) => {
    if (index < positions.boxes.length) box.scrollTop = positions.boxes[index];
  });
}

async function loadReport({ keepScroll }) {
  const ticket = ++diagnostics.loads;
  const positions = keepScroll ? scrollPositions() : null;
  const button = refreshButton();
  if (button) button.disabled = true;
  if (!keepScroll) content()?.replaceChildren(element('p', 'diag-loading', translate('diagnosticsLoading')));
  try {
    const received = await commandApi.getSystemDiagnostics();
    const enforcementOn = await commandApi.getEnforcementEnabled().then((value) => value === true, () => false);
    if (ticket !== diagnostics.loads) return;
    const report = received && typeof received === 'object' ? received : {};
    diagnostics.report = received;
    setText(byId('diagnostics-version'), present(report.app?.version) ? `v${report.app.version}` : '');
    renderReport(report, enforcementOn);
    if (positions) restoreScroll(positions);
  } catch (error) {
    if (ticket !== diagnostics.loads) return;
    console.warn('[diagnostics] load failed:', error);
    diagnostics.report = null;
    const message = typeof error === 'string' ? error : error?.message || String(error);
    content()?.replaceChildren(element('p', 'diag-error', translateFormat('diagnosticsLoadFailedFmt', { message })));
    setText(byId('diagnostics-version'), '');
  } finally {
    if (ticket === diagnostics.loads && button) button.disabled = false;
  }
}

async function copyReport() {
  const button = byId('diagnostics-copy-btn');
  if (diagnostics.report === null) {
    flashLabel(button, translate('diagnosticsCopyFailed'), COPY_FLASH_MS);
    return;
  }
  try {
    await navigator.clipboard.writeText(JSON.stringify(diagnostics.report, null, 2));
    flashLabel(button, translate('diagnosticsCopied'), COPY_FLASH_MS);
  } catch (error) {
    console.warn('[diagnostics] copy failed:', error);
    flashLabel(button, translate('diagnosticsCopyFailed'), COPY_FLASH_MS);
  }
}

export function openDiagnostics() {
  show(modal());
  loadReport({ keepScroll: false }).catch((error) => console.warn('[diagnostics] load failed:', error));
}

export function wireDiagnostics() {
  byId('settings-diagnostics-btn')?.addEventListener('click', openDiagnostics);
  byId('diagnostics-close-btn')?.addEventListener('click', () => hide(modal()));
  refreshButton()?.addEventListener('click', () => {
    if (refreshButton().disabled) return;
    loadReport({ keepScroll: true }).catch((error) => console.warn('[diagnostics] refresh failed:', error));
  });
  byId('diagnostics-copy-btn')?.addEventListener('click', () => {
    copyReport().catch((error) => console.warn('[diagnostics] copy failed:', error));
  });
  const m = modal();
  m?.addEventListener('click', (event) => {
    if (event.target === m) hide(m);
  });
}
