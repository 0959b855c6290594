// The settings screen's blocking-method selects and uninstall lock, the uninstall confirmation and
// the diagnostics dialog, against the real commands.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser } from './support/browser.mjs';
import {
  startApp,
  assertClean,
  visible,
  isHidden,
  until,
  settled,
  text,
  closed,
  screenshot,
  holdCalls,
  releaseHeld,
  PINNED_TIME,
  userData,
} from './support/roads.mjs';
import { firefoxProfile, installApp } from './support/profiles.mjs';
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


const open = (t, prepare, options = {}) => startApp(browser, t, { dismissedBefore: true, prepare, ...options });

async function openSettings(page) {
  await visible(page, '#settings-btn');
  await page.click('#settings-btn');
  await visible(page, '#settings-modal');
}

async function expandMethods(page) {
  assert.equal(await page.getAttribute('#settings-blocking-method-toggle', 'aria-expanded'), 'false');
  await page.click('#settings-blocking-method-toggle');
  await visible(page, '#blocking-method-chrome');
  assert.equal(await page.getAttribute('#settings-blocking-method-toggle', 'aria-expanded'), 'true');
}

const dialogs = (host) => host.commands.filter((c) => c.cmd === 'plugin:dialog|message').map((c) => c.args);

test('blocking methods', async (t) => {
  await t.test('Chrome to "Extension" closes the settings and opens the checklist', async (t) => {
    const { host, app, page } = await open(t, (h) => h.writeDataFile(userData()));
    await openSettings(page);
    assert.equal(await closed(page, '#settings-blocking-method-body'), true, 'collapsed at opening');
    await expandMethods(page);
    await screenshot(page, 'settings-blocking-methods.png');
    assert.deepEqual(
      await page.$$eval('.blocking-method-select', (selects) => selects.map((s) => [s.dataset.browser, s.value, s.getAttribute('aria-label')])),
      [
        ['safari', 'automation', 'Safari blocking method'],
        ['chrome', 'automation', 'Chrome blocking method'],
        ['edge', 'automation', 'Edge blocking method'],
        ['brave', 'automation', 'Brave blocking method'],
      ],
    );
    // The Full Disk Access row sits under the Safari row.
    assert.equal(
      await page.$eval('#settings-safari-fda-row', (row) => row.previousElementSibling?.dataset.browser),
      'safari',
    );
    await page.selectOption('#blocking-method-chrome', 'extension');
    await visible(page, '#migration-onboarding');
    assert.equal(await closed(page, '#settings-modal'), true);
    assert.equal(host.readDataFile().settings.blockingMethods.chrome, 'extension');
    assert.deepEqual(dialogs(host), []);

    assertClean(app);
  });

  await t.test('the overlay a switch opens names the methods as they now stand, from its top', async (t) => {
    const { host, app, page } = await open(t, (h) => h.writeDataFile(userData()), { viewport: { width: 1000, height: 500 } });
    const subtitle = () => text(page, '#migration-ext-subtitle');
    await openSettings(page);
    await page.click('#settings-setup-btn');
    await visible(page, '#migration-phase-post');
    assert.equal(await subtitle(), 'Website blocking uses macOS automation for Safari, Chrome & Edge.');
    // Left scrolled down, as a user reading the rows leaves it.
    await settled(host);
    await page.$eval('#migration-onboarding', (pane) => pane.scrollTo(0, pane.scrollHeight));
    assert.ok((await page.$eval('#migration-onboarding', (pane) => pane.scrollTop)) > 0, 'the overlay scrolls at this height');
    await page.click('#migration-skip-btn');
    await visible(page, '#main-content');

    await openSettings(page);
    await expandMethods(page);
    await page.selectOption('#blocking-method-chrome', 'extension');
    await visible(page, '#migration-phase-post');
    await until(async () => (await subtitle()) === 'Website blocking uses macOS automation for Safari and Edge, and the Zorv Focus extension for Chrome.');
    assert.equal(await page.$eval('#migration-onboarding', (pane) => pane.scrollTop), 0);
    assertClean(app);
  });

  await t.test('a failed Safari set-up shows its error and the method the core stored', async (t) => {
    const { host, app, page } = await open(
      t,
      (h) => {
        h.writeDataFile(userData());
        // A file where the App Group containers' folder belongs.
        h.writeHomeFile(['Library', 'Group Containers'], 'in the way');
      },
      // The opening's read of the methods answers only after the choice: the choice counts.
      { beforeLoad: (context) => holdCalls(context, 'get_blocking_methods') },
    );
    // The start-up sync is through first: its own Full Disk Access check would find Safari on the
    // extension and take the screen.
    await visible(page, '#main-content');
    await settled(host);
    await openSettings(page);
    await expandMethods(page);
    await page.selectOption('#blocking-method-safari', 'extension');
    await until(() => host.count('set_blocking_method') === 1);
    await releaseHeld(page);
    await until(() => dialogs(host).length === 1);
    const [shown] = dialogs(host);
    assert.equal(shown.title, 'Blocking method');
    assert.equal(shown.kind, 'error');
    assert.match(shown.message, /^App Group sync for Safari: /);
    // The set-up failed after the core stored the method: the select shows what the core holds.
    assert.equal(host.readDataFile().settings.blockingMethods.safari, 'extension');
    await until(async () => !(await page.isDisabled('#blocking-method-safari')));
    assert.equal(await page.inputValue('#blocking-method-safari'), 'extension');
    assert.equal(await closed(page, '#settings-modal'), false);
    // Reopened, the section is collapsed again and shows the stored map.
    await page.click('#settings-done-btn');
    await openSettings(page);
    assert.equal(await closed(page, '#settings-blocking-method-body'), true);
    assert.equal(await page.inputValue('#blocking-method-safari'), 'extension');
    assertClean(app);
  });

  await t.test('a refusal with the map unreadable puts the old method back', async (t) => {
    const { host, app, page } = await open(t, (h) => h.writeDataFile(userData({ blockingMethods: { edge: 'extension' } })), {
      beforeLoad: (context) =>
        context.addInitScript(() => {
          const pass = window.__zorvTransport;
          window.__refused = [];
          window.__zorvTransport = (message) =>
            window.__refused.includes(message.cmd) ? Promise.resolve({ ok: false, error: '' }) : pass(message);
        }),
    });
    await openSettings(page);
    await expandMethods(page);
    assert.equal(await page.inputValue('#blocking-method-edge'), 'extension');
    await page.evaluate(() => window.__refused.push('set_blocking_method', 'get_blocking_methods'));
    await page.selectOption('#blocking-method-edge', 'automation');
    await until(() => dialogs(host).length === 1);
    assert.deepEqual(dialogs(host)[0], { message: 'Could not change blocking method.', title: 'Blocking method', kind: 'error' });
    await until(async () => !(await page.isDisabled('#blocking-method-edge')));
    assert.equal(await page.inputValue('#blocking-method-edge'), 'extension');
    assert.equal(host.readDataFile().settings.blockingMethods.edge, 'extension');
    assertClean(app);
  });
});

