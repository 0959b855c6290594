// axe-core over every screen a user meets, in both themes and in English and Danish: no violation
// of its default rules, whatever its impact.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from './support/browser.mjs';
import { axeViolations, describeViolations, treeDroppedTexts } from './support/axe.mjs';
import { startApp, assertClean, visible, settled, until, closed, userData, PINNED_TIME } from './support/roads.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const MIN = 60000;
const START = PINNED_TIME.getTime();
const LOCALES = ['en-US', 'da-DK'];
const THEMES = ['light', 'dark'];

// Runs axe over the page as it stands and keeps what it found under the screen's name.
async function check(page, found, screen) {
  const violations = [
    ...(await axeViolations(page)),
    // Left out of axe's defaults, but a voice user names a control by the text it shows.
    ...(await axeViolations(page, { rules: ['label-content-name-mismatch'] })),
  ];
  if (violations.length) found.push(`${screen}:\n${describeViolations(violations)}`);
  const dropped = await treeDroppedTexts(page);
  if (dropped.length) found.push(`${screen}: texts WebKitGTK leaves out of its tree\n  ${dropped.join('\n  ')}`);
}

const assertNone = (found) => assert.deepEqual(found, [], `\n${found.join('\n\n')}`);

// "Work" is free and chosen at start; "Busy" runs a block, so its challenges can open.
const twoLists = () => {
  const data = userData();
  data.blocklists.push({ ...data.blocklists[0], id: 'r', name: 'Busy', emoji: '🔥' });
  data.activeBlocks.push({ id: 'b1', blocklistId: 'r', startTime: START - MIN, endTime: START + 60 * MIN });
  return data;
};

const emit = (page, name, payload) => page.evaluate(([n, p]) => window.__zorvEmit(n, p), [name, payload]);

const VARIANTS = LOCALES.flatMap((locale) => THEMES.map((colorScheme) => ({ locale, colorScheme })));

for (const { locale, colorScheme } of VARIANTS) {
  const how = `${locale}, ${colorScheme}`;
  test(`the main screen, its dialogs and the challenges have names and roles (${how})`, async (t) => {
    const { host, app, page } = await startApp(browser, t, { locale, colorScheme, dismissedBefore: true, prepare: (h) => h.writeDataFile(twoLists()) });
    await visible(page, '#main-content');
    await visible(page, '#start-block-btn');
    await settled(host);
    // A screen reader reads the page in the voice of the language it names.
    assert.equal(await page.evaluate(() => document.documentElement.lang), locale.slice(0, 2));
    assert.equal(await page.$eval('body', (body) => body.classList.contains('dark-mode')), colorScheme === 'dark');
    const found = [];
    await check(page, found, 'main screen, Now tab');

    await until(() => page.evaluate(() => typeof window.__zorvEmit === 'function'));
    await emit(page, 'web-automation://permission-needed', { browser: 'Safari', label: 'Safari' });
    await emit(page, 'enforcer://grace-update', { browser: 'Chrome', label: 'Chrome', issue: 'missing', remaining_secs: 42 });
    await visible(page, '#web-automation-permission-banner');
    await visible(page, '#extension-enforcer-action-banner-active');
    await check(page, found, 'main screen with the enforcement banners');
    await emit(page, 'enforcer://grace-resolved', { browser: 'Chrome' });
    await emit(page, 'enforcer://browser-closed', { browser: 'Chrome', label: 'Chrome', issue: 'missing' });
    await visible(page, '#extension-enforcer-action-banner-closed');
    await check(page, found, 'main screen with the closed-browser notice');

    await page.click('#start-block-btn');
    await visible(page, '#confirm-start-modal');
    await check(page, found, 'start confirmation');
    await page.click('#cancel-start-btn');

    await page.click('#mode-schedule-tab');
    await visible(page, '#schedule-panel');
    await page.click('#repeat-dropdown-btn');
    await page.click('#repeat-menu .repeat-option[data-value="date"]');
    await visible(page, '#repeat-date-field');
    await check(page, found, 'Schedule tab');
    await page.click('#mode-now-tab');

    await page.click('.blocklist-card[data-id="w"] .card-edit-btn');
    await visible(page, '#blocklist-editor-modal');
    await check(page, found, 'editor');
    await page.click('#editor-cancel-btn');
    await until(() => closed(page, '#blocklist-editor-modal'));

    // The running list's stop and pause challenges.
    await page.click('.blocklist-card[data-id="r"] .card-name');
    await visible(page, '#pause-block-btn');
    await page.click('#start-block-btn');
    await visible(page, '#override-modal');
    await check(page, found, 'stop challenge');
    await page.click('#cancel-override-btn');
    await page.click('#pause-block-btn');
    await visible(page, '#pause-modal');
    await check(page, found, 'pause dialog');
    await page.click('#cancel-pause-btn');

    await page.click('#settings-btn');
    await visible(page, '#settings-modal');
    await settled(host);
    await check(page, found, 'Settings');
    await page.click('#override-all-btn');
    await visible(page, '#override-all-modal');
    await check(page, found, 'stop-all challenge');
    await page.click('#cancel-override-all-btn');
    await visible(page, '#settings-modal');
    await page.click('#settings-diagnostics-btn');
    await visible(page, '#diagnostics-modal');
    await page.waitForSelector('#diagnostics-content pre');
    await check(page, found, 'diagnostics');
    assert.equal(await closed(page, '#diagnostics-modal'), false);
    await page.click('#diagnostics-close-btn');
    await until(() => closed(page, '#diagnostics-modal'));
    await page.click('#settings-setup-btn');
    await visible(page, '#migration-phase-post');
    await settled(host);
    await check(page, found, 'setup overlay from the settings');

    assertNone(found);
    assertClean(app);
  });

  test(`the welcome, the agreement and the setup overlay have names and roles (${how})`, async (t) => {
    const { host, app, page } = await startApp(browser, t, { locale, colorScheme });
    const found = [];
    await visible(page, '#welcome-onboarding');
    await settled(host);
    await check(page, found, 'welcome');
    await page.click('#welcome-get-started');
    await visible(page, '#eula-onboarding');
    await check(page, found, 'agreement');
    await page.check('#eula-agree-checkbox');
    await page.click('#eula-continue-btn');
    await visible(page, '#migration-phase-post');
    await settled(host);
    await check(page, found, 'setup overlay');
    assertNone(found);
    assertClean(app);
  });
}
