// Schedules and the week calendar in a real browser against the real core: the Schedule tab's
// drafts, starting and adding to a schedule, the calendar's pieces, drags, lanes and chips, and the
// failure roads. Clock, time zone and locale are pinned; the data file is checked after each step.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, rmSync } from 'node:fs';
import { launchBrowser } from './support/browser.mjs';
import {
  startApp,
  assertClean,
  screenshot,
  visible,
  isHidden,
  until,
  settled,
  PINNED_TIME,
  ACCEPTED_SETTINGS,
  text,
  closed,
  messages,
} from './support/roads.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const ALL_DAYS = [0, 1, 2, 3, 4, 5, 6];
const seg = (startHour, startMinute, endHour, endMinute, days = ALL_DAYS) => ({ startHour, startMinute, endHour, endMinute, days });
const list = (id, fields = {}) => ({
  id,
  name: 'Work',
  mode: 'blocklist',
  color: '#B8D1DE',
  emoji: '💼',
  websites: ['news.example', 'video.example'],
  apps: ['Slack'],
  overrideDifficulty: { type: 'random-words', count: 24 },
  ...fields,
});
const data = (fields = {}) => ({
  blocklists: [list('l1')],
  activeBlocks: [],
  schedules: [],
  ...fields,
  settings: { ...ACCEPTED_SETTINGS, preferredStartMode: { l1: true }, ...fields.settings },
});

// With several lists none is chosen at first: `select` names the card to click.
async function open(t, fileData, { select, ...options } = {}) {
  const opened = await startApp(browser, t, { dismissedBefore: true, prepare: (h) => h.writeDataFile(fileData), ...options });
  await visible(opened.page, '#main-content');
  if (select) {
    await opened.page.waitForSelector('.calendar-track');
    await opened.page.click(`.blocklist-card[data-id="${select}"]`);
  }
  await visible(opened.page, '#start-schedule-btn');
  return opened;
}

const disk = (host) => host.readDataFile();
const pending = (host, id = 'l1') => disk(host).settings.pendingScheduleSegments?.[id];
const rowTimes = (page, index = 0) =>
  page.$$eval(`#schedule-segments .schedule-segment-row[data-index="${index}"] .segment-time`, (fields) => fields.map((f) => f.value));
const rowDays = (page, index = 0) =>
  page.$$eval(`#schedule-segments .schedule-segment-row[data-index="${index}"] .day-toggle.active`, (toggles) =>
    toggles.map((b) => Number(b.dataset.day)),
  );
const field = (index, part) => `#schedule-segments .schedule-segment-row[data-index="${index}"] [data-part="${part}"]`;
// Read again when a redraw took pieces out between the query and the reading.
const pieces = (page, selector) =>
  until(() =>
    page.$$eval(selector, (els) =>
      els.some((el) => !el.isConnected)
        ? null
        : els.map((el) => ({
            weekday: Number(el.parentElement.dataset.weekday),
            left: Number.parseFloat(el.style.left),
            width: Number.parseFloat(el.style.width),
            top: el.style.top,
            height: el.style.height,
            text: el.querySelector('.calendar-block-time')?.textContent,
          })),
    ),
  );

