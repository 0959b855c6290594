// Language, theme and zoom rules, in a real browser against the real core.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from './support/browser.mjs';
import { appVersion } from './support/test-host.mjs';
import { startApp, assertClean, visible, isHidden, until, pauseClock } from './support/roads.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const acceptedUser = (settings = {}) => ({
  blocklists: [
    { id: 'l1', name: 'Work', mode: 'blocklist', websites: [], apps: [], overrideDifficulty: { type: 'random-words', count: 50 } },
  ],
  activeBlocks: [],
  schedules: [],
  settings: {
    welcomeOnboardingShown: true,
    onboardingComplete: true,
    macAutomationIntroShown: true,
    eulaAcceptedRevision: 1,
    eulaAcceptedAt: 1700000000000,
    ...settings,
  },
});

for (const { name, locale, language, title } of [
  { name: 'a Danish system without a chosen language', locale: 'da-DK', language: undefined, title: 'Velkommen til Zorv Block' },
  { name: 'an English system with Danish chosen', locale: 'en-US', language: 'da', title: 'Velkommen til Zorv Block' },
  { name: 'a German system without a chosen language', locale: 'de-DE', language: undefined, title: 'Welcome to Zorv Block' },
]) {
  test(`the welcome screen follows ${name}, and its picker switches and saves the language`, async (t) => {
    const { host, app, page } = await startApp(browser, t, {
      locale,
      prepare: (h) => h.writeDataFile({ blocklists: [], activeBlocks: [], schedules: [], settings: language ? { language } : {} }),
    });
    await visible(page, '#welcome-onboarding');
    assert.equal(await page.textContent('#welcome-title'), title);
    const danish = title.startsWith('Velkommen');
    assert.equal(await page.textContent('#welcome-language-picker-trigger-code'), danish ? 'DA' : 'EN');

    await page.click('#welcome-language-picker-trigger');
    await visible(page, '#welcome-language-picker-dropdown');
    assert.equal(await page.textContent('#welcome-language-picker-switch-name'), danish ? 'English' : 'Dansk');
    await page.click('#welcome-language-picker-switch-btn');
    assert.equal(await isHidden(page, '#welcome-language-picker-dropdown'), true);
    assert.equal(await page.textContent('#welcome-title'), danish ? 'Welcome to Zorv Block' : 'Velkommen til Zorv Block');
    assert.equal(await page.textContent('#welcome-get-started'), danish ? 'Get started' : 'Kom i gang');
    await until(() => host.readDataFile()?.settings?.language === (danish ? 'en' : 'da'));
    assertClean(app);
  });
}

test('the saved zoom is applied within its limits', async (t) => {
  for (const { uiZoom, shown, inDisabled, outDisabled } of [
    { uiZoom: undefined, shown: '120%', inDisabled: false, outDisabled: false },
    { uiZoom: 2, shown: '150%', inDisabled: true, outDisabled: false },
    { uiZoom: 0.5, shown: '80%', inDisabled: false, outDisabled: true },
  ]) {
    await t.test(`uiZoom ${uiZoom}`, async (t2) => {
      const { host, app, page } = await startApp(browser, t2, {
        prepare: (h) => h.writeDataFile(acceptedUser(uiZoom === undefined ? {} : { uiZoom })),
        dismissedBefore: true,
      });
      await visible(page, '#main-content');
      assert.deepEqual(await page.$$eval('.zoom-value', (els) => els.map((el) => el.textContent)), [shown, shown]);
      assert.equal(await page.isDisabled('#header-zoom-control .zoom-in-btn'), inDisabled);
      assert.equal(await page.isDisabled('#footer-zoom-control .zoom-out-btn'), outDisabled);
      const zoom = host.commands.find((c) => c.cmd === 'plugin:webview|set_webview_zoom');
      assert.deepEqual(zoom.args, { label: 'main', value: Number.parseInt(shown, 10) / 100 });
      // Applying the saved zoom at start writes nothing.
      assert.equal(host.count('save_data'), 0);
      assertClean(app);
    });
  }
});

