// The browser setup rows, Safari's Full Disk Access screen, the protection switch and grace row,
// and the enforcer's banners, on real profile files under the test home.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { launchBrowser } from './support/browser.mjs';
import {
  startApp,
  assertClean,
  visible,
  isHidden,
  until,
  within,
  text,
  settled,
  pauseClock,
  scrollToEnd,
  warningPlace,
  artifactShot,
  PINNED_TIME,
  WINDOW_SIZES,
  userData,
} from './support/roads.mjs';
import { SUPPORT, firefoxProfile, installApp } from './support/profiles.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const CHROME_ID = 'kpegnkndbeadnhdjhdpdgccpggejpmcp';
const SAFARI_KEY = 'viv.ezededivi.VuduveVadaradur (R4ZV8KD2QM)';
const SAFARI_PLIST = ['Library', 'Containers', 'com.apple.Safari', 'Data', 'Library', 'Safari', 'WebExtensions', 'Extensions.plist'];
const FDA_MARKER = [...SUPPORT, 'com.rarazivid', 'safari-fda-onboarded.v1'];
const FIREFOX_HOSTS = [...SUPPORT, 'Mozilla', 'NativeMessagingHosts'];
const CHROME_BUNDLE = ['Applications', 'Google Chrome.app'];

// Always on, started an hour before the page's pinned time (and so before the core's real clock).
const RUNNING_BLOCK = {
  id: 'b1',
  blocklistId: 'w',
  startTime: PINNED_TIME.getTime() - 3600000,
  endTime: new Date('9999-12-31T23:59:59.999+01:00').getTime(),
  isAlwaysOn: true,
};

function chromeProfile(host, extensions) {
  const dir = [...SUPPORT, 'Google', 'Chrome'];
  host.writeHomeFile([...dir, 'Local State'], JSON.stringify({ profile: { info_cache: { Default: { name: 'Me' } } } }));
  host.writeHomeFile([...dir, 'Default', 'Preferences'], JSON.stringify({ extensions: { settings: extensions } }));
}


const plistBool = (v) => (v ? '<true/>' : '<false/>');
function safariPlist({ enabled, privateBrowsing, allWebsites }) {
  const origins = allWebsites ? '<key>*://*/*</key><date>2023-03-08T20:26:40Z</date>' : '';
  return `<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>${SAFARI_KEY}</key><dict>
<key>Enabled</key>${plistBool(enabled)}<key>AllowInPrivateBrowsing</key>${plistBool(privateBrowsing)}
<key>GrantedPermissionOrigins</key><dict>${origins}</dict></dict></dict></plist>
`;
}

// The page's permission fetches wait until the test lets them go (releaseAutomationFetches); the
// commands named in window.__refused fail.
const holdAutomationFetches = (context) =>
  context.addInitScript(() => {
    const pass = window.__zorvTransport;
    window.__automationHeld = [];
    window.__refused = [];
    window.__zorvTransport = async (message) => {
      if (message.cmd === 'web_automation_permission_status' && window.__automationHeld)
        await new Promise((resolve) => window.__automationHeld.push(resolve));
      if (window.__refused.includes(message.cmd)) return { ok: false, error: 'refused in this test' };
      return pass(message);
    };
  });
const releaseAutomationFetches = (page) =>
  page.evaluate(() => {
    const held = window.__automationHeld;
    window.__automationHeld = null;
    for (const release of held) release();
  });

const row = (key) => `#migration-browser-rows [data-browser="${key}"]`;
const badge = (page, key) => text(page, `${row(key)} .migration-badge`);
const rowKeys = (page) => page.$$eval('#migration-browser-rows [data-browser]', (rows) => rows.map((r) => r.dataset.browser));