test('the uninstall lock follows what blocks or is still to come', async (t) => {
  for (const [why, extra, locked] of [
    ['a block not yet started', { activeBlocks: [{ id: 'b1', blocklistId: 'w', startTime: START + 60 * MIN, endTime: START + 120 * MIN }] }, true],
    [
      'a schedule repeating for good, none of its segments running',
      { schedules: [{ id: 's1', blocklistId: 'w', segments: [{ startHour: 22, startMinute: 0, endHour: 23, endMinute: 0, days: [3] }], repeatType: 'forever' }] },
      true,
    ],
    ['a block that ended a minute ago', { activeBlocks: [{ id: 'b1', blocklistId: 'w', startTime: START - 60 * MIN, endTime: START - MIN }] }, false],
  ]) {
    await t.test(why, async (t) => {
      const { app, page } = await open(t, (h) => h.writeDataFile(userData({}, extra)));
      await openSettings(page);
      assert.equal(await text(page, '#uninstall-app-btn'), 'Uninstall…');
      assert.equal(await page.isDisabled('#uninstall-app-btn'), locked);
      assert.equal(await page.getAttribute('#uninstall-app-btn', 'aria-disabled'), String(locked));
      assert.equal(await isHidden(page, '#uninstall-disabled-tooltip'), !locked);
      assert.equal(await isHidden(page, '#settings-override-all-row'), !locked);
      if (locked) assert.equal(await text(page, '#uninstall-disabled-tooltip'), 'Stop running blocks first before you can uninstall.');
      assertClean(app);
    });
  }
});

