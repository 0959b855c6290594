// The roads from the first start to the main screen, in a real browser against the real core.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync, rmSync, mkdirSync, existsSync, readdirSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { launchBrowser } from './support/browser.mjs';
import { DATA_FILE } from './support/test-host.mjs';
import {
  startApp,
  assertClean,
  screenshot,
  visible,
  isHidden,
  until,
  settled,
  pauseClock,
  holdCalls,
  releaseHeld,
  PINNED_TIME,
  ONBOARDING_DISMISSED_KEY,
} from './support/roads.mjs';
import { appVersion } from './support/test-host.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// The page's clock starts at the pinned time and then runs on.
const assertAcceptedNow = (at) =>
  assert.ok(at >= PINNED_TIME.getTime() && at < PINNED_TIME.getTime() + 60000, `accepted at ${at}`);

const HOSTS_WITH_1X_SECTION =
  '127.0.0.1 localhost\n# Zorv Block Start\n0.0.0.0 reddit.com\n# Zorv Block End\n10.1.1.1 nas.home\n';
const HELPER = ['Library', 'PrivilegedHelperTools', 'com.zorv.block.helper'];

// A 1.x user's machine under the root: a hosts section and the helper.
function leave1xLeftovers(h) {
  h.writeRootFile(['etc', 'hosts'], HOSTS_WITH_1X_SECTION);
  h.writeRootFile(HELPER, '1.x helper');
}

// What the real root script leaves: the section gone, other lines kept, a copy in "backups".
function assertCleanedUp(host) {
  assert.equal(host.readRootFile(['etc', 'hosts']), '127.0.0.1 localhost\n10.1.1.1 nas.home\n');
  assert.equal(existsSync(join(host.root, ...HELPER)), false);
  const backups = join(dirname(host.dataFilePath()), 'backups');
  const copies = readdirSync(backups);
  assert.equal(copies.length >= 1, true);
  assert.equal(readFileSync(join(backups, copies[0]), 'utf8'), HOSTS_WITH_1X_SECTION);
}

const returningUser = (settings = {}) => ({
  blocklists: [
    {
      id: 'list1',
      name: 'Work',
      mode: 'blocklist',
      websites: ['news.example'],
      apps: [],
      color: '#B8D1DE',
      emoji: '💼',
      overrideDifficulty: { type: 'random-words', count: 50 },
    },
  ],
  activeBlocks: [],
  schedules: [],
  settings: {
    welcomeOnboardingShown: true,
    onboardingComplete: true,
    macAutomationIntroShown: true,
    // The Now tab's memory of the list as its first selection writes it, so these roads save nothing.
    alwaysOnMode: { list1: false },
    preferredStartMode: { list1: false },
    instantBlockDuration: { list1: 60 },
    ...settings,
  },
});