test('the setup rows follow real profile files', async (t) => {
  await t.test('no browser shows Chrome alone; automation rows before and after the first fetch', async (t) => {
    // The page's first permission fetch waits until the test lets it go.
    const { host, app, page } = await startApp(browser, t, {
      prepare: (h) => h.writeDataFile(userData()),
      beforeLoad: holdAutomationFetches,
    });
    await visible(page, row('chrome'));
    assert.deepEqual(await rowKeys(page), ['chrome']);
    assert.equal(await badge(page, 'chrome'), 'Permission needed');
    // Counted ready while nothing was fetched: the ready box shows and "Skip for now" hides.
    assert.equal(await isHidden(page, '#migration-ready-box'), false);
    assert.equal(await isHidden(page, '#migration-skip-btn'), true);
    assert.equal(await text(page, `${row('chrome')} .migration-automation-btn`), 'Grant access to Chrome');
    await releaseAutomationFetches(page);
    await until(async () => !(await isHidden(page, '#migration-skip-btn')));
    assert.equal(await isHidden(page, '#migration-ready-box'), true);
    assert.equal(await badge(page, 'chrome'), 'Permission needed');
    assert.ok(host.count('web_automation_permission_status') >= 1);
    // The fetches let go above redraw the rows once more when answered.
    await settled(host);

    // The request and the Automation pane both fail: the button says so, then reads as before.
    await host.fakeTool('/usr/bin/open');
    const grant = `${row('chrome')} .migration-automation-btn`;
    await page.evaluate(() => window.__refused.push('request_automation_permission', 'open_automation_settings'));
    await page.click(grant);
    await until(async () => (await text(page, grant)) === 'Failed');
    await page.clock.runFor(1900);
    await until(async () => (await text(page, grant)) === 'Grant access to Chrome');
    assert.deepEqual(host.toolCalls('/usr/bin/open'), []);
    // Without osascript the request itself fails; the pane it falls back to opens.
    await page.evaluate(() => window.__refused.splice(0));
    await page.click(grant);
    await until(async () => (await text(page, grant)) === 'Opened');
    assert.deepEqual(host.commands.filter((c) => c.cmd === 'request_automation_permission').at(-1).args, { browser: 'Chrome' });
    // The opener runs detached; its record follows.
    await until(() => host.toolCalls('/usr/bin/open').some(([url]) => /Privacy_Automation/.test(url)));
    assertClean(app);
  });

  await t.test('Chrome on the extension: not allowed in private tabs, with its address chip', async (t) => {
    const { host, app, page } = await startApp(browser, t, {
      prepare: (h) => {
        h.writeDataFile(userData({ blockingMethods: { chrome: 'extension' } }));
        installApp(h, 'Google Chrome.app');
        chromeProfile(h, { [CHROME_ID]: { state: 1, incognito: false, path: '/opt/zorv-focus', manifest: { name: 'Zorv Focus' } } });
      },
      beforeLoad: holdAutomationFetches,
    });
    await app.context.grantPermissions(['clipboard-read', 'clipboard-write']);
    await visible(page, row('chrome'));
    // The permission fetch of the overlay's opening changes nothing in an extension row: the row
    // the user may be clicking stays.
    await page.$eval(row('chrome'), (el) => {
      el.kept = true;
    });
    await releaseAutomationFetches(page);
    await settled(host);
    assert.equal(await page.$eval(row('chrome'), (el) => el.kept === true), true, 'the row was rebuilt');
    assert.equal(await badge(page, 'chrome'), 'Not allowed in private tabs');
    assert.equal(await text(page, `${row('chrome')} .migration-checklist-done`), '✓ Extension installed');
    assert.equal(await text(page, `${row('chrome')} .url-chip`), 'chrome://extensions');
    assert.match(await text(page, `${row('chrome')} .migration-browser-instruction`), /Allow in Incognito/);
    await page.click(`${row('chrome')} .url-chip`);
    await until(async () => (await text(page, `${row('chrome')} .url-chip`)) === 'Copied! ✓');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'chrome://extensions');
    // "Show me how" stays open across the overlay's refreshes.
    await page.click(`${row('chrome')} .show-me-how-btn`);
    assert.equal(await page.getAttribute(`${row('chrome')} .show-me-how-btn`, 'aria-expanded'), 'true');
    assert.equal(await page.$$eval(`${row('chrome')} .setup-screenshots img`, (imgs) => imgs.map((i) => i.alt)).then((a) => a.length), 2);
    await page.clock.runFor(5000);
    assert.equal(await isHidden(page, `${row('chrome')} .setup-screenshots`), false);
    assertClean(app);
  });

  await t.test('Firefox: not installed, then blocked from connecting, then connected', async (t) => {
    const { host, app, page } = await startApp(browser, t, {
      prepare: (h) => {
        h.writeDataFile(userData());
        installApp(h, 'Firefox.app');
        firefoxProfile(h, { withAddon: false });
        // A file stands where the host manifest's folder belongs.
        h.writeHomeFile(FIREFOX_HOSTS, 'in the way');
      },
    });
    await visible(page, row('firefox'));
    assert.equal(await badge(page, 'firefox'), 'Not installed');
    assert.match(await text(page, `${row('firefox')} .migration-browser-hint`), /Firefox Add-ons store/);

    // The add-on arrives.
    firefoxProfile(host, { withAddon: true });
    await page.clock.runFor(2600);
    await until(async () => (await badge(page, 'firefox')) === 'Connect Zorv Block');
    await page.click(`${row('firefox')} .migration-native-host-btn`);
    await until(() => host.count('ensure_firefox_native_host') === 1);
    await page.clock.runFor(2600);
    assert.equal(await badge(page, 'firefox'), 'Connect Zorv Block');
    // Held still and quiet first: any refresh of the overlay would itself write the manifest once
    // the way is clear, and the click would find no button.
    await pauseClock(page);
    await settled(host);
    rmSync(join(host.home, ...FIREFOX_HOSTS));
    await page.click(`${row('firefox')} .migration-native-host-btn`);
    await until(async () => (await badge(page, 'firefox')) === '✓ Installed & allowed in private tabs');
    assert.ok(existsSync(join(host.home, ...FIREFOX_HOSTS, 'com.yarrowfell.calmgarden.json')));
    assertClean(app);
  });

  await t.test("Safari's step lines come from its Extensions.plist", async (t) => {
    const { app, page } = await startApp(browser, t, {
      prepare: (h) => {
        h.writeDataFile(userData({ blockingMethods: { safari: 'extension' } }));
        installApp(h, 'Safari.app');
        h.writeHomeFile(SAFARI_PLIST, safariPlist({ enabled: true, privateBrowsing: false, allWebsites: false }));
      },
    });
    await visible(page, row('safari'));
    assert.equal(await badge(page, 'safari'), 'Not allowed in private tabs');
    const lines = await page.$$eval(`${row('safari')} .safari-step-line`, (li) => li.map((l) => [l.className, l.textContent]));
    assert.deepEqual(lines, [
      ['safari-step-line done', '✓ Step 1 — Enable the extension'],
      ['safari-step-line active', '› Step 2 — Allow in Private Browsing'],
      ['safari-step-line pending', '○ Step 3 — Allow on Every Website'],
    ]);
    assert.equal(await text(page, `${row('safari')} .url-chip-static`).catch(() => null), null, 'no chip in the step lines');
    assertClean(app);
  });

  await t.test('"Install" with the opener failing copies the store address', async (t) => {
    const { host, app, page } = await startApp(browser, t, {
      prepare: (h) => {
        h.writeDataFile(userData({ blockingMethods: { edge: 'extension' } }));
        installApp(h, 'Microsoft Edge.app');
      },
    });
    await app.context.grantPermissions(['clipboard-read', 'clipboard-write']);
    await visible(page, row('edge'));
    assert.equal(await badge(page, 'edge'), 'Not installed');
    const install = `${row('edge')} .migration-install-btn`;
    assert.equal(await page.getAttribute(install, 'title'), 'Open Edge extension store page');
    await page.click(install);
    await until(async () => (await text(page, install)) === 'URL Copied');
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    assert.match(copied, /^https:\/\/microsoftedge\.microsoft\.com\/addons\//);
    assert.deepEqual(host.commands.find((c) => c.cmd === 'open_url_in_browser').args, { browser: 'edge', url: copied });
    await page.clock.runFor(2100);
    assert.equal(await text(page, install), 'Install');
    // The failure was logged as a warning, not an error.
    assertClean(app);
  });
});