// The desktop window on Linux reports WebKitGTK's platform string; the page keeps macOS's rules.
test('on Linux the Manage section is there and works, and the page draws no window buttons', async (t) => {
  const platform = 'Linux x86_64';
  await t.test('Stop all opens its challenge while a block runs', async (t) => {
    const running = { id: 'b1', blocklistId: 'w', startTime: START - MIN, endTime: START + 60 * MIN };
    const { app, page } = await open(t, (h) => h.writeDataFile(userData({}, { activeBlocks: [running] })), { platform });
    assert.equal(await isHidden(page, '#window-controls'), true);
    // Only the title bar's room for macOS's own buttons stays macOS's.
    assert.equal(await page.$eval('.title-bar', (el) => getComputedStyle(el).paddingLeft), '12px');
    await openSettings(page);
    assert.equal(await isHidden(page, '#settings-manage-section'), false);
    assert.equal(await page.isDisabled('#uninstall-app-btn'), true);
    await page.click('#override-all-btn');
    await visible(page, '#override-all-modal');
    assertClean(app);
  });

  await t.test('Uninstall asks, then reports the core refusing outside a bundle', async (t) => {
    const { host, app, page } = await open(t, (h) => h.writeDataFile(userData()), { platform });
    await openSettings(page);
    assert.equal(await isHidden(page, '#settings-override-all-row'), true);
    await page.click('#uninstall-app-btn');
    await visible(page, '#uninstall-confirm-modal');
    await page.click('#uninstall-confirm-btn');
    await until(() => dialogs(host).length === 1);
    assert.deepEqual(dialogs(host)[0], {
      message: 'Could not complete uninstall.\n\ncould not resolve app bundle path',
      title: 'Uninstall failed',
      kind: 'error',
    });
    assertClean(app);
  });
});

test('uninstall: the confirmation, its Firefox box and the core refusing outside a bundle', async (t) => {
  await t.test('a Firefox profile without the add-on shows no box; Cancel changes nothing', async (t) => {
    const { host, app, page } = await open(t, (h) => {
      h.writeDataFile(userData());
      installApp(h, 'Firefox.app');
      firefoxProfile(h, { withAddon: false });
    });
    await openSettings(page);
    await page.click('#uninstall-app-btn');
    await visible(page, '#uninstall-confirm-modal');
    assert.equal(await isHidden(page, '#uninstall-firefox-box'), true);
    await page.click('#uninstall-cancel-btn');
    assert.equal(await closed(page, '#uninstall-confirm-modal'), true);
    assert.equal(await closed(page, '#settings-modal'), false);
    assert.equal(host.count('uninstall_self_macos'), 0);
    assertClean(app);
  });

  await t.test('with the add-on, ticked, then refused', async (t) => {
    const agents = ['Library', 'LaunchAgents'];
    const { host, app, page } = await open(t, (h) => {
      h.writeDataFile(userData());
      installApp(h, 'Firefox.app');
      firefoxProfile(h, { withAddon: true, privateWindows: false });
      h.writeHomeFile([...agents, 'com.rarazivid.zorv-block.plist'], '<plist/>');
      h.writeHomeFile([...agents, 'org.other.agent.plist'], '<plist/>');
    });
    await app.context.grantPermissions(['clipboard-read', 'clipboard-write']);
    await openSettings(page);
    await page.click('#uninstall-app-btn');
    await visible(page, '#uninstall-confirm-modal');
    assert.equal(await isHidden(page, '#uninstall-firefox-box'), false);
    assert.equal(await text(page, '#uninstall-firefox-box .badge'), 'Stays installed');
    await screenshot(page, 'settings-uninstall-confirm.png');
    assert.equal(await page.isChecked('#uninstall-delete-data'), false);
    assert.match(await text(page, '#uninstall-confirm-lead'), /kept on disk/);

    await page.click('#uninstall-firefox-detail .url-chip');
    await until(async () => (await text(page, '#uninstall-firefox-detail .url-chip')) === 'Copied! ✓');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'about:addons');

    await page.check('#uninstall-delete-data');
    assert.match(await text(page, '#uninstall-confirm-lead'), /permanently deleted/);
    assert.equal(await page.$eval('#uninstall-confirm-lead strong', (el) => el.textContent), 'permanently deleted');
    await page.uncheck('#uninstall-delete-data');
    assert.match(await text(page, '#uninstall-confirm-lead'), /kept on disk/);
    await page.check('#uninstall-delete-data');

    await page.click('#uninstall-confirm-btn');
    await until(() => dialogs(host).length === 1);
    assert.deepEqual(host.commands.find((c) => c.cmd === 'uninstall_self_macos').args, { deleteUserData: true });
    assert.deepEqual(dialogs(host)[0], {
      message: 'Could not complete uninstall.\n\ncould not resolve app bundle path',
      title: 'Uninstall failed',
      kind: 'error',
    });
    assert.equal(await closed(page, '#uninstall-confirm-modal'), true);
    assert.equal(await closed(page, '#settings-modal'), true);
    // Outside a bundle the core refuses before any step: nothing is removed.
    assert.ok(existsSync(join(host.home, ...DATA_FILE)));
    assert.ok(existsSync(join(host.home, ...agents, 'com.rarazivid.zorv-block.plist')));
    assert.ok(existsSync(join(host.home, ...agents, 'org.other.agent.plist')));

    // The page runs on; the box is unticked at the next opening.
    await openSettings(page);
    await page.click('#uninstall-app-btn');
    await visible(page, '#uninstall-confirm-modal');
    assert.equal(await page.isChecked('#uninstall-delete-data'), false);
    assertClean(app);
  });
});

