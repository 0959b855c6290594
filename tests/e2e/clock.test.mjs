// The start-up sweep and the one-second clock, against the data file the core writes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from './support/browser.mjs';
import { startApp, assertClean, visible, until, settled, PINNED_TIME, ACCEPTED_SETTINGS } from './support/roads.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const now = PINNED_TIME.getTime();
// Times lie far enough ahead that the page's own running clock never reaches them during the test;
// only the jumps below do.
const block = (id, fields) => ({ id, blocklistId: 'l1', startTime: now - 600000, endTime: now + 3600000, ...fields });

// Three days away by either weekday count, so the schedule never runs during the test.
const otherDay = (PINNED_TIME.getDay() + 3) % 7;

test('the start-up sweep ends what is over, then the clock ends pauses and blocks on time', async (t) => {
  const { host, app, page } = await startApp(browser, t, {
    dismissedBefore: true,
    prepare: (h) =>
      h.writeDataFile({
        blocklists: [
          { id: 'l1', name: 'Work', mode: 'blocklist', websites: ['news.example'], apps: [], overrideDifficulty: { type: 'random-words', count: 50 } },
        ],
        activeBlocks: [
          block('over', { endTime: now - 1000 }),
          block('pause-over', { isPaused: true, pauseEndTime: now - 1000 }),
          block('pause-ends-soon', { isPaused: true, pauseEndTime: now + 30000 }),
          block('ends-soon', { endTime: now + 60000 }),
          block('runs-on', {}),
        ],
        schedules: [
          {
            id: 's1',
            blocklistId: 'l1',
            segments: [{ startHour: 3, startMinute: 0, endHour: 4, endMinute: 0, days: [otherDay] }],
            repeatType: 'forever',
            createdAt: now - 86400000,
            isPaused: true,
            pauseEndTime: now + 30000,
          },
        ],
        settings: {
          welcomeOnboardingShown: true,
          onboardingComplete: true,
          macAutomationIntroShown: true,
          eulaAcceptedRevision: 1,
          eulaAcceptedAt: 1700000000000,
          // The Now tab's memory of the list as its first selection would write it, so that the
          // saves counted below are the clock's alone.
          alwaysOnMode: { l1: false },
          preferredStartMode: { l1: false },
          instantBlockDuration: { l1: 60 },
        },
      }),
  });
  await visible(page, '#main-content');
  const ids = () => host.readDataFile().activeBlocks.map((b) => b.id);
  const byId = (id) => host.readDataFile().activeBlocks.find((b) => b.id === id);

  await until(() => !ids().includes('over'));
  assert.deepEqual(ids(), ['pause-over', 'pause-ends-soon', 'ends-soon', 'runs-on']);
  assert.equal('isPaused' in byId('pause-over'), false);
  assert.equal(byId('pause-ends-soon').isPaused, true);
  const savesAfterSweep = host.count('save_data');

  const schedulePushes = host.count('set_schedules_via_helper');

  // The block's pause and the schedule's end in one tick, one save each.
  await page.clock.fastForward(31000);
  await until(() => byId('pause-ends-soon').isPaused === undefined && host.readDataFile().schedules[0].isPaused === undefined);
  assert.equal('pauseEndTime' in byId('pause-ends-soon'), false);
  assert.equal('pauseEndTime' in host.readDataFile().schedules[0], false);
  await until(() => host.count('set_schedules_via_helper') > schedulePushes);
  assert.equal(host.count('save_data'), savesAfterSweep + 2);

  await page.clock.fastForward(30000);
  await until(() => !ids().includes('ends-soon'));
  assert.deepEqual(ids(), ['pause-over', 'pause-ends-soon', 'runs-on']);
  assert.equal(host.count('save_data'), savesAfterSweep + 3);
  assertClean(app);
});

// The page stays open all day: a minute of the clock, its full redraw and the status refreshes
// must leave an unchanged main screen alone, or the idle page lays out and paints for nothing.
test('an idle minute rewrites nothing on the main screen but the now marker', async (t) => {
  const { host, app, page } = await startApp(browser, t, {
    dismissedBefore: true,
    prepare: (h) =>
      h.writeDataFile({
        blocklists: [
          { id: 'a', name: 'Social', emoji: '🙂', mode: 'blocklist', websites: ['social.example'], apps: [] },
          { id: 'b', name: 'News', emoji: '📰', mode: 'blocklist', websites: ['news.example'], apps: [] },
        ],
        activeBlocks: [],
        schedules: [],
        settings: { ...ACCEPTED_SETTINGS },
      }),
  });
  await visible(page, '#main-content');
  // The start-up ends with a render after its last call is answered; a round trip to the page
  // after that answer comes after that render, and what it asked for is answered too.
  await until(() => host.count('web_automation_start') === 1 && host.inFlight === 0);
  await page.evaluate(() => null);
  await settled(host);
  await page.evaluate(() => {
    window.__changes = [];
    const where = (node) => (node.nodeType === Node.ELEMENT_NODE ? node : node.parentElement)?.className || node.nodeName;
    new MutationObserver((records) => {
      for (const r of records) {
        // A write of an attribute's own value is no change.
        if (r.type === 'attributes' && r.oldValue === r.target.getAttribute(r.attributeName)) continue;
        window.__changes.push(`${r.type} ${r.attributeName ?? ''} ${where(r.target)}`.trim());
      }
    }).observe(document, { subtree: true, childList: true, characterData: true, attributes: true, attributeOldValue: true });
  });
  await page.clock.runFor(61000);
  await settled(host);
  const changes = await page.evaluate(() => window.__changes);
  assert.deepEqual([...new Set(changes)], ['attributes style calendar-now-marker']);
  assertClean(app);
});