test("Safari's Full Disk Access screen", async (t) => {
  const safariOnExtension = (h) => {
    h.writeDataFile(userData({ blockingMethods: { safari: 'extension' } }));
    installApp(h, 'Safari.app');
  };

  await t.test('shows at start, waits, and closes once the plist can be read', async (t) => {
    const { host, app, page } = await startApp(browser, t, { prepare: safariOnExtension });
    await visible(page, '#fda-onboarding');
    assert.equal(await text(page, '#fda-title'), 'Grant Full Disk Access for Safari');
    // The button's label follows the first access check.
    await until(async () => (await text(page, '#fda-grant-btn')) === 'Open Full Disk Access settings');
    await page.click('#fda-grant-btn');
    await until(async () => (await text(page, '#fda-status')) === 'Waiting for Full Disk Access… leave this window open while you grant it.');
    assert.equal(existsSync(join(host.home, ...FDA_MARKER)), false);
    host.writeHomeFile(SAFARI_PLIST, safariPlist({ enabled: true, privateBrowsing: true, allWebsites: true }));
    await page.clock.runFor(1600);
    await until(async () => (await text(page, '#fda-status')) === 'Full Disk Access granted.' || (await isHidden(page, '#fda-onboarding')));
    await until(() => isHidden(page, '#fda-onboarding'));
    assert.equal(readFileSync(join(host.home, ...FDA_MARKER), 'utf8'), 'granted');
    // The overlay comes next and Safari reads compliant.
    await visible(page, row('safari'));
    assert.equal(await badge(page, 'safari'), '✓ Installed & allowed in private tabs');
    assertClean(app);
  });

  await t.test('"Back" from the Safari row returns to the overlay and records nothing', async (t) => {
    const { host, app, page } = await startApp(browser, t, { prepare: safariOnExtension });
    await visible(page, '#fda-onboarding');
    await page.click('#fda-back-btn');
    await visible(page, row('safari'));
    assert.equal(await badge(page, 'safari'), 'Grant Full Disk Access');
    await page.$eval(row('safari'), (el) => {
      el.kept = true;
    });
    await page.click(`${row('safari')} .migration-fda-btn`);
    await visible(page, '#fda-onboarding');
    assert.equal(await isHidden(page, '#migration-onboarding'), true);
    await page.click('#fda-back-btn');
    await visible(page, '#migration-onboarding');
    await visible(page, row('safari'));
    assert.equal(await badge(page, 'safari'), 'Grant Full Disk Access');
    // Nothing changed, so the overlay comes back with the row as it was.
    await settled(host);
    assert.equal(await page.$eval(row('safari'), (el) => el.kept === true), true, 'the row was rebuilt');
    assert.equal(existsSync(join(host.home, ...FDA_MARKER)), false);
    assert.equal(host.count('complete_safari_fda_onboarding'), 0);
    assertClean(app);
  });
});