test("a list's default draft is started; the file holds the schedule and the draft is gone", async (t) => {
  const { host, app, page } = await open(t, data());
  // Monday 10:00: from this hour for two hours on every day.
  assert.deepEqual(await rowTimes(page), ['10', '00', '12', '00']);
  assert.deepEqual(await rowDays(page), ALL_DAYS);
  assert.equal(await page.$$eval('.segment-remove-btn', (b) => b.length), 0, 'no remove button with one segment');
  await until(() => pending(host)?.length === 1);
  assert.deepEqual(pending(host), [seg(10, 0, 12, 0)]);
  assert.deepEqual(disk(host).settings.pendingScheduleRepeatOptions.l1, { repeatType: 'forever', repeatDate: null });
  assert.equal(await text(page, '#start-schedule-btn .start-btn-label'), 'Start Schedule:');
  // The preview covers every day.
  assert.equal((await pieces(page, '.calendar-block.preview.interactive')).length, 7);

  await page.click('#start-schedule-btn');
  await visible(page, '#confirm-schedule-modal');
  assert.equal(await text(page, '#confirm-schedule-title'), 'Start this schedule?');
  assert.equal(await text(page, '#confirm-schedule-websites'), 'news.example, video.example');
  assert.equal(await text(page, '#confirm-schedule-segments'), '10:00 → 12:00Mon, Tue, Wed, Thu, Fri, Sat, Sun');
  assert.equal(await text(page, '#confirm-schedule-repeat'), 'Forever');
  assert.equal(
    await text(page, '#confirm-schedule-override-description'),
    'Type 24 characters (displayed as random words) exactly as shown (~1 min).',
  );
  await page.click('#confirm-schedule-btn');
  await until(() => disk(host).schedules.length === 1);
  const [schedule] = disk(host).schedules;
  assert.match(schedule.id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  assert.equal(schedule.blocklistId, 'l1');
  assert.deepEqual(schedule.segments, [seg(10, 0, 12, 0)]);
  assert.equal(schedule.repeatType, 'forever');
  assert.ok(schedule.createdAt >= PINNED_TIME.getTime() && schedule.createdAt < PINNED_TIME.getTime() + 60000);
  assert.equal(pending(host), undefined);
  await until(async () => (await text(page, '#start-schedule-btn .start-btn-label')) === 'Stop Schedule:');
  assert.equal(await page.$eval('#start-schedule-btn', (b) => b.classList.contains('stop-schedule')), true);
  assert.equal(await page.isDisabled(field(0, 'startHour')), true, 'the running segment is locked');
  assert.equal(await page.isDisabled('#repeat-dropdown-btn'), true);
  assert.equal(await isHidden(page, '#pause-block-btn'), false);
  await until(async () => /^💼Work/.test(await text(page, '#now-blocking-chips')));
  assert.equal((await pieces(page, '.calendar-block.scheduled')).length, 7);
  assert.equal((await pieces(page, '.calendar-block.preview')).length, 0);
  await screenshot(page, 'schedule-started.png');
  assertClean(app);
});

test('time fields, the popover, day toggles and "Add times" keep the draft', async (t) => {
  const { host, app, page } = await open(t, data());
  await page.fill(field(0, 'startHour'), '99');
  await page.press(field(0, 'startHour'), 'Enter');
  assert.equal(await page.inputValue(field(0, 'startHour')), '23');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.part), 'startMinute', 'Enter moves to the minute');
  await page.fill(field(0, 'startMinute'), '7');
  await page.press(field(0, 'startMinute'), 'Enter');
  assert.equal(await page.inputValue(field(0, 'startMinute')), '07');
  await page.fill(field(0, 'endHour'), '');
  await page.$eval(field(0, 'endHour'), (f) => f.blur());
  assert.equal(await page.inputValue(field(0, 'endHour')), '12', 'an emptied field gets its value back');
  await until(() => pending(host)?.[0].startMinute === 7);
  assert.deepEqual(pending(host), [seg(23, 7, 12, 0)]);

  await page.click(field(0, 'startMinute'));
  await visible(page, '.schedule-time-popover');
  assert.equal(await text(page, '.schedule-time-popover .selected'), '05');
  await page.click('.schedule-time-popover .time-popover-entry[data-value="55"]');
  assert.equal(await page.$$eval('.schedule-time-popover', (p) => p.length), 0);
  assert.equal(await page.inputValue(field(0, 'startMinute')), '55');
  await page.fill(field(0, 'endMinute'), '58');
  await page.press(field(0, 'endMinute'), 'Enter');
  await page.click(field(0, 'endMinute'));
  assert.equal(await text(page, '.schedule-time-popover .selected'), '55');
  await page.keyboard.press('Escape');
  assert.equal(await page.$$eval('.schedule-time-popover', (p) => p.length), 0);
  await page.fill(field(0, 'startHour'), '9');
  await page.fill(field(0, 'startMinute'), '30');
  await page.fill(field(0, 'endHour'), '17');
  await page.fill(field(0, 'endMinute'), '45');
  await page.press(field(0, 'endMinute'), 'Enter');

  // Days: Tuesday and Thursday only.
  for (const day of [0, 2, 4, 5, 6]) await page.click(`#schedule-segments .schedule-segment-row[data-index="0"] .day-toggle[data-day="${day}"]`);
  assert.deepEqual(await rowDays(page), [1, 3]);
  await page.click('#add-segment-btn');
  assert.deepEqual(await rowTimes(page, 1), ['19', '00', '21', '00']);
  assert.deepEqual(await rowDays(page, 1), [1, 3]);
  await until(() => pending(host)?.length === 2);
  assert.deepEqual(pending(host), [seg(9, 30, 17, 45, [1, 3]), seg(19, 0, 21, 0, [1, 3])]);
  await page.click('#schedule-segments .schedule-segment-row[data-index="1"] .segment-remove-btn');
  await until(() => pending(host)?.length === 1);
  assertClean(app);
});