// Chrome installed on Automation, Firefox installed with the add-on, a block running for good.
function diagnosticsHome(h, settings = {}) {
  h.writeDataFile(
    userData(settings, {
      activeBlocks: [{ id: 'b1', blocklistId: 'w', startTime: START - 60 * MIN, endTime: new Date('9999-12-31T23:59:59.999+01:00').getTime(), isAlwaysOn: true }],
    }),
  );
  h.writeHomeFile([...DATA_FILE.slice(0, -1), 'native-host.log'], '[1] sent blocklist (1 domains, 1 blocks)\n');
  installApp(h, 'Google Chrome.app');
  installApp(h, 'Firefox.app');
  firefoxProfile(h, { withAddon: true, privateWindows: false });
}

const sectionTitles = (page) => page.$$eval('#diagnostics-content .diag-section-title', (hs) => hs.map((h) => h.textContent));
const tableRows = (page, which) =>
  page.$$eval(`#diagnostics-content [data-table="${which}"] tbody tr`, (rows) => rows.map((r) => [...r.cells].map((c) => c.textContent)));

// Two lists of 30,000 sites, 40,316 in all: the host's message leaves the blocks' own lists out.
test('diagnostics counts each block\'s own sites when the host left its list out', async (t) => {
  const sites = (from) => Array.from({ length: 30000 }, (_, i) => `site-${from + i}.example`);
  const { app, page } = await open(t, (h) => {
    const data = userData();
    data.blocklists = [
      { ...data.blocklists[0], id: 'a', name: 'Alpha', emoji: '🅰️', websites: sites(0) },
      { ...data.blocklists[0], id: 'b', name: 'Beta', emoji: '🅱️', websites: sites(10316) },
    ];
    // Running for good: the core reads its own clock.
    const endTime = new Date('9999-12-31T23:59:59.999+01:00').getTime();
    data.activeBlocks = ['a', 'b'].map((blocklistId, i) => ({ id: `b${i}`, blocklistId, startTime: START - MIN, endTime, isAlwaysOn: true }));
    h.writeDataFile(data);
  });
  await openSettings(page);
  await page.click('#settings-diagnostics-btn');
  await visible(page, '#diagnostics-content .diag-section');
  const rows = await page.$$eval('#diagnostics-content .diag-row', (rs) => rs.map((r) => [r.children[0].textContent, r.children[1].textContent]));
  assert.ok(rows.some(([label]) => label === 'Domains (40316)'), 'the whole list of sites went');
  for (const label of ['🅰️ Alpha', '🅱️ Beta']) assert.match(rows.find(([l]) => l === label)?.[1] ?? '', / · 30000 domains$/, label);
  assertClean(app);
});