test('a fresh user goes from the welcome screen through the agreement and the setup overlay', async (t) => {
  const { host, app, page } = await startApp(browser, t);
  await visible(page, '#welcome-onboarding');
  assert.equal(await page.textContent('#welcome-onboarding h1'), 'Welcome to Zorv Block');
  // Without Firefox the welcome shows two steps, numbered 1 and 2.
  assert.equal(await isHidden(page, '#welcome-step-2'), true);
  assert.equal(await page.textContent('#welcome-step-3-number'), '2');
  assert.equal(await isHidden(page, '#main-content'), true);
  // The welcome screen is the first screen: start-up is reported without the user's time on it.
  await until(() => host.count('shell:first_screen_drawn') === 1);
  // On macOS the native title-bar buttons serve; the page's own stay hidden.
  assert.equal(await page.$eval('body', (b) => b.classList.contains('mac')), true);
  assert.equal(await isHidden(page, '#window-controls'), true);
  await screenshot(page, 'welcome.png');

  // The demo panel opens and its video is our own file, served by the asset table.
  await page.click('#welcome-demo-toggle');
  assert.equal(await page.getAttribute('#welcome-demo-toggle', 'aria-expanded'), 'true');
  const duration = await page.$eval('#welcome-demo-video', async (video) => {
    if (video.readyState < 1) await new Promise((resolve) => video.addEventListener('loadedmetadata', resolve, { once: true }));
    return video.duration;
  });
  assert.ok(duration > 20 && duration < 40, `demo video lasts ${duration} s`);
  assert.equal(await page.getAttribute('#welcome-demo-play', 'aria-label'), 'Play demo video');

  await page.click('#welcome-get-started');
  await visible(page, '#eula-onboarding');
  assert.equal(await page.isDisabled('#eula-continue-btn'), true);
  // The line outside its link ticks the box.
  await page.click('#eula-agree-line', { position: { x: 5, y: 5 } });
  assert.equal(await page.isChecked('#eula-agree-checkbox'), true);
  assert.equal(await page.isDisabled('#eula-continue-btn'), false);
  await page.click('#eula-continue-btn');

  // The new-user flow opens the overlay in mode "fresh".
  await visible(page, '#migration-phase-post');
  assert.equal(await page.textContent('#migration-ext-title'), 'Enable Zorv Block in your browsers');
  assert.equal(await isHidden(page, '#migration-checklist'), true);
  assert.equal(await isHidden(page, '#migration-back-btn'), false);

  // "Back" shows the agreement ticked; "Continue" reopens the overlay and saves nothing. The first
  // choice of the default list is written once the start-up sync has drawn the main screen.
  await until(() => host.readDataFile()?.settings?.alwaysOnMode !== undefined);
  const savesBefore = host.count('save_data');
  await page.click('#migration-back-btn');
  await visible(page, '#eula-onboarding');
  assert.equal(await page.isChecked('#eula-agree-checkbox'), true);
  await page.click('#eula-continue-btn');
  await visible(page, '#migration-phase-post');
  assert.equal(host.count('save_data'), savesBefore);

  await page.click('#migration-done-btn');
  await visible(page, '#main-content');
  assert.equal(host.count('shell:first_screen_drawn'), 1);
  assert.equal(await isHidden(page, '#migration-onboarding'), true);
  assert.equal(await isHidden(page, '#eula-onboarding'), true);
  await until(() => host.readDataFile()?.settings?.macAutomationIntroShown === true);
  await screenshot(page, 'main.png');

  const data = host.readDataFile();
  assert.equal(data.settings.welcomeOnboardingShown, true);
  assert.equal(data.settings.eulaAcceptedRevision, 1);
  assertAcceptedNow(data.settings.eulaAcceptedAt);
  assert.equal(data.settings.onboardingComplete, true);
  assert.equal(data.settings.macAutomationIntroShown, true);
  assert.equal('eulaAccepted' in data.settings, false);
  assert.equal(data.blocklists.length, 1);
  assert.deepEqual(
    { name: data.blocklists[0].name, emoji: data.blocklists[0].emoji, color: data.blocklists[0].color },
    { name: 'Distractions', emoji: '🚫', color: '#B8D1DE' },
  );
  assert.equal(data.blocklists[0].websites.length, 3);
  assert.deepEqual(data.blocklists[0].overrideDifficulty, { type: 'random-words', count: 50 });
  assert.equal(host.count('enforcer_start') >= 1, true);
  assert.ok(await page.evaluate((key) => localStorage.getItem(key), ONBOARDING_DISMISSED_KEY));
  assertClean(app);
});

test('a user who saw the welcome but did not accept starts on the agreement, and the start saves nothing', async (t) => {
  const { host, app, page } = await startApp(browser, t, {
    prepare: (h) => h.writeDataFile({ ...returningUser({ onboardingComplete: false, macAutomationIntroShown: false }) }),
  });
  await visible(page, '#eula-onboarding');
  // The core hands the two unset agreement keys over as null; they count as absent.
  assert.equal(host.commands.find((c) => c.cmd === 'load_data') !== undefined, true);
  const loaded = await page.evaluate(() => window.__RARAZIVID_INTERNALS__.appData.settings);
  assert.equal('eulaAcceptedRevision' in loaded, false);
  await pauseClock(page);
  await settled(host);
  assert.equal(host.count('save_data'), 0);
  assert.equal(await isHidden(page, '#welcome-onboarding'), true);
  assert.equal(await isHidden(page, '#main-content'), true);
  assertClean(app);
});