async function openSettings(page) {
  await page.click('#settings-btn');
  await visible(page, '#settings-modal');
}

test('the protection switch and the grace period', async (t) => {
  await t.test('a running block with enforcement on locks both', async (t) => {
    const { app, page } = await startApp(browser, t, {
      dismissedBefore: true,
      prepare: (h) => h.writeDataFile(userData({ enforcementEnabled: true, extensionGraceSeconds: 30 }, { activeBlocks: [RUNNING_BLOCK] })),
    });
    await visible(page, '#main-content');
    await openSettings(page);
    await until(() => page.isDisabled('#settings-enforcement-toggle-input'));
    assert.equal(await page.isChecked('#settings-enforcement-toggle-input'), true);
    assert.equal(await page.isDisabled('#enforcement-toggle-input'), true, "the setup overlay's switch too");
    assert.equal(await text(page, '#settings-enforcement-section .enforcement-switch-tooltip'), 'To change this setting, first stop all active blocks.');
    assert.equal(await page.getAttribute('#settings-grace-input', 'aria-disabled'), 'true');
    assert.equal(await page.inputValue('#settings-grace-input'), '30');
    assert.equal(await text(page, '#settings-enforcement-label'), 'Auto-close browser if protection stops');
    assertClean(app);
  });

  await t.test('values are clamped, and a refused change puts back the last accepted value', async (t) => {
    const { host, app, page } = await startApp(browser, t, {
      dismissedBefore: true,
      prepare: (h) => h.writeDataFile(userData({ enforcementEnabled: true })),
    });
    await visible(page, '#main-content');
    await openSettings(page);
    await visible(page, '#settings-grace-input');
    assert.equal(await page.isDisabled('#settings-enforcement-toggle-input'), false);
    for (const [typed, stored] of [['2', 5], ['301', 300], ['45', 45]]) {
      await page.fill('#settings-grace-input', typed);
      await page.press('#settings-grace-input', 'Enter');
      await page.locator('#settings-grace-input').blur();
      await until(async () => host.readDataFile()?.settings?.extensionGraceSeconds === stored);
      await until(async () => (await page.inputValue('#settings-grace-input')) === String(stored));
    }
    // An answer that comes after the user typed on leaves the new text in the field.
    let release;
    const held = new Promise((resolve) => (release = resolve));
    let answered = false;
    const call = host.call.bind(host);
    host.call = async (cmd, args) => {
      const reply = await call(cmd, args);
      if (cmd === 'set_extension_grace_seconds' && args?.seconds === 60) {
        await held;
        answered = true;
      }
      return reply;
    };
    await page.fill('#settings-grace-input', '60');
    await page.press('#settings-grace-input', 'Enter');
    await until(() => host.readDataFile()?.settings?.extensionGraceSeconds === 60);
    await page.fill('#settings-grace-input', '90');
    release();
    await until(() => answered);
    assert.equal(await page.inputValue('#settings-grace-input'), '90');
    await page.press('#settings-grace-input', 'Enter');
    await until(() => host.readDataFile()?.settings?.extensionGraceSeconds === 90);
    host.call = call;
    await page.fill('#settings-grace-input', '45');
    await page.press('#settings-grace-input', 'Enter');
    await until(() => host.readDataFile()?.settings?.extensionGraceSeconds === 45);
    // A block the page does not know about yet: the core refuses a raise.
    const data = host.readDataFile();
    data.activeBlocks = [RUNNING_BLOCK];
    host.writeDataFile(data);
    await page.fill('#settings-grace-input', '120');
    await page.locator('#settings-grace-input').blur();
    await until(async () => !(await isHidden(page, '#settings-grace-error')));
    assert.notEqual(await text(page, '#settings-grace-error'), '');
    assert.equal(await page.inputValue('#settings-grace-input'), '45');
    assert.equal(host.readDataFile().settings.extensionGraceSeconds, 45);
    // Switching off is refused by the core too; the switch shows what the core holds.
    await page.click('#settings-enforcement-toggle-input');
    await until(() => page.isChecked('#settings-enforcement-toggle-input'));
    assert.equal(host.readDataFile().settings.enforcementEnabled, true);
    assertClean(app);
  });
});