test('diagnostics from the real report', async (t) => {
  const { host, app, page } = await open(t, (h) => diagnosticsHome(h));
  await app.context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await openSettings(page);
  await page.click('#settings-diagnostics-btn');
  await visible(page, '#diagnostics-modal');
  await visible(page, '#diagnostics-content .diag-section');
  assert.match(await text(page, '#diagnostics-version'), /^v\d+\.\d+\.\d+/);
  const titles = await sectionTitles(page);
  assert.deepEqual(
    titles.map((title) => title.replace(/^Recent log \(last \d+ lines\)$/, 'Recent log')),
    ['App', 'Currently being blocked', 'Migration from v1.x', 'Automation (macOS)', 'Browsers (extension)', 'Enforcement', 'Recent log', 'App data (zorv-block-data.json)'],
    'no Full Disk Access section while Safari is on Automation',
  );
  const rows = await page.$$eval('#diagnostics-content .diag-row', (rs) => rs.map((r) => [r.children[0].textContent, r.children[1].textContent]));
  const block = rows.find(([label]) => label === '💼 Work');
  assert.ok(block, 'the running block has its row');
  assert.match(block[1], /^one-off until .+ · 1 domain$/);
  assert.deepEqual(rows.find(([label]) => label === 'Domains (1)'), ['Domains (1)', '']);
  assert.ok((await page.$$eval('#diagnostics-content pre', (ps) => ps.map((p) => p.textContent))).includes('news.example'));
  assert.deepEqual(rows.find(([label]) => label === 'Apps (0)'), ['Apps (0)', '—']);
  assert.deepEqual(rows.find(([label]) => label === 'Leftover files'), ['Leftover files', 'None — fully migrated']);
  assert.deepEqual(rows.find(([label]) => label === 'Close browsers if Zorv Focus is disabled during block'), [
    'Close browsers if Zorv Focus is disabled during block',
    'Disabled',
  ]);
  // Chrome on Automation is only in the Automation table; Safari is there whatever its method.
  assert.deepEqual(await tableRows(page, 'automation'), [
    ['Safari', '• Unknown'],
    ['Chrome', '• Unknown'],
  ]);
  // The add-on has no private-window permission here.
  assert.deepEqual(await tableRows(page, 'extension'), [['Firefox', '✓', '✓', '✗']]);

  // Safari moves to the extension: Refresh shows the Full Disk Access section and the log line,
  // keeping the scroll positions.
  await screenshot(page, 'settings-diagnostics.png');
  const moved = await host.call('set_blocking_method', { browser: 'safari', method: 'extension' });
  assert.equal(moved.ok, true, moved.error);
  await page.$eval('#diagnostics-content', (el) => {
    el.scrollTop = 120;
  });
  const appDataBox = '#diagnostics-content section:last-child pre';
  await page.$eval(appDataBox, (el) => {
    el.scrollTop = 40;
  });
  const before = await page.$eval('#diagnostics-content', (el) => [el.scrollTop, [...el.querySelectorAll('pre')].map((p) => p.scrollTop)]);
  assert.ok(before[0] > 0, 'the content scrolls');
  assert.ok(before[1].some((top) => top > 0), 'a box scrolls');
  const refreshes = host.count('get_system_diagnostics');
  await page.click('#diagnostics-refresh-btn');
  await until(() => host.count('get_system_diagnostics') === refreshes + 1);
  await until(async () => (await sectionTitles(page)).includes('Full Disk Access'));
  await until(async () => !(await page.isDisabled('#diagnostics-refresh-btn')));
  const after = await page.$eval('#diagnostics-content', (el) => [el.scrollTop, [...el.querySelectorAll('pre')].map((p) => p.scrollTop)]);
  assert.equal(after[0], before[0]);
  assert.deepEqual(after[1].slice(0, before[1].length), before[1]);
  const refreshed = await sectionTitles(page);
  assert.equal(refreshed[refreshed.indexOf('Migration from v1.x') + 1], 'Full Disk Access');
  const logBox = await page.$$eval('#diagnostics-content section', (sections) =>
    sections.find((s) => s.querySelector('h3').textContent.startsWith('Recent log'))?.querySelector('pre')?.textContent ?? '',
  );
  assert.match(logBox, /blocking_method: safari -> extension/);
  assert.ok(
    (await page.$$eval('#diagnostics-content pre[aria-label="native-host.log"]', (ps) => ps.map((p) => p.textContent))).includes(
      '[1] sent blocklist (1 domains, 1 blocks)',
    ),
    "the host's log is in the log section",
  );

  // Copy gives the report as received, two-space JSON in its own order.
  await page.click('#diagnostics-copy-btn');
  await until(async () => (await text(page, '#diagnostics-copy-btn')) === 'Copied!');
  const copied = await page.evaluate(() => navigator.clipboard.readText());
  const report = JSON.parse(copied);
  assert.equal(copied, JSON.stringify(report, null, 2));
  assert.deepEqual(Object.keys(report), ['app', 'migration', 'fda', 'browsers', 'enforcer', 'autostart', 'automation', 'recent_log', 'host_log', 'current_blocking', 'app_data']);
  assert.equal(report.fda.applicable, true);
  await page.clock.runFor(2100);
  assert.equal(await text(page, '#diagnostics-copy-btn'), 'Copy to Clipboard');

  await page.click('#diagnostics-close-btn');
  assert.equal(await closed(page, '#diagnostics-modal'), true);
  assert.equal(await closed(page, '#settings-modal'), false);
  assertClean(app);
});