for (const { name, settings, gate } of [
  { name: 'revision 1', settings: { eulaAcceptedRevision: 1, eulaAcceptedAt: 1700000000000 }, gate: false },
  { name: 'the older "eulaAccepted": true', settings: { eulaAccepted: true }, gate: false },
  { name: 'revision 2', settings: { eulaAcceptedRevision: 2, eulaAcceptedAt: 1700000000000 }, gate: true },
]) {
  test(`an agreement recorded as ${name} ${gate ? 'shows the gate again' : 'leads straight to the main screen'}`, async (t) => {
    const { host, app, page } = await startApp(browser, t, {
      prepare: (h) => h.writeDataFile(returningUser(settings)),
      dismissedBefore: true,
      latestVersion: '3.2',
    });
    if (gate) {
      await visible(page, '#eula-onboarding');
      assert.equal(await page.isChecked('#eula-agree-checkbox'), false);
      await page.check('#eula-agree-checkbox');
      await page.click('#eula-continue-btn');
    }
    await visible(page, '#main-content');
    assert.equal(await isHidden(page, '#eula-onboarding'), true);
    assert.equal(await isHidden(page, '#migration-onboarding'), true);
    // The version file says 3.2 against the running version, which is older.
    await visible(page, '#update-banner');
    assert.equal(await page.textContent('#update-banner-version'), '3.2');
    const data = host.readDataFile();
    assert.equal(data.settings.eulaAcceptedRevision, 1);
    assert.equal('eulaAccepted' in data.settings, false);
    if (gate) assertAcceptedNow(data.settings.eulaAcceptedAt);
    else assert.equal(data.settings.eulaAcceptedAt, settings.eulaAcceptedAt ?? null);
    assert.equal(data.blocklists[0].name, 'Work');
    if (!gate) assert.equal(host.count('save_data'), 0);
    assertClean(app);
  });
}

test('a 1.x user cancels the administrator prompt, tries again and lands on the cleaned-up checklist', async (t) => {
  const { host, app, page } = await startApp(browser, t, {
    prepare: (h) => {
      leave1xLeftovers(h);
      h.writeDataFile(returningUser({ eulaAcceptedRevision: 1, eulaAcceptedAt: 1700000000000, macAutomationIntroShown: false }));
    },
  });
  await host.control('migration', { outcome: 'cancelled' });
  await visible(page, '#migration-phase-pre');
  assert.equal(await page.textContent('#migration-phase-pre h1'), 'Welcome to Zorv Block 2.0');
  await page.click('#migration-continue-btn');
  await until(async () => (await page.textContent('#migration-status')).includes('admin permission'));
  assert.equal(await page.textContent('#migration-status'), 'We need that admin permission to finish — your blocklists are safe.');
  assert.equal(await page.$eval('#migration-status', (el) => el.classList.contains('error')), true);
  assert.equal(await page.textContent('#migration-continue-btn'), 'Try again');

  // The run answers well after its clean-up is done, as on a loaded machine: the poll sees no
  // leftovers first, and the version stamp must still outlive the save that "Done" makes.
  await host.control('migration', { outcome: 'migrated', answer_delay_ms: 4000 });
  await page.click('#migration-continue-btn');
  await visible(page, '#migration-phase-post');
  assert.equal(await page.textContent('#migration-post-title'), 'Cleanup complete');
  assert.equal(await isHidden(page, '#migration-checklist'), false);
  assert.equal(await isHidden(page, '#migration-ext-header'), true);
  assert.equal(await page.textContent('#checklist-cleaned-text'), 'Old version cleaned up');
  assert.equal(host.count('run_upgrade_migration'), 2);

  await page.click('#migration-done-btn');
  await visible(page, '#main-content');
  await until(() => host.readDataFile()?.settings?.macAutomationIntroShown === true);
  const data = host.readDataFile();
  assert.equal(data.blocklists[0].name, 'Work');
  assert.deepEqual(data.blocklists[0].websites, ['news.example']);
  assert.equal(data.settings.onboardingComplete, true);
  assert.equal(data.settings.migrationRanAtVersion, appVersion());
  assertCleanedUp(host);
  assertClean(app);
});

test('after the time limit "Try again" polls the run still waiting on the prompt instead of starting another', async (t) => {
  const { host, app, page } = await startApp(browser, t, {
    prepare: (h) => {
      leave1xLeftovers(h);
      h.writeDataFile(returningUser({ eulaAcceptedRevision: 1, eulaAcceptedAt: 1700000000000 }));
    },
  });
  // The administrator prompt stays open for a while (longer than the jump past the limit takes),
  // then the clean-up succeeds.
  await host.control('migration', { outcome: 'migrated', delay_ms: 8000 });
  await visible(page, '#migration-phase-pre');
  await page.click('#migration-continue-btn');
  assert.equal(await page.textContent('#migration-status'), 'Approve the admin prompt to continue…');
  await page.clock.fastForward(121000);
  await until(async () => (await page.textContent('#migration-continue-btn')) === 'Try again');
  assert.equal(await page.textContent('#migration-status'), 'Something went wrong. Click to retry.');

  await page.click('#migration-continue-btn');
  await visible(page, '#migration-phase-post');
  assert.equal(await page.textContent('#migration-post-title'), 'Cleanup complete');
  assert.equal(host.count('run_upgrade_migration'), 1);
  // The screen moved on with the run's answer, which carries the version stamp.
  await settled(host);
  assert.equal(host.readDataFile().settings.migrationRanAtVersion, appVersion());
  assertCleanedUp(host);
  assertClean(app);
});

