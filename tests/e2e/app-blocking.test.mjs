// The app-blocking warning view and the close-down banner: through the real app watcher with
// /bin/sleep copies standing in for the blocked applications, and the page's own failure road.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { copyFileSync, mkdirSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { launchBrowser } from './support/browser.mjs';
import {
  startApp,
  assertClean,
  screenshot,
  visible,
  isHidden,
  until,
  within,
  text,
  holdCalls,
  releaseHeld,
  scrollToEnd,
  warningPlace,
  artifactShot,
  ACCEPTED_SETTINGS,
  WINDOW_SIZES,
} from './support/roads.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const list = (id, name, emoji, apps) => ({ id, name, mode: 'blocklist', color: '#B8D1DE', emoji, websites: [], apps });
const userData = () => ({
  blocklists: [list('work', 'Work', '💼', ['Slack']), list('evening', 'Evening', '🌙', ['Mail'])],
  activeBlocks: [],
  schedules: [],
  settings: { ...ACCEPTED_SETTINGS },
});

const VIEW = '#app-blocking-warning-overlay';
const BANNER = '#app-blocking-closedown-banner';
const BANNER_TEXT = '#app-blocking-closedown-banner-text';
const SUMMARY = '#app-blocking-warning-summary';
const LETS_GO = '#app-blocking-lets-go-btn';

// A copy of /bin/sleep in the root's "/Applications", started under the application's name.
function startFakeApp(host, name) {
  const exe = join(host.root, 'Applications', `${name}.app`, 'Contents', 'MacOS', name);
  mkdirSync(dirname(exe), { recursive: true });
  copyFileSync('/bin/sleep', exe);
  const child = spawn(exe, ['600'], { stdio: 'ignore' });
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  return { child, exited };
}

async function startBlock(page, listId) {
  await page.click(`.blocklist-card[data-id="${listId}"] .card-name`);
  await until(async () => (await page.inputValue('#blocklist-select')) === listId);
  await visible(page, '#start-block-btn');
  await page.click('.duration-quick-btn[data-quick="30"]');
  await page.click('#start-block-btn');
  await visible(page, '#confirm-start-modal');
  await page.click('#confirm-start-btn');
}

const windowMode = (page) =>
  page.evaluate(() =>
    [document.documentElement, document.body].map((el) => el.classList.contains('app-blocking-warning-window-mode')),
  );

test('the road through the real app watcher', async (t) => {
  const { host, app, page } = await startApp(browser, t, {
    dismissedBefore: true,
    prepare: (h) => h.writeDataFile(userData()),
    // The start-up sync waits until the block is started: the block's apps are still newly added.
    beforeLoad: (context) => holdCalls(context, 'migration_pending'),
  });
  const slack = startFakeApp(host, 'Slack');
  t.after(() => slack.child.kill('SIGKILL'));
  await visible(page, '#main-content');

  await startBlock(page, 'work');
  await page.waitForSelector(`${VIEW}:not(.hidden)`);
  await releaseHeld(page);
  assert.equal(await text(page, '#app-blocking-warning-heading'), 'Work is starting');
  assert.equal(await text(page, '#app-blocking-warning-emoji'), '💼');
  assert.equal(
    await page.$eval(SUMMARY, (el) => el.innerText),
    'Work is starting — time to wrap up.\nWhen you click Let’s go!, we’ll give you 30 seconds to save your work in Slack, then we’ll close it for you.',
  );
  assert.deepEqual(await windowMode(page), [true, true]);
  assert.equal(await isHidden(page, '#main-content'), true, 'the warning layout shows the view alone');
  await screenshot(page, 'app-blocking-warning.png');

  await page.click(LETS_GO);
  await until(async () => (await page.$eval(VIEW, (el) => el.classList.contains('hidden'))) === true);
  assert.deepEqual(await windowMode(page), [false, false]);
  await visible(page, BANNER);
  // The countdown runs from the acknowledgement: on a loaded machine a second may pass before it is read.
  const banner = await text(page, BANNER_TEXT);
  const left = Number(/^Closing Slack in (\d+)s — save your work now\.$/.exec(banner)?.[1]);
  assert.ok(left > 20 && left <= 30, banner);
  assert.equal(host.count('lets_go_acknowledge'), 1);
  await screenshot(page, 'app-blocking-closedown.png');

  // A second application warned during the countdown brings the view back for it alone; the
  // banner keeps counting for Slack.
  const mail = startFakeApp(host, 'Mail');
  t.after(() => mail.child.kill('SIGKILL'));
  await startBlock(page, 'evening');
  await page.waitForSelector(`${VIEW}:not(.hidden)`);
  assert.equal(await text(page, '#app-blocking-warning-heading'), 'Evening is starting');
  assert.match(await text(page, SUMMARY), /save your work in Mail, then we’ll close it for you\.$/);
  assert.equal(await page.isEnabled(LETS_GO), true);
  assert.equal(await page.$eval(BANNER, (el) => el.classList.contains('hidden')), false);
  await page.clock.runFor(31000);
  assert.equal(await text(page, BANNER_TEXT), 'Closing Slack now…');

  // The watcher's 30 seconds pass: Slack is asked to quit and its hide event ends the banner.
  await host.control('advance_clock', { ms: 31000 });
  const ended = await within(slack.exited);
  assert.deepEqual(ended, { code: null, signal: 'SIGTERM' });
  await page.waitForSelector(`${BANNER}.hidden`, { state: 'attached' });
  assert.equal(await page.$eval(VIEW, (el) => el.classList.contains('hidden')), false, 'Mail still waits');
  assert.equal(mail.child.exitCode, null);
  assert.equal(mail.child.signalCode, null);
  assertClean(app);
});