test('"Until date" and "No", and drafts that survive a list switch and a reload', async (t) => {
  const fileData = data({
    blocklists: [list('l1'), list('l2', { name: 'Home', emoji: '🏠' })],
    settings: { preferredStartMode: { l1: true, l2: true } },
  });
  const { host, app, page } = await open(t, fileData, { select: 'l1' });
  await page.click('#repeat-dropdown-btn');
  await page.click('#repeat-menu .repeat-option[data-value="date"]');
  // Six days ahead at the same clock time, shown as "{day} {month} {year}".
  assert.equal(await page.inputValue('#repeat-date-input'), '2026-03-08');
  assert.equal(await text(page, '#repeat-date-overlay'), '8 Mar 2026');
  await page.fill('#repeat-date-input', '2026-03-06');
  await page.dispatchEvent('#repeat-date-input', 'change');
  assert.equal(await text(page, '#repeat-date-overlay'), '6 Mar 2026');
  const friday = new Date('2026-03-06T23:59:59+01:00').getTime();
  await until(() => disk(host).settings.pendingScheduleRepeatOptions?.l1?.repeatDate === friday);
  assert.equal(disk(host).settings.pendingScheduleRepeatOptions.l1.repeatType, 'date');

  // Another list and back: the draft and its date come back.
  await page.click('#add-segment-btn');
  await page.click('.blocklist-card[data-id="l2"]');
  await until(async () => (await text(page, '#start-schedule-btn .start-btn-name')) === 'Home');
  await page.click('.blocklist-card[data-id="l1"]');
  await until(async () => (await text(page, '#start-schedule-btn .start-btn-name')) === 'Work');
  await visible(page, '#schedule-panel');
  assert.equal(await page.$$eval('.schedule-segment-row', (r) => r.length), 2);
  assert.equal(await text(page, '#repeat-dropdown-btn'), 'Until date');
  assert.equal(await text(page, '#repeat-date-overlay'), '6 Mar 2026');

  await page.reload();
  await page.waitForSelector('.calendar-track');
  await page.click('.blocklist-card[data-id="l1"]');
  await visible(page, '#schedule-panel');
  assert.equal(await page.$$eval('.schedule-segment-row', (r) => r.length), 2);
  assert.equal(await text(page, '#repeat-date-overlay'), '6 Mar 2026');

  // Starting keeps the date as ISO text; the confirmation names it.
  await page.click('#start-schedule-btn');
  assert.match(await text(page, '#confirm-schedule-repeat'), /^Until date 3\/6\/2026$/);
  await page.click('#cancel-schedule-btn');
  await page.click('#repeat-dropdown-btn');
  await page.click('#repeat-menu .repeat-option[data-value="no"]');
  assert.equal(await isHidden(page, '#repeat-date-field'), true);
  await until(() => disk(host).settings.pendingScheduleRepeatOptions.l1.repeatType === 'no');
  assert.equal(disk(host).settings.pendingScheduleRepeatOptions.l1.repeatDate, null);
  await page.click('#start-schedule-btn');
  assert.equal(await text(page, '#confirm-schedule-repeat'), 'No');
  await page.click('#confirm-schedule-btn');
  await until(() => disk(host).schedules.length === 1);
  assert.equal(disk(host).schedules[0].repeatType, 'no');
  assert.equal('repeatDate' in disk(host).schedules[0], false);
  assertClean(app);
});

const running = (fields = {}) => ({
  id: 'sched-1',
  blocklistId: 'l1',
  segments: [seg(8, 0, 9, 0, [0]), seg(13, 0, 14, 0, [2])],
  repeatType: 'forever',
  createdAt: PINNED_TIME.getTime() - 86400000,
  ...fields,
});