test('served by the development server the agreement shows again, and accepting it saves nothing', async (t) => {
  const { host, app, page } = await startApp(browser, t, {
    prepare: (h) => h.writeDataFile(returningUser({ eulaAcceptedRevision: 1, eulaAcceptedAt: 1700000000000 })),
    dismissedBefore: true,
    origin: 'http://127.0.0.1:5173',
  });
  await visible(page, '#eula-onboarding');
  assert.equal(await page.isChecked('#eula-agree-checkbox'), false);
  assert.equal(await isHidden(page, '#main-content'), true);
  await page.check('#eula-agree-checkbox');
  await page.click('#eula-continue-btn');
  await visible(page, '#main-content');
  assert.equal(await isHidden(page, '#eula-onboarding'), true);
  assert.equal(host.count('save_data'), 0);
  assert.equal(host.readDataFile().settings.eulaAcceptedAt, 1700000000000);
  assertClean(app);
});

test('"Onboarding" in the settings replays the welcome and then the setup overlay, changing no saved key', async (t) => {
  const { host, app, page } = await startApp(browser, t, {
    prepare: (h) => h.writeDataFile(returningUser({ eulaAcceptedRevision: 1, eulaAcceptedAt: 1700000000000 })),
    dismissedBefore: true,
    // The start-up check waits on its first answer until the welcome is up again.
    beforeLoad: (context) => holdCalls(context, 'migration_pending'),
  });
  await visible(page, '#main-content');
  await page.click('#settings-btn');
  await visible(page, '#settings-modal');
  await page.click('#settings-onboarding-btn');
  await visible(page, '#welcome-onboarding');
  assert.equal(await isHidden(page, '#settings-modal'), true);
  assert.equal(await page.evaluate((key) => localStorage.getItem(key), ONBOARDING_DISMISSED_KEY), null);
  await releaseHeld(page);
  // Redraws while the welcome screen is up (a clock tick, a focus refresh, a full render) leave it
  // the pane that takes the click.
  await page.clock.runFor(2000);
  await page.evaluate(() => {
    window.dispatchEvent(new Event('focus'));
    window.__RARAZIVID_INTERNALS__.render();
  });
  // The welcome's steps are laid out once the Firefox check is answered, and the focus refresh
  // is drawn: nothing moves the button under the pointer after this.
  await settled(host);
  assert.equal(await isHidden(page, '#welcome-onboarding'), false, 'the start-up check covered the welcome');
  assert.equal(await isHidden(page, '#migration-onboarding'), true);
  assert.equal(await isHidden(page, '#eula-onboarding'), true);
  assert.equal(await isHidden(page, '#main-content'), true);
  // "Get started" comes to be the element under the pointer (a slow machine may still be drawing
  // the closing settings); a pane that stays over it never lets this hold.
  const onTop = () =>
    page.$eval('#welcome-get-started', (button) => {
      const box = button.getBoundingClientRect();
      return button.contains(document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2));
    });
  await until(onTop);
  await page.click('#welcome-get-started');
  await visible(page, '#migration-phase-post');
  assert.equal(await isHidden(page, '#migration-back-btn'), false);
  await page.click('#migration-skip-btn');
  await visible(page, '#main-content');
  assert.ok(await page.evaluate((key) => localStorage.getItem(key), ONBOARDING_DISMISSED_KEY));
  assert.equal(host.count('save_data'), 0);
  assert.deepEqual(host.readDataFile().settings, {
    ...returningUser({ eulaAcceptedRevision: 1, eulaAcceptedAt: 1700000000000 }).settings,
  });
  assertClean(app);
});

test('a failed agreement save shows the alert and keeps the gate; the next "Continue" saves again', async (t) => {
  const { host, app, page } = await startApp(browser, t, {
    prepare: (h) => h.writeDataFile(returningUser({ onboardingComplete: false, macAutomationIntroShown: false })),
    dismissedBefore: true,
  });
  await visible(page, '#eula-onboarding');
  // A folder where the data file was makes the next save fail.
  const file = host.dataFilePath();
  const saved = readFileSync(file);
  rmSync(file);
  mkdirSync(file);
  await page.check('#eula-agree-checkbox');
  await page.click('#eula-continue-btn');
  await until(() => host.count('plugin:dialog|message') === 1);
  const alert = host.commands.find((c) => c.cmd === 'plugin:dialog|message');
  assert.equal(alert.args.message, 'Could not save your agreement. Please try again.');
  await until(async () => !(await page.isDisabled('#eula-continue-btn')));
  assert.equal(await page.textContent('#eula-continue-btn'), 'Continue');
  assert.equal(await isHidden(page, '#eula-onboarding'), false);
  const settings = await page.evaluate(() => window.__RARAZIVID_INTERNALS__.appData.settings);
  assert.equal('eulaAcceptedRevision' in settings, false);
  assert.equal(host.count('enforcer_start'), 0);

  rmSync(file, { recursive: true });
  writeFileSync(file, saved);
  await page.click('#eula-continue-btn');
  await visible(page, '#migration-phase-post');
  assert.equal(host.readDataFile().settings.eulaAcceptedRevision, 1);
  assertClean(app);
});