test('the page alone: odd events, and a failed acknowledgement warns again', async (t) => {
  const { app, page } = await startApp(browser, t, {
    dismissedBefore: true,
    prepare: (h) => h.writeDataFile(userData()),
    beforeLoad: (context) =>
      context.addInitScript(() => {
        const pass = window.__zorvTransport;
        window.__refuseAck = true;
        window.__zorvTransport = (message) =>
          message.cmd === 'lets_go_acknowledge' && window.__refuseAck
            ? Promise.resolve({ ok: false, error: 'the core is busy' })
            : pass(message);
      }),
  });
  const warnings = [];
  page.on('console', (message) => {
    if (message.type() === 'warning') warnings.push(message.text());
  });
  await visible(page, '#main-content');
  await until(() => page.evaluate(() => typeof window.__zorvEmit === 'function'));
  const emit = (name, payload) => page.evaluate(([n, p]) => window.__zorvEmit(n, p), [name, payload]);

  for (const pid of ['7', null, Number.NaN, undefined]) await emit('app-blocking://warning-show', { pid, name: 'Slack' });
  assert.equal(await page.$eval(VIEW, (el) => el.classList.contains('hidden')), true, 'no finite pid, no warning');

  await emit('app-blocking://warning-show', { pid: 41, name: 'slack.exe' });
  await emit('app-blocking://warning-show', { pid: 42, name: 'Slack' });
  await emit('app-blocking://warning-show', { pid: 43 });
  await visible(page, VIEW);
  assert.match(await text(page, SUMMARY), /save your work in Slack and App, then we’ll close them for you\.$/);
  await emit('app-blocking://warning-hide', { pid: 999 });
  assert.match(await text(page, SUMMARY), /in Slack and App, then/);
  assert.equal(await text(page, '#app-blocking-warning-heading'), 'Work is starting');
  // A language switch redraws the view.
  await page.$eval('#language-picker-switch-btn', (b) => b.click());
  await until(async () => (await text(page, '#app-blocking-warning-heading')) === 'Work starter');
  assert.equal(await text(page, LETS_GO), 'Kom så!');
  await page.$eval('#language-picker-switch-btn', (b) => b.click());
  await until(async () => (await text(page, LETS_GO)) === 'Let’s go!');

  // The core did not take it: the same apps are warned again, and a second press goes through.
  await page.click(LETS_GO);
  await until(() => warnings.some((w) => w.startsWith('[app-blocking-ui] lets-go ack:')));
  await visible(page, VIEW);
  assert.equal(await page.isEnabled(LETS_GO), true);
  assert.equal(await page.$eval(BANNER, (el) => el.classList.contains('hidden')), true);
  assert.deepEqual(await windowMode(page), [true, true]);

  await page.evaluate(() => {
    window.__refuseAck = false;
  });
  await page.click(LETS_GO);
  await visible(page, BANNER);
  assert.equal(await page.$eval(VIEW, (el) => el.classList.contains('hidden')), true);
  assert.equal(await text(page, BANNER_TEXT), 'Closing Slack and App in 30s — save your work now.');
  for (const pid of [41, 42]) await emit('app-blocking://warning-hide', { pid, name: 'Slack', reason: 'resolved' });
  assert.equal(await text(page, BANNER_TEXT), 'Closing App in 30s — save your work now.');
  await emit('app-blocking://warning-hide', { pid: 43, reason: 'force_killed' });
  assert.equal(await page.$eval(BANNER, (el) => el.classList.contains('hidden')), true);
  assertClean(app);
});

test('the close-down banner stays in view however far the page is scrolled', async (t) => {
  for (const viewport of WINDOW_SIZES)
    await t.test(`${viewport.width} × ${viewport.height}`, async (t) => {
      const { app, page } = await startApp(browser, t, { dismissedBefore: true, viewport, prepare: (h) => h.writeDataFile(userData()) });
      await visible(page, '#main-content');
      await until(() => page.evaluate(() => typeof window.__zorvEmit === 'function'));
      await page.evaluate(() => window.__zorvEmit('app-blocking://warning-show', { pid: 42, name: 'Slack' }));
      await visible(page, VIEW);
      await page.click(LETS_GO);
      await visible(page, BANNER);
      const scrolled = await scrollToEnd(page);
      if (viewport.width === 600) assert.ok(scrolled > 100, 'the small window scrolls');
      await artifactShot(page, `app-blocking-closedown-scrolled-${viewport.width}.png`);
      assert.deepEqual(await warningPlace(page, BANNER), { inView: true, onTop: true, titleBarFree: true });
      assertClean(app);
    });
});