// A copy of /bin/sleep under the root, started as "Google Chrome".
function startFakeChrome(host) {
  const exe = join(host.root, ...CHROME_BUNDLE, 'Contents', 'MacOS', 'Google Chrome');
  mkdirSync(dirname(exe), { recursive: true });
  copyFileSync('/bin/sleep', exe);
  const child = spawn(exe, ['600'], { stdio: 'ignore' });
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  return { child, exited };
}

const enforcerRoadData = () =>
  userData(
    { enforcementEnabled: true, extensionGraceSeconds: 5, blockingMethods: { chrome: 'extension' } },
    { activeBlocks: [RUNNING_BLOCK] },
  );

const ACTIVE = '#extension-enforcer-action-banner-active';
const CLOSED = '#extension-enforcer-action-banner-closed';

test('the road through the real enforcer', async (t) => {
  await t.test('a countdown, Chrome ended by SIGTERM, and the closed notice', async (t) => {
    const { host, app, page } = await startApp(browser, t, {
      dismissedBefore: true,
      prepare: (h) => {
        h.writeDataFile(enforcerRoadData());
        chromeProfile(h, {});
      },
    });
    await visible(page, '#main-content');
    const chrome = startFakeChrome(host);
    t.after(() => chrome.child.kill('SIGKILL'));
    await page.waitForSelector(`${ACTIVE}:not(.hidden)`);
    assert.equal(await text(page, `${ACTIVE} .enforcer-headline`), 'Browser enforcement is closing Chrome soon');
    assert.equal(await text(page, `${ACTIVE} .enforcer-fix-btn`), 'Install Zorv Focus');
    assert.equal(await text(page, `${ACTIVE} .url-chip`), 'chrome://extensions');
    // The banner counts down every second, yet its buttons stay the ones the user may be pressing.
    const time = await text(page, `${ACTIVE} .enforcer-countdown-time`);
    await page.$eval(`${ACTIVE} .enforcer-fix-btn`, (button) => {
      button.pressable = true;
    });
    await page.waitForFunction(
      ([selector, before]) => document.querySelector(selector)?.textContent !== before,
      [`${ACTIVE} .enforcer-countdown-time`, time],
    );
    assert.equal(await page.$eval(`${ACTIVE} .enforcer-fix-btn`, (button) => button.pressable === true), true);
    const ended = await within(chrome.exited);
    assert.deepEqual(ended, { code: null, signal: 'SIGTERM' });
    await page.waitForSelector(`${CLOSED}:not(.hidden)`);
    assert.equal(await text(page, `${CLOSED} .enforcer-headline`), 'Chrome was closed to support your block—Zorv Focus wasn’t installed yet.');
    assert.equal(await isHidden(page, ACTIVE), true);
    assertClean(app);
  });

  await t.test('stopping the block during the countdown resolves it', async (t) => {
    const { host, app, page } = await startApp(browser, t, {
      dismissedBefore: true,
      prepare: (h) => {
        const data = enforcerRoadData();
        data.settings.extensionGraceSeconds = 60;
        h.writeDataFile(data);
        chromeProfile(h, {});
      },
    });
    await visible(page, '#main-content');
    const chrome = startFakeChrome(host);
    t.after(() => chrome.child.kill('SIGKILL'));
    await page.waitForSelector(`${ACTIVE}:not(.hidden)`);
    const data = host.readDataFile();
    data.activeBlocks = [];
    host.writeDataFile(data);
    await page.waitForSelector(`${ACTIVE}.hidden`, { state: 'attached' });
    assert.equal(chrome.child.exitCode, null);
    assert.equal(chrome.child.signalCode, null);
    assert.equal(await page.$(CLOSED), null);
    assertClean(app);
  });
});

