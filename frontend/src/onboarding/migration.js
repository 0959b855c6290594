// Phase "pre" of the overlay: the one elevated clean-up of the 1.x version and its poll.
import { commandApi } from '../app/command-api.js';
import { appData } from '../app/state.js';
import { byId, hide, show, setText, sleep } from '../app/dom.js';
import { translate } from '../i18n/index.js';
import { MIGRATION_LIMIT_MS, MIGRATION_POLL_MS } from './state.js';

// The run sent to the core, kept until it settles: a retry while it is still out (the user has
// not answered the administrator prompt) polls again instead of asking for a second prompt.
let migrationRun = null;
let statusKey = null;
// Set by the overlay: what follows a finished clean-up.
let afterCleanup = () => {};

const button = () => byId('migration-continue-btn');
const statusLine = () => byId('migration-status');

function setStatus(key, isError) {
  statusKey = key;
  const line = statusLine();
  if (!line) return;
  setText(line, key ? translate(key) : '');
  line.classList.toggle('error', Boolean(isError));
  if (key) show(line);
  else hide(line);
}

export function renderMigrationTexts() {
  const b = button();
  if (b && !b.disabled) setText(b, translate(b.dataset.label === 'retry' ? 'migrationTryAgain' : 'migrationContinue'));
  if (statusKey) setText(statusLine(), translate(statusKey));
}

export function prepareMigrationButton() {
  const b = button();
  if (!b) return;
  if (!b.disabled) {
    b.dataset.label = 'continue';
    setText(b, translate('migrationContinue'));
    setStatus(null, false);
  }
}

const STAMP_KEYS = ['migrationRanAtVersion', 'migrationRanAt'];

// The core stamps the data file when the clean-up is done; our copy takes the stamp over, or the
// next save of the copy would wipe it from the file.
async function adoptMigrationStamp() {
  try {
    const onDisk = (await commandApi.loadData())?.settings ?? {};
    for (const key of STAMP_KEYS) if (key in onDisk) appData.settings[key] = onDisk[key];
  } catch (error) {
    console.warn('[migration] could not read the version stamp:', error);
  }
}

function startMigrationRun() {
  const run = { settled: false };
  const call = commandApi.runUpgradeMigration();
  run.done = call
    .then(async (migrated) => {
      if (migrated === true) await adoptMigrationStamp();
    })
    .catch((error) => console.warn('[migration] run_upgrade_migration rejected:', error))
    .finally(() => {
      run.settled = true;
    });
  return run;
}

class MigrationFailure extends Error {}

async function pollUntilDone(run, startedAt) {
  for (;;) {
    await Promise.race([sleep(MIGRATION_POLL_MS), run.done]);
    let pending;
    try {
      pending = await commandApi.migrationPending();
    } catch (error) {
      console.warn('[migration] poll failed:', error);
      throw new MigrationFailure('migrationCleanupRetryGeneric');
    }
    if (pending === false) {
      // The core clears the leftovers, stamps the data file, then answers: the screen moves on
      // once our copy has the stamp, or a save meanwhile would wipe it from the file.
      await run.done;
      return;
    }
    if (run.settled) throw new MigrationFailure('migrationCleanupNeedAdmin');
    if (Date.now() - startedAt > MIGRATION_LIMIT_MS) throw new MigrationFailure('migrationCleanupRetryGeneric');
  }
}

async function onContinue() {
  const b = button();
  if (!b || b.disabled) return;
  const startedAt = Date.now();
  b.disabled = true;
  setStatus('migrationApproveAdminPrompt', false);
  if (!migrationRun || migrationRun.settled) migrationRun = startMigrationRun();
  try {
    await pollUntilDone(migrationRun, startedAt);
    let state;
    try {
      state = await commandApi.onboardingState();
    } catch (error) {
      console.warn('[migration] poll failed:', error);
      throw new MigrationFailure('migrationCleanupRetryGeneric');
    }
    b.disabled = false;
    b.dataset.label = 'continue';
    setStatus(null, false);
    afterCleanup(state);
  } catch (error) {
    b.disabled = false;
    b.dataset.label = 'retry';
    setText(b, translate('migrationTryAgain'));
    setStatus(error instanceof MigrationFailure ? error.message : 'migrationCleanupRetryGeneric', true);
  }
}

export function wireMigration(onCleanupDone) {
  afterCleanup = onCleanupDone;
  button()?.addEventListener('click', () => {
    onContinue();
  });
}