test('a running schedule: added times stay drafts across a switch, then Discard and "Save changes"', async (t) => {
  const fileData = data({
    blocklists: [list('l1'), list('l2', { name: 'Home' })],
    schedules: [running()],
    // A stored draft equal to a running segment is dropped when the tab loads.
    settings: { pendingScheduleSegments: { l1: [seg(8, 0, 9, 0, [0]), seg(19, 0, 21, 0, [0])] } },
  });
  const { host, app, page } = await open(t, fileData, { select: 'l1' });
  await visible(page, '#pending-changes-bar');
  assert.equal(await page.$$eval('.schedule-segment-row.segment-locked', (r) => r.length), 2);
  assert.deepEqual(await rowTimes(page, 2), ['19', '00', '21', '00']);
  await until(() => pending(host)?.length === 1);
  assert.deepEqual(pending(host), [seg(19, 0, 21, 0, [0])]);

  await page.click('.blocklist-card[data-id="l2"]');
  await page.click('.blocklist-card[data-id="l1"]');
  await visible(page, '#pending-changes-bar');
  assert.equal(await page.$$eval('.schedule-segment-row', (r) => r.length), 3);

  await page.click('#pending-discard-btn');
  assert.equal(await isHidden(page, '#pending-changes-bar'), true);
  assert.equal(await page.$$eval('.schedule-segment-row', (r) => r.length), 2);
  await until(() => pending(host) === undefined);

  await page.click('#add-segment-btn');
  assert.deepEqual(await rowTimes(page, 2), ['15', '00', '17', '00']);
  await page.click('#pending-save-btn');
  await visible(page, '#confirm-schedule-modal');
  assert.equal(await text(page, '#confirm-schedule-title'), 'Save changes to Work?');
  assert.equal(await isHidden(page, '#confirm-schedule-repeat-row'), true);
  assert.equal(await text(page, '#confirm-schedule-segments .new-segment'), '15:00 → 17:00Wed');
  assert.equal(await text(page, '#confirm-schedule-override-need'), "To stop this schedule, you'll need to:");
  // The title stays that of the layout across a language switch.
  await page.$eval('#language-picker-switch-btn', (b) => b.click());
  assert.equal(await text(page, '#confirm-schedule-title'), 'Gem ændringer i Work?');
  await page.$eval('#language-picker-switch-btn', (b) => b.click());
  assert.equal(await text(page, '#confirm-schedule-title'), 'Save changes to Work?');
  await page.click('#confirm-schedule-btn');
  await until(() => disk(host).schedules[0].segments.length === 3);
  assert.deepEqual(disk(host).schedules[0].segments[2], seg(15, 0, 17, 0, [2]));
  assert.equal(pending(host), undefined);
  await until(async () => isHidden(page, '#pending-changes-bar'));
  assert.equal(await page.$$eval('.schedule-segment-row.segment-locked', (r) => r.length), 3);
  assertClean(app);
});

test('a failed start save is reported and nothing starts, on the page or on disk', async (t) => {
  const { host, app, page } = await open(t, data());
  await until(() => pending(host)?.length === 1);
  const dataFile = host.dataFilePath();
  rmSync(dataFile);
  mkdirSync(dataFile);
  t.after(() => rmSync(dataFile, { recursive: true, force: true }));
  await page.click('#start-schedule-btn');
  await page.click('#confirm-schedule-btn');
  await until(() => messages(host).some((m) => m.startsWith('Could not start schedule: ')));
  assert.equal(await page.evaluate(() => document.querySelectorAll('.calendar-block.scheduled').length), 0);
  assert.equal(await text(page, '#start-schedule-btn .start-btn-label'), 'Start Schedule:');
  assert.equal(await text(page, '#now-blocking-chips'), 'No active blocks right now');
  assert.equal(await page.isDisabled(field(0, 'startHour')), false);
  rmSync(dataFile, { recursive: true });
  // The next save writes the draft back and no schedule.
  await page.click('#add-segment-btn');
  await until(() => disk(host)?.settings.pendingScheduleSegments?.l1?.length === 2);
  assert.deepEqual(disk(host).schedules, []);
  assert.deepEqual(app.unexpected, []);
});

test('a Friday 22:00 → 02:00 segment is two pieces and blocks on Saturday 01:00', async (t) => {
  const fileData = data({
    schedules: [{ id: 'fri', blocklistId: 'l1', segments: [seg(22, 0, 2, 0, [4])], repeatType: 'forever', createdAt: 1 }],
    settings: { preferredStartMode: { l1: false } },
  });
  // Saturday 7 March 2026, 01:00 in Copenhagen.
  const { app, page } = await startApp(browser, t, {
    dismissedBefore: true,
    time: new Date('2026-03-07T00:00:00Z'),
    prepare: (h) => h.writeDataFile(fileData),
  });
  await visible(page, '#main-content');
  await page.waitForSelector('.calendar-block.scheduled');
  await until(async () => /^💼Work/.test(await text(page, '#now-blocking-chips')));
  assert.match(await text(page, '#now-blocking-chips'), /1h left$/);
  const drawn = await pieces(page, '.calendar-block.scheduled');
  assert.deepEqual(
    drawn.map((p) => [p.weekday, Math.round(p.left * 14.4), Math.round((p.left + p.width) * 14.4), p.text]),
    [
      [4, 1320, 1440, '22:00 - 02:00'],
      [5, 0, 120, '22:00 - 02:00'],
    ],
  );
  assert.equal(await page.$eval('.calendar-block.scheduled[data-weekday="5"]', (p) => p.classList.contains('overnight-continuation')), true);
  assertClean(app);
});