test('the countdown and the closed notice show in view however far the page was scrolled', async (t) => {
  for (const viewport of WINDOW_SIZES)
    await t.test(`${viewport.width} × ${viewport.height}`, async (t) => {
      const { host, app, page } = await startApp(browser, t, {
        dismissedBefore: true,
        viewport,
        prepare: (h) => {
          h.writeDataFile(enforcerRoadData());
          chromeProfile(h, {});
        },
      });
      await visible(page, '#main-content');
      await page.waitForSelector('.calendar-track');
      const scrolled = await scrollToEnd(page);
      if (viewport.width === 600) assert.ok(scrolled > 100, 'the small window scrolls');
      const chrome = startFakeChrome(host);
      t.after(() => chrome.child.kill('SIGKILL'));
      const shown = { inView: true, onTop: true, titleBarFree: true };
      await page.waitForSelector(`${ACTIVE}:not(.hidden)`);
      await artifactShot(page, `enforcement-countdown-scrolled-${viewport.width}.png`);
      assert.deepEqual(await warningPlace(page, ACTIVE), shown, 'the countdown');
      await page.waitForSelector(`${CLOSED}:not(.hidden)`);
      await scrollToEnd(page);
      await artifactShot(page, `enforcement-closed-scrolled-${viewport.width}.png`);
      assert.deepEqual(await warningPlace(page, CLOSED), shown, 'the closed notice');
      assertClean(app);
    });
});

