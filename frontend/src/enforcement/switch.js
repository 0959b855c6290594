// The browser-protection switches (setup overlay and settings), their lock and descriptions, and
// the grace-period row.
import { commandApi } from '../app/command-api.js';
import { byId, hide, setMarkup, setShown, setText, show } from '../app/dom.js';
import { hooks } from '../app/hooks.js';
import { appData } from '../app/state.js';
import { translate } from '../i18n/index.js';
import { onboarding } from '../onboarding/state.js';

export const GRACE_MIN = 5;
export const GRACE_MAX = 300;
export const GRACE_DEFAULT = 60;

export const grace = { lastAccepted: GRACE_DEFAULT };
let switchWired = false;

const checkboxes = () => [...document.querySelectorAll('.enforcement-toggle-input')];

// An active block that runs and is not paused, or a schedule active now.
export function blockRunsNow(data, now) {
  const block = (data?.activeBlocks ?? []).some(
    (b) =>
      typeof b?.startTime === 'number' &&
      b.startTime <= now &&
      (b.endTime === undefined || b.endTime === null || b.endTime > now) &&
      b.isPaused !== true,
  );
  return block || (data?.schedules ?? []).some((s) => hooks.isScheduleActive(s, now));
}

export const clampGrace = (value) => Math.min(GRACE_MAX, Math.max(GRACE_MIN, value));

function setCheckboxes(value) {
  for (const box of checkboxes()) box.checked = value;
  const overlayBox = byId('enforcement-toggle-input');
  const block = byId('migration-enforcement-block');
  block?.classList.toggle('enforcement-on', overlayBox?.checked === true);
  block?.classList.toggle('enforcement-off', overlayBox?.checked !== true);
  showGraceRow(checkboxes().some((box) => box.checked));
}

export async function refreshEnforcementLocks() {
  for (const box of checkboxes()) {
    const tooltip = box.closest('.enforcement-switch')?.querySelector('.enforcement-switch-tooltip');
    let locked = false;
    try {
      locked = box.checked && blockRunsNow(await commandApi.loadData(), Date.now());
    } catch {
      locked = false;
    }
    box.disabled = locked;
    setText(tooltip, locked ? translate('settingsEnforcementLockedTooltip') : '');
    setShown(tooltip, locked);
  }
}

async function onSwitchChange(event) {
  const value = event.target.checked;
  setCheckboxes(value);
  try {
    setCheckboxes((await commandApi.setEnforcementEnabled(value)) === true);
  } catch (error) {
    console.warn('[enforcement-toggle] set failed:', error);
    setCheckboxes(!value);
  }
  await refreshEnforcementLocks();
}

export async function loadEnforcementSwitch() {
  if (checkboxes().length === 0) return;
  let value = false;
  try {
    value = (await commandApi.getEnforcementEnabled()) === true;
  } catch (error) {
    console.warn('[enforcement-toggle] read failed:', error);
  }
  setCheckboxes(value);
  await refreshEnforcementLocks();
  if (switchWired) return;
  switchWired = true;
  for (const box of checkboxes()) box.addEventListener('change', onSwitchChange);
}

export async function refreshEnforcementDescriptions(state) {
  let firefox;
  const browsers = state?.browsers ?? onboarding.lastSetupState?.browsers;
  if (browsers) firefox = browsers.firefox?.installed === true;
  else firefox = await commandApi.isFirefoxInstalled().then((v) => v === true, () => false);
  setText(byId('migration-enforcement-headline'), translate('migrationEnforcementHeadline'));
  setMarkup(
    byId('migration-enforcement-desc'),
    translate(firefox ? 'migrationEnforcementDescMacFirefox' : 'migrationEnforcementDescMacAutomation'),
  );
  setText(byId('migration-enforcement-note'), translate('migrationEnforcementDisableNote'));
  setText(byId('settings-enforcement-label'), translate('settingsEnforcementRowLabel'));
  setText(
    byId('settings-enforcement-hint'),
    translate(firefox ? 'settingsEnforcementRowHintMacFirefox' : 'settingsEnforcementRowHintMacAutomation'),
  );
}

// --- Grace period ---

const graceInput = () => byId('settings-grace-input');

function showGraceRow(shown) {
  const row = byId('settings-grace-row');
  setShown(row, shown);
  setShown(graceInput(), shown);
  if (!shown) {
    const error = byId('settings-grace-error');
    setText(error, '');
    hide(error);
    return;
  }
  refreshGraceLock();
}

export function refreshGraceLock(now = Date.now()) {
  const row = byId('settings-grace-row');
  const input = graceInput();
  if (!row || !input || row.classList.contains('hidden')) return;
  const locked = blockRunsNow(appData, now);
  input.disabled = locked;
  input.setAttribute('aria-disabled', String(locked));
  const tooltip = byId('settings-grace-tooltip');
  setText(tooltip, locked ? translate('settingsEnforcementLockedTooltip') : '');
  setShown(tooltip, locked);
}

const failureText = (error) =>
  typeof error === 'string' ? error : error?.message || translate('gracePeriodUpdateFailed');

async function onGraceChange() {
  const input = graceInput();
  const error = byId('settings-grace-error');
  if (blockRunsNow(appData, Date.now())) {
    input.value = String(grace.lastAccepted);
    refreshGraceLock();
    return;
  }
  const parsed = Number.parseInt(input.value, 10);
  if (Number.isNaN(parsed)) {
    input.value = String(grace.lastAccepted);
    return;
  }
  const seconds = clampGrace(parsed);
  input.value = String(seconds);
  // The answer may come after the user typed on: it only replaces what this change put there.
  const shown = (value) => {
    if (input.value === String(seconds)) input.value = String(value);
  };
  try {
    const stored = await commandApi.setExtensionGraceSeconds(seconds);
    grace.lastAccepted = stored;
    shown(stored);
    setText(error, '');
    hide(error);
  } catch (failure) {
    setText(error, failureText(failure));
    show(error);
    shown(grace.lastAccepted);
  }
}

export async function wireGraceInput() {
  const input = graceInput();
  if (!input) return;
  input.addEventListener('change', () => {
    onGraceChange().catch((error) => console.warn('[grace] change failed:', error));
  });
  try {
    const seconds = await commandApi.getExtensionGraceSeconds();
    input.value = String(seconds);
    grace.lastAccepted = seconds;
    refreshGraceLock();
  } catch (error) {
    console.warn('[grace] read failed:', error);
  }
}

export function renderEnforcementTexts() {
  setText(byId('settings-grace-label'), translate('gracePeriodLabel'));
  setText(byId('settings-grace-hint'), translate('gracePeriodHint'));
}