test('diagnostics that fail to load leave nothing to copy', async (t) => {
  const { app, page } = await open(t, (h) => h.writeDataFile(userData()), {
    beforeLoad: (context) =>
      context.addInitScript(() => {
        const pass = window.__zorvTransport;
        window.__zorvTransport = (message) =>
          message.cmd === 'get_system_diagnostics' ? Promise.resolve({ ok: false, error: 'no report today' }) : pass(message);
      }),
  });
  await openSettings(page);
  await page.click('#settings-diagnostics-btn');
  await until(async () => (await text(page, '#diagnostics-content')) === 'Failed to load diagnostics: no report today');
  assert.equal(await text(page, '#diagnostics-version'), '');
  await page.click('#diagnostics-copy-btn');
  assert.equal(await text(page, '#diagnostics-copy-btn'), 'Copy failed');
  assertClean(app);
});

test('during a block the lock texts stand in the flow of the settings and cover nothing', async (t) => {
  // The web view's zoom scales the page's CSS pixels: a 600 px window at 120 % lays out 500 px.
  for (const [why, viewport] of [
    ['600 px wide at 100 %', { width: 600, height: 500 }],
    ['600 px wide at 120 %', { width: 500, height: 417 }],
  ]) {
    await t.test(why, async (t) => {
      const running = { id: 'b1', blocklistId: 'w', startTime: START - 60 * MIN, endTime: START + 600 * MIN };
      const { app, page } = await open(t, (h) => h.writeDataFile(userData({ enforcementEnabled: true }, { activeBlocks: [running] })), {
        viewport,
      });
      await openSettings(page);
      // The switch's own lock text (the grace field's shares its class) comes with its data read.
      const tips = ['#settings-enforcement-section .enforcement-switch .enforcement-switch-tooltip', '#settings-grace-tooltip', '#uninstall-disabled-tooltip'];
      for (const tip of tips) await visible(page, tip);
      for (const tip of tips) assert.notEqual((await text(page, tip)).trim(), '', `${tip} says why`);
      // Every heading, control, icon, hint and lock text is the element under each point of its box.
      const covered = await page.$$eval(
        '#settings-modal .modal-content :is(h2, h3, button, input, select, img, label, .settings-hint, [role="tooltip"])',
        (elements) => {
          const content = document.querySelector('#settings-modal .modal-content').getBoundingClientRect();
          const faults = [];
          for (const el of elements) {
            if (el.closest('.hidden') || el.getClientRects().length === 0) continue;
            el.scrollIntoView({ block: 'center' });
            const box = el.getBoundingClientRect();
            if (box.width === 0 || box.height === 0) continue;
            const name = `${el.tagName.toLowerCase()}${el.id ? `#${el.id}` : ''} "${el.textContent.trim().slice(0, 30)}"`;
            if (box.left < content.left - 0.5 || box.right > content.right + 0.5) faults.push(`${name} runs out of the dialog`);
            const points = [0.1, 0.3, 0.5, 0.7, 0.9].flatMap((fx) => [0.15, 0.5, 0.85].map((fy) => [fx, fy]));
            for (const [fx, fy] of points) {
              const hit = document.elementFromPoint(box.left + fx * box.width, box.top + fy * box.height);
              if (el.contains(hit)) continue;
              faults.push(`${name} under ${hit?.tagName.toLowerCase()}${hit?.id ? `#${hit.id}` : ''}.${hit?.className}`);
              break;
            }
          }
          return faults;
        },
      );
      assert.deepEqual(covered, []);
      // A click anywhere on "Blocking mechanism" opens or closes it.
      const toggle = '#settings-blocking-method-toggle';
      await page.$eval(toggle, (el) => el.scrollIntoView({ block: 'center' }));
      const box = await page.$eval(toggle, (el) => el.getBoundingClientRect().toJSON());
      let expanded = false;
      for (const fx of [0.05, 0.5, 0.95]) {
        await page.mouse.click(box.x + fx * box.width, box.y + box.height / 2);
        expanded = !expanded;
        assert.equal(await page.getAttribute(toggle, 'aria-expanded'), String(expanded), `a click at ${fx} of its width`);
      }
      assertClean(app);
    });
  }
});
