// The whole road of one change: a block or a schedule started in the page is written by the core,
// and the real executable, started as a browser starts its native-messaging host, sends it in its
// first frame.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from './support/browser.mjs';
import { firstFrame as firstFrameOf, skipWithoutHost } from './support/native-host.mjs';
import { startApp, assertClean, visible, until, ACCEPTED_SETTINGS } from './support/roads.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// Page and host keep one time zone, so that both read a schedule's clock times alike.
const TIME_ZONE = 'Europe/Copenhagen';
const firstFrame = (home) => firstFrameOf(home, { timeZone: TIME_ZONE });

const ROAD_LIST = {
  id: 'road',
  name: 'Road',
  mode: 'blocklist',
  color: '#B8D1DE',
  emoji: '🛣️',
  websites: ['Video.Example', 'news.example'],
  apps: [],
  overrideDifficulty: { type: 'random-words', count: 50 },
};

test('a block started in the page reaches the native-messaging host', async (t) => {
  if (skipWithoutHost(t)) return;
  // The host reads the real clock, so the page's clock is pinned to the present minute.
  const { host, app, page } = await startApp(browser, t, {
    dismissedBefore: true,
    time: new Date(),
    timezoneId: TIME_ZONE,
    prepare: (h) =>
      h.writeDataFile({
        blocklists: [ROAD_LIST],
        activeBlocks: [],
        schedules: [],
        settings: ACCEPTED_SETTINGS,
      }),
  });
  await visible(page, '#start-block-btn');
  await page.click('.duration-quick-btn[data-quick="45"]');
  await page.click('#start-block-btn');
  await page.click('#confirm-start-btn');
  await until(() => host.readDataFile().activeBlocks.length === 1);
  const [block] = host.readDataFile().activeBlocks;
  assert.equal(block.endTime - block.startTime, 45 * 60000);

  const { message, exited } = await firstFrame(host.home);
  // The blocked domains sorted and lower-cased; the block's own in its list's order.
  assert.deepEqual(message.blocklist, ['news.example', 'video.example']);
  assert.deepEqual(message.blocks, [
    {
      blocklistId: 'road',
      name: 'Road',
      emoji: '🛣️',
      color: '#B8D1DE',
      domains: ['video.example', 'news.example'],
      source: 'activeBlock',
      endsAt: block.endTime,
      startedAt: block.startTime,
    },
  ]);
  assert.equal(await exited, 0);
  assertClean(app);
});

test("a list's default schedule draft started in the page reaches the native-messaging host", async (t) => {
  if (skipWithoutHost(t)) return;
  const { host, app, page } = await startApp(browser, t, {
    dismissedBefore: true,
    time: new Date(),
    timezoneId: TIME_ZONE,
    prepare: (h) =>
      h.writeDataFile({
        blocklists: [ROAD_LIST],
        activeBlocks: [],
        schedules: [],
        settings: { ...ACCEPTED_SETTINGS, preferredStartMode: { road: true } },
      }),
  });
  await visible(page, '#start-schedule-btn');
  await page.click('#start-schedule-btn');
  await page.click('#confirm-schedule-btn');
  await until(() => host.readDataFile().schedules.length === 1);
  const [schedule] = host.readDataFile().schedules;
  const [segment] = schedule.segments;
  assert.equal(segment.endHour, (segment.startHour + 2) % 24);

  // The draft's hour today in the shared zone, from the page's own clock.
  const startedAt = await page.evaluate((hour) => {
    const d = new Date();
    d.setHours(hour, 0, 0, 0);
    return d.getTime();
  }, segment.startHour);
  const { message, exited } = await firstFrame(host.home);
  assert.deepEqual(message.blocklist, ['news.example', 'video.example']);
  assert.deepEqual(message.blocks, [
    {
      blocklistId: 'road',
      name: 'Road',
      emoji: '🛣️',
      color: '#B8D1DE',
      domains: ['video.example', 'news.example'],
      source: 'schedule',
      startedAt,
      endsAt: startedAt + 2 * 3600000,
    },
  ]);
  assert.equal(await exited, 0);
  assertClean(app);
});
