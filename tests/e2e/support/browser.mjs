// Debian's Chromium through playwright-core, the page served from the real asset table and its
// bridge answered by the real dispatcher (both through the test host).
import { chromium } from 'playwright-core';
import { readFileSync, mkdirSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';
import { appVersion } from './test-host.mjs';

export const ORIGIN = 'https://zorv.test';
const UPDATE_FILE = 'https://static.rarazivid.com/zorv-block/latest-versions.json';
const EMOJI_PREFIX = 'https://cdn.jsdelivr.net/npm/emoji-picker-element-data';
const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(import.meta.url);

// How long any wait gives the page and the core to reach a state before the test fails: far past
// what a loaded machine takes, so it catches a state that never comes, not a slow one.
export const PATIENCE_MS = 120_000;

// ZORV_E2E_REPLY_DELAY_MS holds every answer back that long after the host sent it, before the
// page gets it: a loaded machine's timing on demand, for finding waits that are too short.
const REPLY_DELAY_MS = Number(process.env.ZORV_E2E_REPLY_DELAY_MS ?? 0);

export const artifactsDir = () => {
  const dir = process.env.ZORV_E2E_ARTIFACTS ?? join(here, '..', 'artifacts');
  mkdirSync(dir, { recursive: true });
  return dir;
};

// chromium.launch gives every browser a fresh temporary profile of its own.
export function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.ZORV_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

function emojiFixture(url) {
  // ".../emoji-picker-element-data@1/en/emojibase/data.json" -> the npm package's file.
  const match = /emoji-picker-element-data(?:@[^/]+)?\/(.+)$/.exec(new URL(url).pathname);
  if (!match) return null;
  const base = dirname(require.resolve('emoji-picker-element-data/package.json'));
  return readFileSync(join(base, match[1]));
}

// Opens the page in a context of its own: locale, time zone and clock pinned; every request that is
// neither the page's own nor a fixture fails the test.
export async function openApp(browser, host, options = {}) {
  const {
    locale = 'en-US',
    timezoneId = 'Europe/Copenhagen',
    time = new Date('2026-03-02T09:00:00Z'),
    latestVersion = appVersion(),
    platform = 'MacIntel',
    colorScheme = 'light',
    viewport = { width: 1000, height: 900 },
    deviceScaleFactor = 1,
    beforeLoad,
    origin = ORIGIN,
  } = options;
  const context = await browser.newContext({ locale, timezoneId, colorScheme, viewport, deviceScaleFactor });
  context.setDefaultTimeout(PATIENCE_MS);
  const unexpected = [];
  const consoleErrors = [];

  await context.route('**/*', async (route) => {
    const url = route.request().url();
    if (url.startsWith(`${origin}/`)) {
      const path = new URL(url).pathname;
      const reply = await host.asset(path === '/' ? '/index.html' : path);
      await route.fulfill({ status: reply.status, headers: reply.headers, body: Buffer.from(reply.body, 'base64') });
    } else if (url.startsWith(`${UPDATE_FILE}?t=`)) {
      await route.fulfill({
        status: 200,
        contentType: 'application/json',
        body: JSON.stringify({ ios: '3.0.0', macos: latestVersion, windows: '3.0.0' }),
      });
    } else if (url.startsWith(EMOJI_PREFIX) && emojiFixture(url)) {
      await route.fulfill({ status: 200, contentType: 'application/json', body: emojiFixture(url) });
    } else {
      unexpected.push(url);
      await route.abort();
    }
  });

  const page = await context.newPage();
  page.on('console', (message) => {
    if (message.type() === 'error') consoleErrors.push(message.text());
  });
  page.on('pageerror', (error) => consoleErrors.push(String(error)));
  await page.exposeBinding('__zorvTestHostCall', async (_source, message) => {
    const reply = await host.call(message.cmd, message.args);
    if (REPLY_DELAY_MS > 0) await new Promise((resolve) => setTimeout(resolve, REPLY_DELAY_MS));
    return reply;
  });
  host.onEvent((name, payload) => {
    page.evaluate(([n, p]) => window.__zorvEmit?.(n, p), [name, payload]).catch(() => {});
  });
  await page.addInitScript((platformName) => {
    Object.defineProperty(Navigator.prototype, 'platform', { get: () => platformName, configurable: true });
    // A shell hook called before its feature installed it throws here instead of doing nothing.
    window.__zorvStrictHooks = true;
    // Counted until the page has taken the answer in, so a test can tell a quiet page from one
    // about to make its next call.
    window.__zorvCallsPending = 0;
    window.__zorvTransport = (message) => {
      window.__zorvCallsPending += 1;
      return window.__zorvTestHostCall(message).finally(() => {
        window.__zorvCallsPending -= 1;
      });
    };
  }, platform);
  host.pageCallsPending = () => page.evaluate(() => window.__zorvCallsPending ?? 0);
  await beforeLoad?.(context);
  await page.clock.install({ time });
  await page.goto(`${origin}/`);

  return {
    page,
    context,
    unexpected,
    consoleErrors,
    close: () => context.close(),
  };
}

// The colours of a PNG screenshot's pixels, as [r, g, b] in reading order, decoded by the page.
export const pngPixels = (page, png) =>
  page.evaluate(async (base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const picture = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const canvas = new OffscreenCanvas(picture.width, picture.height);
    const context = canvas.getContext('2d');
    context.drawImage(picture, 0, 0);
    const data = context.getImageData(0, 0, picture.width, picture.height).data;
    const pixels = [];
    for (let i = 0; i < data.length; i += 4) pixels.push([data[i], data[i + 1], data[i + 2]]);
    return pixels;
  }, png.toString('base64'));