test('the preview drag: days move and wrap, the far right is 23:59, a short drag changes nothing', async (t) => {
  const fileData = data({ settings: { pendingScheduleSegments: { l1: [seg(9, 0, 11, 0, [0, 6])] } } });
  const { host, app, page } = await open(t, fileData);
  const monday = '.calendar-block.preview.interactive[data-weekday="0"]:not(.overnight-continuation)';
  const box = await (await page.waitForSelector(monday)).boundingBox();
  const rowHeight = await page.$eval('.calendar-track[data-weekday="0"]', (tr) => tr.getBoundingClientRect().height);
  // One row down: Monday becomes Tuesday and Sunday wraps to Monday.
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 + rowHeight + 2, { steps: 4 });
  assert.equal(await page.$$eval('.calendar-track[data-weekday="1"] .calendar-block.preview', (p) => p.length), 1);
  assert.equal(await page.$$eval('.calendar-track[data-weekday="6"] .calendar-block.preview', (p) => p.length), 1, 'Sunday would leave the week: it stays');
  await page.mouse.up();
  await until(() => pending(host)?.[0].days.join() === '1,0');
  assert.deepEqual(pending(host), [seg(9, 0, 11, 0, [1, 0])]);
  assert.deepEqual(await rowDays(page), [0, 1]);

  // The end handle to the far right.
  const piece = '.calendar-block.preview.interactive[data-weekday="1"]:not(.overnight-continuation)';
  const end = await (await page.waitForSelector(`${piece} .preview-end-handle`)).boundingBox();
  const track = await (await page.$('.calendar-track[data-weekday="1"]')).boundingBox();
  await page.mouse.move(end.x + end.width / 2, end.y + end.height / 2);
  await page.mouse.down();
  await page.mouse.move(track.x + track.width + 40, end.y + end.height / 2, { steps: 4 });
  await page.mouse.up();
  await until(() => pending(host)?.[0].endMinute === 59);
  assert.deepEqual(pending(host), [seg(9, 0, 23, 59, [1, 0])]);
  assert.deepEqual(await rowTimes(page), ['09', '00', '23', '59']);

  // The start handle dragged to within 15 minutes of the end: nothing changes.
  const start = await (await page.waitForSelector(`${piece} .preview-start-handle`)).boundingBox();
  const saves = host.count('save_data');
  await page.mouse.move(start.x + 2, start.y + start.height / 2);
  await page.mouse.down();
  await page.mouse.move(track.x + track.width - 2, start.y + start.height / 2, { steps: 4 });
  await page.mouse.up();
  assert.deepEqual(await rowTimes(page), ['09', '00', '23', '59']);
  await settled(host);
  assert.equal(host.count('save_data'), saves);
  assert.deepEqual(pending(host), [seg(9, 0, 23, 59, [1, 0])]);
  assertClean(app);
});

test('overlapping schedules share a track in half lanes, and a hidden list leaves the day tracks', async (t) => {
  const fileData = data({
    blocklists: [list('l1'), list('l2', { name: 'Home', emoji: '🏠', color: '#333' }), list('l3', { name: 'Games', emoji: '🎮' })],
    schedules: [
      { id: 'a', blocklistId: 'l1', segments: [seg(9, 0, 10, 0, [0])], repeatType: 'forever', createdAt: 1 },
      { id: 'b', blocklistId: 'l2', segments: [seg(9, 30, 11, 0, [0])], repeatType: 'forever', createdAt: 1 },
      { id: 'c', blocklistId: 'l3', segments: [seg(15, 0, 16, 0, [0])], repeatType: 'forever', createdAt: 1 },
    ],
    activeBlocks: [{ id: 'on', blocklistId: 'l3', startTime: 0, endTime: new Date('9999-12-31T23:59:59.999+01:00').getTime(), isAlwaysOn: true }],
    settings: { preferredStartMode: {} },
  });
  const { host, app, page } = await open(t, fileData, { select: 'l1' });
  const monday = await pieces(page, '.calendar-track[data-weekday="0"] .calendar-block.scheduled');
  assert.equal(monday.length, 3);
  const [first, second, third] = monday.sort((x, y) => x.left - y.left);
  assert.equal(first.height, 'calc(50% - 4px)');
  assert.equal(first.top, 'calc(0% + 2px)');
  assert.equal(second.height, 'calc(50% - 4px)');
  assert.equal(second.top, 'calc(50% + 2px)');
  assert.equal(third.height, '', 'an item that overlaps none keeps the full height');
  assert.equal(await text(page, '#always-on-row'), 'Always on (not shown):🎮Games');

  const chips = await page.$$eval('.schedule-visibility-chip', (cs) => cs.map((c) => [c.textContent, c.getAttribute('aria-pressed'), c.title]));
  assert.deepEqual(chips, [
    ['💼 Work', 'true', 'Hide from schedule'],
    ['🏠 Home', 'true', 'Hide from schedule'],
    ['🎮 Games', 'true', 'Hide from schedule'],
  ]);
  await page.click('.schedule-visibility-chip[data-blocklist-id="l2"]');
  await until(() => disk(host).blocklists[1].alwaysShowInSchedule === false);
  await until(async () => (await page.$$eval('.calendar-block.scheduled[data-schedule-id="b"]', (p) => p.length)) === 0);
  assert.equal(await page.$eval('.schedule-visibility-chip[data-blocklist-id="l2"]', (c) => c.title), 'Show in schedule');
  // It still blocks: Monday 10:00 lies in 09:30-11:00.
  assert.match(await text(page, '#now-blocking-chips'), /🏠Home/);
  assert.equal(await text(page, '#always-on-row'), 'Always on (not shown):🎮Games');
  assertClean(app);
});

