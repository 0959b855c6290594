// Website entries typed into the editor or read from an exchange file: what the data file stores,
// and what the native-messaging host then sends to the browsers for them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { launchBrowser } from './support/browser.mjs';
import { frameWhileBlocking, skipWithoutHost } from './support/native-host.mjs';
import { startApp, assertClean, visible, isHidden, until, ACCEPTED_SETTINGS } from './support/roads.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const prepare = (host) => host.writeDataFile({ blocklists: [], activeBlocks: [], schedules: [], settings: ACCEPTED_SETTINGS });
const listNamed = (host, name) => host.readDataFile()?.blocklists.find((l) => l.name === name);
const label = (n) => 'a'.repeat(n);

// The host a browser reports for a typed address.
const browserHost = (page, text) => page.evaluate((t) => new URL(`http://${t}/`).hostname, text);

async function importFile(host, page, document) {
  const file = join(host.home, 'rules.json');
  host.writeHomeFile(['rules.json'], JSON.stringify(document));
  await page.click('#settings-btn');
  await visible(page, '#settings-modal');
  await host.control('file_dialog', { paths: [file] });
  await host.control('message_dialog', { accepted: true });
  await page.click('#settings-import-blocklists-btn');
}

test('typed websites are stored as a browser reads them, and the host sends the host the browser reports', async (t) => {
  if (skipWithoutHost(t)) return;
  const { host, app, page } = await startApp(browser, t, { dismissedBefore: true, prepare });
  await visible(page, '#main-content');
  await page.click('#add-blocklist-btn');
  await visible(page, '#blocklist-editor-modal');
  await page.fill('#editor-name', 'Typed');
  const site = page.locator('#editor-website-input');
  const typed = [
    // a capital sigma is "σ" wherever it stands
    { text: 'ΑΣ-1.gr', stored: ['ασ-1.gr'], sent: ['xn---1-b9b6e.gr'] },
    { text: 'ΚΑΣ1.gr', stored: ['κασ1.gr'], sent: ['xn--1-ylb0a0b.gr'] },
    // U+FEFF is no white space; inside a name IDNA maps it to nothing
    { text: 'goo\ufeffgle.com', stored: ['google.com'], sent: ['google.com'] },
    // U+0085 is white space: it parts names and is trimmed
    { text: 'a.example\u0085b.example\u0085', stored: ['a.example', 'b.example'], sent: ['a.example', 'b.example'] },
    // longer than DNS allows: refused as any invalid name, left in the field
    { text: `${label(64)}.com`, left: `${label(64)}.com` },
    { text: `${label(63)}.${label(63)}.${label(63)}.${label(58)}.com`, left: `${label(63)}.${label(63)}.${label(63)}.${label(58)}.com` },
  ];
  for (const { text, stored = [], sent = [], left = '' } of typed) {
    await site.fill(text);
    await site.press('Enter');
    assert.equal(await site.inputValue(), left, JSON.stringify(text));
    assert.equal(await isHidden(page, '#editor-invalid-domain'), left === '', JSON.stringify(text));
    // The stored form reads as the browser reads what was typed.
    if (stored.length === 1) assert.equal(await browserHost(page, text), sent[0], JSON.stringify(text));
    for (const [i, domain] of sent.entries()) assert.equal(await browserHost(page, stored[i]), domain);
    await site.fill('');
  }
  await page.click('#editor-save-btn');
  await until(() => listNamed(host, 'Typed'));
  const list = listNamed(host, 'Typed');
  assert.deepEqual(list.websites, typed.flatMap((c) => c.stored ?? []));

  const frame = await frameWhileBlocking(host.readDataFile(), list.id);
  assert.deepEqual(frame.blocklist, typed.flatMap((c) => c.sent ?? []).sort());
  assertClean(app);
});

test('an imported website is kept only where typing takes it, in the form typing stores, and the host sends it so', async (t) => {
  if (skipWithoutHost(t)) return;
  const { host, app, page } = await startApp(browser, t, { dismissedBefore: true, prepare });
  await visible(page, '#main-content');
  const cases = [
    // the host of a URL typing takes; scheme, path and case go
    ['HTTPS://Video.Example/watch?v=1', 'video.example', 'video.example'],
    ['https://www.Example.com/', 'www.example.com', 'www.example.com'],
    // a port or user information blocks nothing: typing refuses it
    ['https://youtube.com:443/', null],
    ['example.com:443', null],
    ['user@example.com', null],
    // no name a browser reports, or a whole top-level domain
    ['.com', null],
    ['*.com', null],
    ['com..', null],
    ['0.1', null],
    ['com.\u0085', null],
    ['net.\u0085', null],
    ['dk.\u0085\u0085', null],
    // Unicode: the case and the ignorable code points as IDNA maps them
    ['ΑΣ-1.gr', 'ασ-1.gr', 'xn---1-b9b6e.gr'],
    ['goo\ufeffgle.com', 'google.com', 'google.com'],
    ['VIDEO.example', null], // a repeat of the first
    // longer than DNS allows
    [`${label(64)}.com`, null],
    [`${label(63)}.${label(63)}.${label(63)}.${label(58)}.com`, null],
  ];
  await importFile(host, page, {
    format: 'zorv-block-rules',
    formatVersion: 2,
    blocklists: [{ name: 'Imported', websites: cases.map(([text]) => text) }],
  });
  await until(() => listNamed(host, 'Imported'));
  const list = listNamed(host, 'Imported');
  const kept = cases.filter(([, stored]) => stored !== null);
  assert.deepEqual(list.websites, kept.map(([, stored]) => stored));

  const frame = await frameWhileBlocking(host.readDataFile(), list.id);
  assert.deepEqual(frame.blocklist, kept.map(([, , sent]) => sent).sort());
  assert.deepEqual(frame.blocks[0].domains, kept.map(([, , sent]) => sent));
  assertClean(app);
});

test('an imported schedule is kept only with whole hours 0-23 and minutes 0-59', async (t) => {
  const { host, app, page } = await startApp(browser, t, { dismissedBefore: true, prepare });
  await visible(page, '#main-content');
  const times = (startHour, startMinute, endHour = 17, endMinute = 0) => ({ startHour, startMinute, endHour, endMinute, days: [0] });
  const cases = [
    ['Fraction', [times(9.5, 0)], null],
    ['Negative', [times(10, -30)], null],
    ['Hour 24', [times(24, 0)], null],
    ['Minute 60', [times(9, 0, 17, 60)], null],
    ['Text fraction', [times('9.5', 0)], null],
    ['Whole', [times(9, 30)], [times(9, 30)]],
    ['Mixed', [times(9.5, 0), times(18, 0, 20, 30)], [times(18, 0, 20, 30)]],
  ];
  await importFile(host, page, {
    blocklists: cases.map(([name, segments]) => ({ name, websites: ['news.example'], schedule: { segments, repeatType: 'forever' } })),
  });
  await until(() => cases.every(([name]) => listNamed(host, name)));
  const { settings } = host.readDataFile();
  for (const [name, , kept] of cases) {
    const drafts = settings.pendingScheduleSegments?.[listNamed(host, name).id] ?? null;
    assert.deepEqual(drafts, kept, name);
  }
  assertClean(app);
});
