// axe-core over every screen a user meets, in both themes and in English and Danish: no violation
// of its default rules, whatever its impact.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from './support/browser.mjs';
import { axeViolations, describeViolations, treeDroppedTexts } from './support/axe.mjs';
import { join, dirname } from 'node:path';
import { pathToFileURL } from 'node:url';
import { startApp, assertClean, visible, settled, until, closed, userData, PINNED_TIME } from './support/roads.mjs';
import { DATA_FILE } from './support/test-host.mjs';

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
    // Left out of axe's defaults, but a voice user names a control by the text it shows. The
    // emoji picker's category tabs show an emoji and are named by the category; the library gives
    // no way to name them otherwise but through the category headings too.
    ...(await axeViolations(page, { rules: ['label-content-name-mismatch'], exclude: [[['emoji-picker', '[role="tab"]']]] })),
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

const BLOCK_PAGE = join(dirname(process.env.ZORV_TEST_HOST), 'blocked', 'blocked.html');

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

// Lists for the screens below: "Work" runs a block, "Home" a schedule of two segments (Monday
// 9:00 to 11:00 runs at the pinned time), "Always" is always on, "Side" is hidden from the
// calendar with a schedule of its own, "Spare" is free.
const manyLists = () => {
  const data = userData();
  const [work] = data.blocklists;
  const list = (id, name, emoji, color, extra = {}) => ({ ...work, id, name, emoji, color, ...extra });
  data.blocklists.push(
    list('h', 'Home', '🏠', '#F6C6C6'),
    list('a', 'Always', '🔒', '#2F3A8F'),
    list('s', 'Side', '🎲', '#C8E6C9', { alwaysShowInSchedule: false }),
    list('f', 'Spare', '🌿', '#FFE0B2'),
  );
  data.activeBlocks.push(
    { id: 'b1', blocklistId: 'w', startTime: START - MIN, endTime: START + 60 * MIN },
    { id: 'b2', blocklistId: 'a', startTime: START - 60 * MIN, endTime: new Date('9999-12-31T23:59:59.999Z').getTime(), isAlwaysOn: true },
  );
  const segment = (days, startHour, endHour) => ({ days, startHour, startMinute: 0, endHour, endMinute: 0 });
  data.schedules.push(
    { id: 'sc1', blocklistId: 'h', segments: [segment([0], 9, 11), segment([2, 3], 18, 20)], repeatType: 'forever', createdAt: 1 },
    { id: 'sc2', blocklistId: 's', segments: [segment([4], 14, 16)], repeatType: 'forever', createdAt: 2 },
  );
  return data;
};

const openCard = async (page, id, ready = '#start-block-btn') => {
  await page.click(`.blocklist-card[data-id="${id}"] .card-name`);
  await visible(page, ready);
};
const openEditor = async (page, opener) => {
  await page.click(opener);
  await visible(page, '#blocklist-editor-modal');
};