// Chrome running under web automation and refusing to be told, as macOS answers without the
// Automation permission: the tab loop's listing is denied and it raises "permission-needed".
async function chromeRefusingAutomation(host, t) {
  const osascript = await host.fakeTool('/usr/bin/osascript');
  writeFileSync(join(dirname(osascript), 'fake-browsers.json'), JSON.stringify({ 'Google Chrome': { running: true, mode: 'deny' } }));
  const chrome = startFakeChrome(host);
  t.after(() => chrome.child.kill('SIGKILL'));
}

test('the Automation banner shows only with enforcement off', async (t) => {
  for (const on of [false, true]) {
    await t.test(`enforcement ${on ? 'on' : 'off'}`, async (t) => {
      const { host, app, page } = await startApp(browser, t, {
        dismissedBefore: true,
        prepare: (h) => h.writeDataFile(userData({ enforcementEnabled: on, extensionGraceSeconds: 300 }, { activeBlocks: [RUNNING_BLOCK] })),
      });
      // The page asks whether enforcement is on when the event comes; counted from then.
      let askedBefore = null;
      host.onEvent((event) => {
        if (event === 'web-automation://permission-needed' && askedBefore === null) askedBefore = host.count('get_enforcement_enabled');
      });
      await visible(page, '#main-content');
      await chromeRefusingAutomation(host, t);
      await until(() => askedBefore !== null);
      if (on) {
        await until(() => host.count('get_enforcement_enabled') > askedBefore);
        await page.clock.runFor(1000);
        assert.equal(await page.$('#web-automation-permission-banner'), null);
      } else {
        await visible(page, '#web-automation-permission-banner');
        assert.equal(
          await text(page, '#web-automation-permission-banner .automation-banner-body'),
          'Zorv Block needs permission to control Chrome to block websites. Enable it under Privacy & Security → Automation, then the block will take effect.',
        );
        // A grant the status command finds first is remembered without an event, so the
        // resolved event is fed as the tab loop sends it.
        await page.evaluate(() =>
          window.__zorvEmit('web-automation://permission-resolved', { browser: 'Chrome', label: 'Chrome', state: 'granted' }),
        );
        await until(() => isHidden(page, '#web-automation-permission-banner'));
      }
      assertClean(app);
    });
  }
});

test('the setup banner', async (t) => {
  await t.test('never shows without an installed browser', async (t) => {
    const { host, app, page } = await startApp(browser, t, { dismissedBefore: true, prepare: (h) => h.writeDataFile(userData()) });
    await visible(page, '#main-content');
    await until(() => host.count('get_enforcement_enabled') >= 2);
    await page.clock.runFor(5100);
    await until(() => host.count('onboarding_state') >= 2);
    assert.equal(await isHidden(page, '#behaviour-change-banner'), true);
    assertClean(app);
  });

  await t.test('names what is missing, is dismissed for the session and comes back on focus', async (t) => {
    const { app, page } = await startApp(browser, t, {
      dismissedBefore: true,
      prepare: (h) => {
        h.writeDataFile(userData());
        installApp(h, 'Google Chrome.app');
      },
    });
    await visible(page, '#behaviour-change-banner');
    assert.equal(await text(page, '#behaviour-change-banner .setup-banner-headline'), 'Enable Zorv Block in your browsers');
    assert.equal(
      await text(page, '#behaviour-change-banner .setup-banner-body'),
      'Allow Automation for Chrome · Turn on browser protection',
    );
    await page.click('#behaviour-change-banner .setup-banner-close');
    assert.equal(await isHidden(page, '#behaviour-change-banner'), true);
    await page.clock.runFor(5100);
    assert.equal(await isHidden(page, '#behaviour-change-banner'), true);
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await visible(page, '#behaviour-change-banner');
    await page.click('#behaviour-change-banner .setup-banner-cta');
    await visible(page, '#migration-phase-post');
    assertClean(app);
  });
});