test('zoom keys step by ten per cent with a notice, stop at the limits and are saved', async (t) => {
  const { host, app, page } = await startApp(browser, t, {
    prepare: (h) => h.writeDataFile(acceptedUser()),
    dismissedBefore: true,
  });
  await visible(page, '#main-content');
  // Stopped, so that the notice stays until the test moves the time on.
  await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 10_000);
  await page.keyboard.press('Control+=');
  await visible(page, '#zoom-toast');
  assert.equal(await page.textContent('#zoom-toast-message'), 'Zoom 130%');
  await until(() => host.readDataFile().settings.uiZoom === 1.3);
  for (let i = 0; i < 4; i++) await page.keyboard.press('Control+=');
  await until(async () => (await page.textContent('#header-zoom-control .zoom-value')) === '150%');
  assert.equal(await page.isDisabled('#header-zoom-control .zoom-in-btn'), true);
  await page.keyboard.press('Control+0');
  await until(async () => (await page.textContent('#zoom-toast-message')) === 'Zoom 120%');
  for (let i = 0; i < 5; i++) await page.keyboard.press('Control+-');
  await until(async () => (await page.textContent('#footer-zoom-control .zoom-value')) === '80%');
  assert.equal(await page.isDisabled('#footer-zoom-control .zoom-out-btn'), true);
  await until(() => host.readDataFile().settings.uiZoom === 0.8);
  await page.clock.fastForward(1500);
  await until(() => isHidden(page, '#zoom-toast'));

  // The buttons zoom without the notice.
  await page.click('#header-zoom-control .zoom-in-btn');
  await until(async () => (await page.textContent('#header-zoom-control .zoom-value')) === '90%');
  assert.equal(await isHidden(page, '#zoom-toast'), true);
  await until(() => host.readDataFile().settings.uiZoom === 0.9);
  assertClean(app);
});

test('the settings screen switches theme and language, and saves both', async (t) => {
  const { host, app, page } = await startApp(browser, t, {
    prepare: (h) => h.writeDataFile(acceptedUser({ language: 'en' })),
    dismissedBefore: true,
    colorScheme: 'dark',
  });
  await visible(page, '#main-content');
  // "Auto" follows the system, which is dark here.
  assert.equal(await page.$eval('body', (b) => b.classList.contains('dark-mode')), true);
  await page.click('#settings-btn');
  await visible(page, '#settings-modal');
  await until(async () => (await page.textContent('#current-app-version')) === `Version ${appVersion()}`);
  assert.equal(await page.inputValue('#theme-select'), 'system');

  await page.selectOption('#theme-select', 'light');
  assert.equal(await page.$eval('body', (b) => b.classList.contains('dark-mode')), false);
  await until(() => host.readDataFile().settings.darkMode === false);
  assert.equal(host.readDataFile().settings.themeMode, 'light');
  await page.selectOption('#theme-select', 'system');
  await until(() => host.readDataFile().settings.themeMode === 'system');
  assert.equal('darkMode' in host.readDataFile().settings, false);
  assert.equal(await page.$eval('body', (b) => b.classList.contains('dark-mode')), true);

  const calendar = () => page.textContent('#week-calendar');
  assert.match(await calendar(), /Week Schedule.*Mon.*Today/);
  // The switch redraws the week calendar at once, not at the clock's next full redraw.
  await pauseClock(page);
  await page.click('#language-picker-trigger');
  await page.click('#language-picker-switch-btn');
  assert.match(await calendar(), /Ugeskema.*man.*I dag/);
  assert.doesNotMatch(await calendar(), /Week Schedule|Today|Mon/);
  await page.clock.resume();
  assert.equal(await page.textContent('#settings-title'), 'Indstillinger');
  assert.equal(await page.textContent('#current-app-version'), `Version ${appVersion()}`);
  await until(() => host.readDataFile().settings.language === 'da');

  // Escape closes the open dialog.
  await page.keyboard.press('Escape');
  assert.equal(await isHidden(page, '#settings-modal'), true);
  assertClean(app);
});