// Each screen: how to reach it from the main screen with the lists above.
const SCREENS = [
  ['the week calendar with a block, schedules, an always-on row and a hidden list', async () => {}],
  [
    'the Schedule tab of a running schedule',
    async (page) => {
      await openCard(page, 'h', '#start-schedule-btn');
      await visible(page, '#schedule-panel');
    },
  ],
  [
    'the Schedule tab with two segments and the repeat menu open',
    async (page) => {
      await openCard(page, 'f');
      await page.click('#mode-schedule-tab');
      await visible(page, '#schedule-panel');
      await page.click('#add-segment-btn');
      await page.click('#repeat-dropdown-btn');
      await visible(page, '#repeat-menu');
    },
  ],
  [
    'the Schedule tab with a time popover open',
    async (page) => {
      await openCard(page, 'f');
      await page.click('#mode-schedule-tab');
      await visible(page, '#schedule-panel');
      await page.click('.segment-time[data-part="startHour"]');
      await page.waitForSelector('#schedule-panel [role="listbox"]', { state: 'visible' });
    },
  ],
  [
    'the schedule confirmation',
    async (page) => {
      await openCard(page, 'f');
      await page.click('#mode-schedule-tab');
      await visible(page, '#start-schedule-btn');
      await page.click('#start-schedule-btn');
      await visible(page, '#confirm-schedule-modal');
    },
  ],
  [
    'the end-time popover of the Now tab',
    async (page) => {
      await openCard(page, 'f');
      await page.click('#end-hour');
      await visible(page, '#end-hour-popover');
    },
  ],
  [
    'the running block chip menu',
    async (page) => {
      await page.click('.now-blocking-chip[data-id="b1"] .now-blocking-menu-btn');
      await visible(page, '.now-blocking-menu');
    },
  ],
  [
    'the card menu',
    async (page) => {
      await page.click('.blocklist-card[data-id="f"] .card-menu-btn');
      await page.waitForSelector('.blocklist-card[data-id="f"] .card-menu-delete', { state: 'visible' });
    },
  ],
  [
    'the Undo toast',
    async (page) => {
      await page.click('.blocklist-card[data-id="f"] .card-menu-btn');
      await page.click('.blocklist-card[data-id="f"] .card-menu-delete');
      await visible(page, '#delete-undo-toast');
    },
  ],
  [
    'the emoji picker',
    async (page) => {
      await openEditor(page, '#add-blocklist-btn');
      await page.click('#editor-emoji-custom');
      await visible(page, '#emoji-picker-popover');
      await page.locator('emoji-picker').locator('button.emoji').first().waitFor();
    },
  ],
  [
    'the import menu',
    async (page) => {
      await openEditor(page, '#add-blocklist-btn');
      await page.click('#editor-import-btn');
      await visible(page, '#editor-import-menu');
    },
  ],
  [
    'the editor with an entry, a refusal and Advanced options open',
    async (page) => {
      await openEditor(page, '.blocklist-card[data-id="f"] .card-edit-btn');
      await page.fill('#editor-website-input', 'localhost.localdomain');
      await page.press('#editor-website-input', 'Enter');
      await page.click('#editor-advanced-btn');
      await visible(page, '#editor-advanced-panel');
    },
  ],
  [
    'the pause dialog with its minute list open',
    async (page) => {
      await openCard(page, 'w', '#pause-block-btn');
      await page.click('#pause-block-btn');
      await visible(page, '#pause-modal');
      await page.click('#pause-restart-minute-btn');
      await visible(page, '#pause-restart-minute-options');
    },
  ],
  [
    'every Settings section',
    async (page, host) => {
      await page.click('#settings-btn');
      await visible(page, '#settings-modal');
      await page.click('#settings-blocking-method-toggle');
      await visible(page, '#settings-blocking-method-body');
      await settled(host);
    },
  ],
  [
    'Diagnostics with a host log',
    async (page) => {
      await page.click('#settings-btn');
      await visible(page, '#settings-modal');
      await page.click('#settings-diagnostics-btn');
      await visible(page, '#diagnostics-modal');
      await page.waitForSelector('#diagnostics-content pre');
    },
  ],
  [
    'the app-blocking warning',
    async (page) => {
      await until(() => page.evaluate(() => typeof window.__zorvEmit === 'function'));
      await emit(page, 'app-blocking://warning-show', { pid: 4242, name: 'Slack' });
      await visible(page, '#app-blocking-warning-overlay');
    },
  ],
];

for (const { locale, colorScheme } of VARIANTS) {
  const how = `${locale}, ${colorScheme}`;
  test(`the menus, popovers, editor states, Settings, Diagnostics and warnings have names and roles (${how})`, async (t) => {
    const found = [];
    for (const [screen, open] of SCREENS) {
      await t.test(screen, async (t) => {
        const { host, app, page } = await startApp(browser, t, {
          locale,
          colorScheme,
          dismissedBefore: true,
          prepare: (h) => {
            h.writeDataFile(manyLists());
            h.writeHomeFile([...DATA_FILE.slice(0, -1), 'native-host.log'], '[1] sent blocklist (1 domains, 1 blocks)\n');
          },
        });
        await visible(page, '#main-content');
        await settled(host);
        await open(page, host);
        await check(page, found, screen);
        assertClean(app);
      });
    }
    await t.test('the load-error screen', async (t) => {
      const { app, page } = await startApp(browser, t, { locale, colorScheme, prepare: (h) => h.writeHomeFile(DATA_FILE, '{"blocklists": [') });
      await visible(page, '#load-error-screen');
      await check(page, found, 'the load-error screen');
      assertClean(app);
    });
    await t.test('the block page', async () => {
      const context = await browser.newContext({ locale, colorScheme });
      const page = await context.newPage();
      const query = new URLSearchParams({ u: 'https://news.example/a', id: 'w', name: 'Work', emoji: '💼', color: '#B8D1DE', source: 'activeBlock', endsAt: String(START + 60 * MIN) });
      await page.goto(`${pathToFileURL(BLOCK_PAGE).href}?${query}`);
      await page.waitForLoadState('load');
      await check(page, found, 'the block page');
      await page.goto(pathToFileURL(BLOCK_PAGE).href);
      await page.waitForLoadState('load');
      await check(page, found, 'the block page with its own accent');
      await context.close();
    });
    assertNone(found);
  });
}