test('in the week of the spring clock change a block is drawn on every day it touches', async (t) => {
  // Saturday 28 March 2026, 20:00 in Copenhagen; the clocks go forward on Sunday night.
  const now = new Date('2026-03-28T19:00:00Z').getTime();
  const end = new Date('2026-03-30T10:00:00+02:00').getTime();
  const fileData = data({
    activeBlocks: [{ id: 'long', blocklistId: 'l1', startTime: now, endTime: end }],
    settings: { preferredStartMode: { l1: false } },
  });
  const { app, page } = await startApp(browser, t, {
    dismissedBefore: true,
    time: new Date(now),
    locale: 'en-GB',
    prepare: (h) => h.writeDataFile(fileData),
  });
  await visible(page, '#main-content');
  await page.waitForSelector('.calendar-block[data-block-id="long"]');
  const order = [5, 6, 0];
  const drawn = (await pieces(page, '.calendar-block[data-block-id="long"]')).sort((x, y) => order.indexOf(x.weekday) - order.indexOf(y.weekday));
  assert.deepEqual(
    drawn.map((p) => [p.weekday, Math.round(p.left * 14.4), Math.round((p.left + p.width) * 14.4), p.text]),
    [
      [5, 1200, 1440, 'until 23:59'],
      [6, 0, 1440, '00:00 - 23:59'],
      [0, 0, 600, '00:00 - 10:00'],
    ],
  );
  assert.deepEqual(await page.$$eval('.calendar-block[data-block-id="long"].running', (p) => p.map((e) => e.parentElement.dataset.weekday)), ['5']);
  assertClean(app);
});

const switchLanguage = (page) => page.$eval('#language-picker-switch-btn', (b) => b.click());

