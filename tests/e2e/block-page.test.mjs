// The block page as a browser shows it: opened from the resource folder beside the executables,
// with the query the tab loop writes; every value reaches the page as text.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join, dirname } from 'node:path';
import { pathToFileURL } from 'node:url';
import { existsSync } from 'node:fs';
import { launchBrowser, artifactsDir } from './support/browser.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const pagePath = join(dirname(process.env.ZORV_TEST_HOST), 'blocked', 'blocked.html');
const enc = encodeURIComponent;

async function open(query) {
  const context = await browser.newContext({ locale: 'en-US', timezoneId: 'Europe/Copenhagen' });
  const page = await context.newPage();
  const requests = [];
  const dialogs = [];
  page.on('request', (r) => requests.push(r.url()));
  page.on('dialog', async (d) => {
    dialogs.push(d.message());
    await d.dismiss();
  });
  const url = pathToFileURL(pagePath).href + '?' + query;
  await page.goto(url);
  // Load waits for the images, so their handlers have run; two frames later the page is drawn and
  // every style's image is asked for.
  await page.waitForLoadState('load');
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  return { context, page, requests, dialogs, url };
}

test('markup in the name and a bad colour are shown as text, with no dialog and no request', async () => {
  assert.ok(existsSync(pagePath), `the build copies the block page to ${pagePath}`);
  const name = '<img src=x onerror=alert(1)>';
  const blocked = 'https://news.example/a?x=1&y=<b>2</b>';
  const query = [
    'u=' + enc(blocked),
    'id=news',
    'name=' + enc(name),
    'emoji=' + enc('<svg onload=alert(2)>'),
    'color=' + enc('red;background:url(https://evil.example/x.png)'),
    'source=activeBlock',
    'endsAt=' + Date.UTC(2026, 2, 2, 12, 30),
    'startedAt=1000',
  ].join('&');
  const { context, page, requests, dialogs, url } = await open(query);
  assert.equal(await page.locator('#list').textContent(), 'Blocked by ' + name);
  assert.equal(await page.locator('#emoji').textContent(), '<svg onload=alert(2)>');
  assert.equal(await page.locator('#site').textContent(), blocked);
  assert.equal(await page.locator('img').count(), 0);
  assert.equal(await page.locator('svg').count(), 0);
  assert.match(await page.locator('#until').textContent(), /^Blocked until /);
  const accent = await page.evaluate(() => document.documentElement.style.getPropertyValue('--accent'));
  assert.equal(accent, '');
  assert.deepEqual(dialogs, []);
  assert.deepEqual(requests, [url]);
  await page.screenshot({ path: join(artifactsDir(), 'block-page.png') });
  await context.close();
});

test('a valid colour is used and a page without details still says it is blocked', async () => {
  const { context, page, requests } = await open('u=' + enc('https://a.example/') + '&id=x&color=' + enc('#22aa66') + '&source=schedule&name=Focus');
  assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue('--accent')), '#22aa66');
  assert.equal(await page.locator('#list').textContent(), 'Scheduled by Focus');
  assert.equal(requests.length, 1);
  await context.close();

  const bare = await open('');
  assert.equal(await bare.page.locator('h1').textContent(), 'This site is blocked');
  assert.equal(await bare.page.locator('#site').isHidden(), true);
  await bare.context.close();
});