test('the Automation banner clears at the first status refresh that reads the grant', async (t) => {
  const { host, app, page } = await startApp(browser, t, {
    dismissedBefore: true,
    prepare: (h) => h.writeDataFile(userData({ enforcementEnabled: false }, { activeBlocks: [RUNNING_BLOCK] })),
  });
  await visible(page, '#main-content');
  await chromeRefusingAutomation(host, t);
  await page.waitForSelector('#web-automation-permission-banner:not(.hidden)', { state: 'visible', timeout: 30000 });
  // The user allows it right after one of the tab loop's refused listings, so the page's status
  // refresh reads the grant before the loop's next try would raise "permission-resolved".
  const dir = join(host.root, 'usr', 'bin');
  const listings = () =>
    existsSync(join(dir, 'fake-osascript.log'))
      ? readFileSync(join(dir, 'fake-osascript.log'), 'utf8').split('\n').filter((line) => line.includes('set _sep to tab')).length
      : 0;
  const seen = listings();
  await until(() => listings() > seen, { timeout: 30000 });
  writeFileSync(join(dir, 'fake-browsers.json'), JSON.stringify({ 'Google Chrome': { running: true, mode: 'ok' } }));
  await pauseClock(page);
  const asked = host.count('web_automation_permission_status');
  await until(async () => {
    if (host.count('web_automation_permission_status') > asked) return true;
    await page.clock.runFor(1000);
    return false;
  });
  await settled(host);
  assert.equal(await isHidden(page, '#web-automation-permission-banner'), true, 'the banner is gone after the refresh');
  assertClean(app);
});

test('the grace field unlocks when the block ends while the settings are open', async (t) => {
  const { host, app, page } = await startApp(browser, t, {
    dismissedBefore: true,
    prepare: (h) =>
      h.writeDataFile(
        userData(
          { enforcementEnabled: true, extensionGraceSeconds: 30 },
          { activeBlocks: [{ id: 'b1', blocklistId: 'w', startTime: PINNED_TIME.getTime() - 3600000, endTime: PINNED_TIME.getTime() + 120000 }] },
        ),
      ),
  });
  await visible(page, '#main-content');
  await openSettings(page);
  await visible(page, '#settings-grace-tooltip');
  assert.equal(await page.getAttribute('#settings-grace-input', 'aria-disabled'), 'true');
  await until(() => page.$eval('#start-block-btn', (button) => button.classList.contains('stop-block')));
  await pauseClock(page);
  await page.clock.runFor(121000);
  // The clock ends the block: the start button leaves its stop look.
  await until(() => page.$eval('#start-block-btn', (button) => !button.classList.contains('stop-block')));
  await settled(host);
  assert.equal(await page.getAttribute('#settings-grace-input', 'aria-disabled'), 'false');
  assert.equal(await page.isDisabled('#settings-grace-input'), false);
  assert.equal(await isHidden(page, '#settings-grace-tooltip'), true);
  assertClean(app);
});

test('redraws while the Full Disk Access screen is up leave it the only screen', async (t) => {
  const { app, page } = await startApp(browser, t, {
    prepare: (h) => {
      h.writeDataFile(userData({ blockingMethods: { safari: 'extension' } }, { activeBlocks: [RUNNING_BLOCK] }));
      installApp(h, 'Safari.app');
    },
  });
  await visible(page, '#fda-onboarding');
  await page.evaluate(() => {
    window.dispatchEvent(new Event('focus'));
    window.__RARAZIVID_INTERNALS__.render();
  });
  assert.equal(await isHidden(page, '#now-blocking-row'), true, 'the title row stays hidden');
  assert.equal(await isHidden(page, '#main-content'), true, 'the main screen stays hidden');
  assert.equal(await isHidden(page, '#eula-onboarding'), true);
  const onTop = await page.$eval('#fda-grant-btn', (button) => {
    const box = button.getBoundingClientRect();
    return button.contains(document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2));
  });
  assert.equal(onTop, true, 'the grant button is the element under the pointer');
  assertClean(app);
});