// The default list is chosen behind the overlay; the overlay's own buttons must not clear that.
for (const [road, button] of [
  ['"I\'m all set up"', '#migration-done-btn'],
  ['"Skip for now"', '#migration-skip-btn'],
]) {
  test(`after ${road} a new user's only list is chosen, ready to start`, async (t) => {
    const { host, app, page } = await startApp(browser, t);
    await visible(page, '#welcome-onboarding');
    await page.click('#welcome-get-started');
    await visible(page, '#eula-onboarding');
    await page.check('#eula-agree-checkbox');
    await page.click('#eula-continue-btn');
    await visible(page, '#migration-phase-post');
    await until(() => host.readDataFile()?.settings?.alwaysOnMode !== undefined);
    await settled(host);
    await page.click(button);
    await visible(page, '#main-content');
    await settled(host);
    const [list] = host.readDataFile().blocklists;
    assert.equal(await page.$eval('#blocklist-select', (s) => s.value), list.id);
    assert.equal(await isHidden(page, '#selection-prompt'), true);
    assert.equal(await isHidden(page, '#start-block-btn'), false);
    assertClean(app);
  });
}

test('a data file that does not parse shows the error and the path, writes nothing, and "Try again" starts again', async (t) => {
  const broken = '{"blocklists": [';
  const { host, app, page } = await startApp(browser, t, { prepare: (h) => h.writeHomeFile(DATA_FILE, broken) });
  await visible(page, '#load-error-screen');
  assert.equal(await page.textContent('#load-error-title'), 'Your data could not be read');
  assert.equal(await page.textContent('#load-error-retry'), 'Try again');
  const core = await host.send({ cmd: 'load_data', args: {} });
  assert.equal(core.ok, false);
  assert.equal(await page.textContent('#load-error-message'), core.error);
  assert.equal(await page.textContent('#load-error-path'), host.dataFilePath());
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'load-error-retry');
  assert.equal(await isHidden(page, '#main-content'), true);
  assert.equal(await isHidden(page, '#welcome-onboarding'), true);

  // Still broken: the screen stays and the file is left alone.
  await page.click('#load-error-retry');
  await until(() => host.count('load_data') === 2);
  await settled(host);
  assert.equal(await isHidden(page, '#load-error-screen'), false);
  assert.equal(host.count('save_data'), 0);
  assert.equal(readFileSync(host.dataFilePath(), 'utf8'), broken);

  host.writeDataFile(returningUser({ eulaAcceptedRevision: 1, eulaAcceptedAt: 1700000000000 }));
  await page.click('#load-error-retry');
  await visible(page, '#main-content');
  assert.equal(await isHidden(page, '#load-error-screen'), true);
  assert.equal(await page.textContent('.blocklist-card .card-name'), 'Work');
  assertClean(app);
});

test('a broken older copy, the only data there are, is the file the load-error screen names', async (t) => {
  const broken = '{"blocklists": [';
  const older = ['Library', 'Application Support', 'zorv-block', 'zorv-block-data.json'];
  const { host, app, page } = await startApp(browser, t, { prepare: (h) => h.writeHomeFile(older, broken) });
  await visible(page, '#load-error-screen');
  const core = await host.send({ cmd: 'load_data', args: {} });
  assert.equal(await page.textContent('#load-error-message'), core.error);
  assert.equal(await page.textContent('#load-error-path'), join(host.home, ...older));
  await settled(host);
  assert.equal(host.readDataFile(), null);
  assert.equal(readFileSync(join(host.home, ...older), 'utf8'), broken);
  assertClean(app);
});

test('the load-error screen speaks the system language', async (t) => {
  const { page } = await startApp(browser, t, { locale: 'da-DK', prepare: (h) => h.writeHomeFile(DATA_FILE, 'not json') });
  await visible(page, '#load-error-screen');
  assert.equal(await page.textContent('#load-error-title'), 'Dine data kunne ikke læses');
  assert.equal(await page.textContent('#load-error-retry'), 'Prøv igen');
});