test("the Schedule tab's rows follow a language switch and keep their values", async (t) => {
  const fileData = data({ settings: { pendingScheduleSegments: { l1: [seg(9, 0, 11, 0, [0, 2]), seg(19, 0, 21, 0, [4])] } } });
  const { app, page } = await open(t, fileData);
  const rowTexts = () =>
    page.$$eval('#schedule-segments .schedule-segment-row', (rows) =>
      rows.map((row) => ({
        labels: [...row.querySelectorAll('.segment-label')].map((l) => l.textContent),
        days: [...row.querySelectorAll('.day-toggle')].map((d) => d.textContent),
        remove: [row.querySelector('.segment-remove-btn')?.title, row.querySelector('.segment-remove-btn')?.getAttribute('aria-label')],
      })),
    );
  const expected = (labels, days, remove) => [
    { labels, days, remove: [remove, remove] },
    { labels: [], days, remove: [remove, remove] },
  ];
  const english = expected(['Start', 'End', 'Days'], ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'], 'Delete');
  const danish = expected(['Start', 'Slut', 'Dage'], ['man', 'tir', 'ons', 'tor', 'fre', 'lør', 'søn'], 'Slet');
  assert.deepEqual(await rowTexts(), english);
  for (const [texts, calendarMonday] of [
    [danish, 'man'],
    [english, 'Mon'],
  ]) {
    await switchLanguage(page);
    await until(async () => (await text(page, '.calendar-day .calendar-day-label')).startsWith(calendarMonday));
    assert.deepEqual(await rowTexts(), texts);
    assert.deepEqual(await rowTimes(page, 0), ['09', '00', '11', '00']);
    assert.deepEqual(await rowDays(page, 0), [0, 2]);
    assert.deepEqual(await rowDays(page, 1), [4]);
  }
  assertClean(app);
});

test('many overlapping schedules each keep a readable lane that takes its own clicks', async (t) => {
  for (const count of [8, 50]) {
    await t.test(`${count} schedules`, async (t) => {
      const ids = Array.from({ length: count }, (_, i) => `l${i}`);
      const fileData = data({
        blocklists: ids.map((id, i) => list(id, { name: `List ${i}` })),
        schedules: ids.map((id, i) => ({ id: `s${i}`, blocklistId: id, segments: [seg(9, 0, 12, 0, [0])], repeatType: 'forever', createdAt: 1 })),
        settings: { preferredStartMode: {} },
      });
      const { app, page } = await startApp(browser, t, { dismissedBefore: true, prepare: (h) => h.writeDataFile(fileData) });
      await visible(page, '#main-content');
      const monday = '.calendar-track[data-weekday="0"] .calendar-block.scheduled';
      await until(async () => (await page.$$(monday)).length === count);
      // Each piece is brought into view and measured in one go, so no redraw comes in between.
      const measured = await until(() =>
        page.$$eval(monday, (els) =>
          els.some((el) => !el.isConnected)
            ? null
            : els.map((el) => {
                el.scrollIntoView({ block: 'center' });
                const box = el.getBoundingClientRect();
                const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
                return { id: el.dataset.scheduleId, height: box.height, ownCentre: el.contains(hit) };
              }),
        ),
      );
      const unreadable = measured.filter((m) => m.height < 14 || !m.ownCentre);
      assert.deepEqual(unreadable, [], 'pieces too low to read or covered at their centre');
      assertClean(app);
    });
  }
});

// Boxes in CSS pixels; half a pixel of rounding is allowed.
const inside = (inner, outer) =>
  inner.left >= outer.left - 0.5 && inner.right <= outer.right + 0.5 && inner.top >= outer.top - 0.5 && inner.bottom <= outer.bottom + 0.5;

test('a list name far past the editor\'s cap ends in an ellipsis on the calendar and widens nothing', async (t) => {
  for (const [name, longName] of [
    ['one unbroken word', 'Deep_work_'.repeat(500)],
    ['words', 'Deep work '.repeat(499) + 'Deep_work!'],
  ]) {
    await t.test(name, async (t) => {
      const fileData = data({
        blocklists: [list('l1', { name: longName }), list('l2', { name: `${longName}2`, emoji: '🏠' }), list('l3', { name: `${longName}3` })],
        schedules: [{ id: 's1', blocklistId: 'l1', segments: [seg(13, 0, 20, 0, ALL_DAYS)], repeatType: 'forever', createdAt: 1 }],
        activeBlocks: [
          { id: 'b3', blocklistId: 'l3', startTime: PINNED_TIME.getTime() + 3600000, endTime: PINNED_TIME.getTime() + 5 * 3600000 },
          { id: 'on', blocklistId: 'l2', startTime: 0, endTime: new Date('9999-12-31T23:59:59.999+01:00').getTime(), isAlwaysOn: true },
        ],
        settings: { preferredStartMode: {} },
      });
      const { app, page } = await startApp(browser, t, { dismissedBefore: true, prepare: (h) => h.writeDataFile(fileData) });
      await visible(page, '#main-content');
      await page.waitForSelector('.calendar-block[data-block-id="b3"]');
      await page.waitForSelector('.schedule-visibility-chip');
      await page.waitForSelector('.always-on-chip');
      const layout = await page.evaluate(() => {
        const card = document.getElementById('week-calendar').getBoundingClientRect();
        const box = (el) => el.getBoundingClientRect().toJSON();
        const cut = (el) => getComputedStyle(el).textOverflow === 'ellipsis' && el.scrollWidth > el.clientWidth;
        return {
          documentWidth: document.documentElement.scrollWidth,
          windowWidth: window.innerWidth,
          card: card.toJSON(),
          chips: [...document.querySelectorAll('.schedule-visibility-chip, .always-on-chip')].map((chip) => {
            const label = chip.querySelector('.schedule-visibility-chip-name, .always-on-chip-name');
            return { chip: box(chip), label: label ? box(label) : null, cut: label ? cut(label) : false };
          }),
          pieces: [...document.querySelectorAll('#week-calendar .calendar-block')].map((piece) => {
            const label = piece.querySelector('.calendar-block-name');
            return { piece: box(piece), label: box(label), cut: cut(label) };
          }),
        };
      });
      assert.ok(layout.documentWidth <= layout.windowWidth, `document ${layout.documentWidth} px wide in a ${layout.windowWidth} px window`);
      assert.equal(layout.chips.length, 3, 'two visibility chips and the always-on chip');
      for (const { chip, label, cut } of layout.chips) {
        assert.ok(inside(chip, layout.card), 'a chip stays inside its card');
        assert.ok(label && inside(label, chip) && cut, "a chip's name ends in an ellipsis inside it");
      }
      assert.ok(layout.pieces.length >= 8, 'the schedule on every day and the block');
      for (const { piece, label, cut } of layout.pieces) {
        assert.ok(inside(piece, layout.card), 'a piece stays inside its card');
        assert.ok(label.right <= piece.right + 0.5 && cut, "a piece's name ends in an ellipsis inside it");
      }
      assertClean(app);
    });
  }
});

test('at the smallest window, at 100 % and 120 % zoom, every control of the Schedule tab stays inside its card', async (t) => {
  for (const zoom of [1, 1.2]) {
    await t.test(`${zoom * 100} %`, async (t) => {
      const fileData = data({
        schedules: [running({ repeatType: 'date', repeatDate: '2026-03-20T22:59:59.999Z' })],
        settings: { uiZoom: zoom, pendingScheduleSegments: { l1: [seg(19, 0, 21, 0, ALL_DAYS)] } },
      });
      // The web view's zoom on a 600 × 500 window lays the page out in 600 / zoom CSS pixels.
      const viewport = { width: Math.floor(600 / zoom), height: Math.floor(500 / zoom) };
      const { app, page } = await open(t, fileData, { viewport });
      await visible(page, '#pending-changes-bar');
      await visible(page, '#repeat-date-field');
      await visible(page, '#pause-block-btn');
      const outside = await page.evaluate(() => {
        const shown = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden';
        const cardBox = document.getElementById('start-panel').getBoundingClientRect();
        const barBox = document.getElementById('pending-changes-bar').getBoundingClientRect();
        const within = (box, outer) =>
          box.left >= outer.left - 0.5 && box.right <= outer.right + 0.5 && box.top >= outer.top - 0.5 && box.bottom <= outer.bottom + 0.5;
        const controls = [
          ...document.querySelectorAll(
            '#start-panel button, #start-panel input, #start-panel .segment-label, #start-panel .repeat-label, #start-panel .pending-changes-label',
          ),
        ].filter(shown);
        const named = (el) => el.id || el.dataset.part || el.dataset.day || el.className;
        return [
          ...controls.filter((el) => !within(el.getBoundingClientRect(), cardBox)).map((el) => `card: ${named(el)}`),
          ...[...document.querySelectorAll('#pending-changes-bar > *')]
            .filter((el) => shown(el) && !within(el.getBoundingClientRect(), barBox))
            .map((el) => `bar: ${named(el)}`),
          ...controls.filter((el) => el.tagName === 'BUTTON' && el.scrollWidth > el.clientWidth + 1).map((el) => `cut: ${named(el)}`),
          ...(cardBox.right > window.innerWidth + 0.5 ? ['the card leaves the window'] : []),
        ];
      });
      await screenshot(page, `schedule-tab-600-${zoom * 100}.png`);
      assert.deepEqual(outside, []);
      assertClean(app);
    });
  }
});

test('calendar times read 24-hour beside a 12-hour system locale, and "until" follows the language', async (t) => {
  const hour = 3600000;
  const now = PINNED_TIME.getTime();
  const fileData = data({
    blocklists: [list('l1'), list('l2', { name: 'Home' }), list('l3', { name: 'Games' }), list('l4', { name: 'Night' })],
    activeBlocks: [
      // Monday 09:30 to Tuesday 22:30, and Monday 14:00 to 15:30.
      { id: 'run', blocklistId: 'l2', startTime: now - hour / 2, endTime: now + 36.5 * hour },
      { id: 'later', blocklistId: 'l3', startTime: now + 4 * hour, endTime: now + 5.5 * hour },
    ],
    schedules: [{ id: 's1', blocklistId: 'l4', segments: [seg(22, 0, 23, 0, [0])], repeatType: 'forever', createdAt: 1 }],
    settings: { preferredStartMode: { l1: false } },
  });
  const { app, page } = await startApp(browser, t, { dismissedBefore: true, locale: 'en-US', prepare: (h) => h.writeDataFile(fileData) });
  await visible(page, '#main-content');
  await page.waitForSelector('.calendar-track');
  await page.click('.blocklist-card[data-id="l1"]');
  await page.waitForSelector('.calendar-block.preview');
  // Read again when a redraw took pieces out between the query and the reading.
  const times = () =>
    until(() =>
      page.$$eval('#week-calendar .calendar-block', (els) =>
        els.some((el) => !el.isConnected)
          ? null
          : els
              .map((el) => `${el.dataset.blockId ?? el.dataset.scheduleId ?? 'preview'}@${el.parentElement.dataset.weekday} ${el.querySelector('.calendar-block-time').textContent}`)
              .sort(),
      ),
    );
  const expected = (until) => ['later@0 14:00 - 15:30', 'preview@0 10:00 - 11:00', `run@0 ${until} 23:59`, 'run@1 00:00 - 22:30', 's1@0 22:00 - 23:00'];
  assert.deepEqual(await times(), expected('until'));
  await switchLanguage(page);
  await until(async () => (await times()).includes('run@0 indtil 23:59'));
  assert.deepEqual(await times(), expected('indtil'));
  assertClean(app);
});
