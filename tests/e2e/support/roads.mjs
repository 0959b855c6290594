// Shared steps of the browser tests.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { TestHost } from './test-host.mjs';
import { openApp, artifactsDir, PATIENCE_MS } from './browser.mjs';

export const PINNED_TIME = new Date('2026-03-02T09:00:00Z');
export const ONBOARDING_DISMISSED_KEY = 'raraZividExtOnboardingDismissed';

export const visible = (page, selector) => page.waitForSelector(`${selector}:not(.hidden)`, { state: 'visible' });
export const isHidden = (page, selector) =>
  page.$eval(selector, (el) => el.closest('.hidden') !== null || getComputedStyle(el).display === 'none');

// A started host, optionally prepared by `prepare(host)`, and the page opened on it.
export async function startApp(browser, t, { prepare, dismissedBefore = false, ...options } = {}) {
  const host = new TestHost();
  prepare?.(host);
  host.start();
  const app = await openApp(browser, host, {
    time: PINNED_TIME,
    ...options,
    beforeLoad: async (context) => {
      if (dismissedBefore)
        await context.addInitScript((key) => {
          if (localStorage.getItem(key) === null) localStorage.setItem(key, '1700000000000');
        }, ONBOARDING_DISMISSED_KEY);
      await options.beforeLoad?.(context);
    },
  });
  t.after(async () => {
    await app.close().catch(() => {});
    await host.stop();
  });
  return { host, app, page: app.page };
}

// Nothing left the page except the page's own files and the fixtures, and no script failed.
export function assertClean(app) {
  assert.deepEqual(app.unexpected, [], 'requests outside the page and its fixtures');
  assert.deepEqual(app.consoleErrors, [], 'errors in the page');
}

export async function screenshot(page, name) {
  await page.screenshot({ path: join(artifactsDir(), name), fullPage: true });
}

// Waits until the predicate holds: the page finished what the last action started.
export async function until(predicate, { timeout = PATIENCE_MS, interval = 25 } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await predicate();
    if (value) return value;
    if (Date.now() > end) throw new Error('condition not met in time');
    await new Promise((resolve) => setTimeout(resolve, interval));
  }
}

// What the promise gives, or null if it gives nothing within the patience (a process that never ends).
export const within = (promise) =>
  Promise.race([promise, new Promise((resolve) => setTimeout(() => resolve(null), PATIENCE_MS).unref())]);

// Every call the page made is answered and none followed for a moment, so what the answers redraw
// is drawn before the test acts on it.
export async function settled(host, quietMs = 150) {
  let quietSince = Date.now();
  await until(async () => {
    // The page's side too: between an answer and the call that follows it the host sees nothing,
    // and on a loaded machine that gap outlasts the quiet.
    const pagePending = await host.pageCallsPending();
    if (host.inFlight > 0 || pagePending > 0) quietSince = Date.now();
    return Date.now() - quietSince >= quietMs;
  });
}

// Before the page loads: its calls of `cmd` wait until the test calls releaseHeld(page), as on a
// slow machine where the user acts before that answer is in.
export const holdCalls = (context, cmd) =>
  context.addInitScript((held) => {
    const pass = window.__zorvTransport;
    const released = new Promise((resolve) => {
      window.__releaseHeld = resolve;
    });
    window.__zorvTransport = async (message) => {
      if (message.cmd === held) await released;
      return pass(message);
    };
  }, cmd);
export const releaseHeld = (page) => page.evaluate(() => window.__releaseHeld());

// Stops the page's clock a little ahead of its time: from then on its timers fire only when the
// test runs the clock. The margin keeps a loaded machine from reaching that time first.
export async function pauseClock(page, aheadMs = 1000) {
  await page.clock.pauseAt((await page.evaluate(() => Date.now())) + aheadMs);
}

// The settings of a user past onboarding who accepted the agreement.
export const ACCEPTED_SETTINGS = {
  welcomeOnboardingShown: true,
  onboardingComplete: true,
  macAutomationIntroShown: true,
  eulaAcceptedRevision: 1,
  eulaAcceptedAt: 1700000000000,
};

// One list "Work" with a website, nothing running, the agreement accepted.
export const userData = (settings = {}, extra = {}) => ({
  blocklists: [{ id: 'w', name: 'Work', mode: 'blocklist', websites: ['news.example'], apps: [], color: '#B8D1DE', emoji: '💼' }],
  activeBlocks: [],
  schedules: [],
  settings: { ...ACCEPTED_SETTINGS, alwaysOnMode: { w: false }, preferredStartMode: { w: false }, instantBlockDuration: { w: 60 }, ...settings },
  ...extra,
});

export const text = (page, selector) => page.$eval(selector, (el) => el.textContent);
// Modals are fixed-position, so only their class tells whether they are shown.
export const closed = (page, selector) => page.$eval(selector, (el) => el.classList.contains('hidden'));
// The texts of the shell's message dialogs the page asked for.
export const messages = (host) => host.commands.filter((c) => c.cmd === 'plugin:dialog|message').map((c) => c.args.message);

// The smallest and a common window, less the real window's menu bar.
export const WINDOW_SIZES = [
  { width: 600, height: 475 },
  { width: 1280, height: 775 },
];

// The page scrolled as far down as it goes; answers how far that is.
export const scrollToEnd = (page) =>
  page.evaluate(() => {
    window.scrollTo(0, document.documentElement.scrollHeight);
    return window.scrollY;
  });

// Where a warning is drawn: wholly in the window below the fixed title bar and on top there, the
// title bar's controls still the topmost at their centres.
export const warningPlace = (page, selector) =>
  page.$eval(selector, (el) => {
    const box = el.getBoundingClientRect();
    const bar = document.querySelector('.title-bar').getBoundingClientRect();
    const hits = (target, r) => target.contains(document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    const controls = [...document.querySelectorAll('.title-bar button')].filter((b) => b.checkVisibility());
    return {
      inView: box.height > 0 && box.top >= bar.bottom - 0.5 && box.bottom <= innerHeight + 0.5,
      onTop: hits(el, box),
      titleBarFree: controls.length > 0 && controls.every((b) => hits(b, b.getBoundingClientRect())),
    };
  });

// The window as it is drawn now, scroll and all.
export async function artifactShot(page, name) {
  await page.screenshot({ path: join(artifactsDir(), name) });
}
