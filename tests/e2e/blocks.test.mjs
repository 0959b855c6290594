// Blocks in a real browser against the real core: starting, pausing, resuming and stopping, the
// Now tab's inputs and preview, the blocking-now row, stop-all, and the failure roads.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from './support/browser.mjs';
import {
  startApp,
  assertClean,
  screenshot,
  visible,
  isHidden,
  until,
  settled,
  pauseClock,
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

const MIN = 60000;
// 10:00 in Copenhagen, a Monday.
const START = PINNED_TIME.getTime();
const ALWAYS_ON_END = new Date('9999-12-31T23:59:59.999+01:00').getTime();

const SETTINGS = ACCEPTED_SETTINGS;
const list = (id, fields = {}) => ({
  id,
  name: 'Work',
  mode: 'blocklist',
  color: '#B8D1DE',
  emoji: '💼',
  websites: ['news.example', 'https://www.video.example/'],
  apps: ['Slack'],
  overrideDifficulty: { type: 'random-words', count: 24 },
  ...fields,
});
const data = (fields = {}) => ({ blocklists: [list('l1')], activeBlocks: [], schedules: [], settings: SETTINGS, ...fields });

async function open(t, fileData, { waitFor = '#start-block-btn', ...options } = {}) {
  const opened = await startApp(browser, t, { dismissedBefore: true, prepare: (h) => h.writeDataFile(fileData), ...options });
  await visible(opened.page, '#main-content');
  await visible(opened.page, waitFor);
  return opened;
}

const blocksOnDisk = (host) => host.readDataFile().activeBlocks;

// Types the shown challenge as a user would, optionally with one wrong character first.
async function typeChallenge(page, textSelector, inputSelector, { upTo } = {}) {
  const challenge = await text(page, textSelector);
  await page.focus(inputSelector);
  await page.keyboard.type(upTo === undefined ? challenge : challenge.slice(0, upTo));
  return challenge;
}

// Makes the next saves fail in the page's bridge, as a full disk would.
const failSaves = (page, on) =>
  page.evaluate((fail) => {
    window.__zorvSetTransport((message) =>
      fail && message.cmd === 'save_data'
        ? Promise.resolve({ ok: false, error: 'No space left on device (os error 28)' })
        : window.__zorvTestHostCall(message),
    );
  }, on);

test('a timed block is started, paused, resumed and stopped by its challenge; the file holds each state', async (t) => {
  const { host, app, page } = await open(t, data());
  assert.equal(await text(page, '#now-blocking-chips'), 'No active blocks right now');

  // 30 minutes from the start minute; the confirmation says what it will take to stop it.
  await page.click('.duration-quick-btn[data-quick="30"]');
  assert.equal(await page.inputValue('#end-hour'), '10');
  assert.equal(await page.inputValue('#end-minute'), '30');
  await page.click('#start-block-btn');
  await visible(page, '#confirm-start-modal');
  assert.equal(await text(page, '#confirm-duration'), '30 minutes');
  assert.equal(await text(page, '#confirm-websites'), 'news.example, video.example');
  assert.equal(await text(page, '#confirm-apps'), 'Slack');
  assert.equal(
    await text(page, '#confirm-override-description'),
    'Type 24 characters (displayed as random words) exactly as shown (~1 min).',
  );
  await page.click('#confirm-start-btn');
  await until(() => blocksOnDisk(host).length === 1);
  const [started] = blocksOnDisk(host);
  assert.deepEqual(Object.keys(started), ['id', 'blocklistId', 'startTime', 'endTime']);
  assert.equal(started.blocklistId, 'l1');
  assert.equal(started.startTime, START);
  assert.equal(started.endTime, START + 30 * MIN);
  assert.match(started.id, /^[0-9a-z]+$/);
  await until(() => host.commands.some((c) => c.cmd === 'set_blocked_apps_via_helper' && c.args.apps.includes('Slack')));
  await until(async () => (await text(page, '.start-btn-label')) === 'Stop Block:');
  assert.match(await text(page, '#now-blocking-chips'), /^💼Work30m left$/);
  assert.equal(await page.isDisabled('#duration-minutes'), true, 'the Now tab is locked while the block runs');

  // Pause: a block ending in about 30 minutes may pause for at most 28 (2 short of the end).
  await page.click('#pause-block-btn');
  await visible(page, '#pause-modal');
  assert.equal(await text(page, '#pause-modal-title'), 'Pause Work');
  assert.equal(await text(page, '#pause-summary'), 'Blocks 2 websites (news.example, video.example) and 1 app (Slack)');
  assert.equal(await text(page, '#pause-remaining-info'), 'Block ends in 29m');
  assert.equal(await isHidden(page, '#pause-days-field'), true);
  assert.equal(await isHidden(page, '#pause-hours-field'), true);
  assert.equal(await page.inputValue('#pause-minutes'), '15');
  await page.fill('#pause-minutes', '45');
  assert.equal(await page.inputValue('#pause-minutes'), '27');
  await page.fill('#pause-minutes', '10');
  assert.equal(await text(page, '#pause-restart-hour-btn'), '10');
  assert.equal(await text(page, '#pause-restart-minute-btn'), '10');
  const pauseChallenge = await typeChallenge(page, '#pause-challenge-text', '#pause-challenge-input', { upTo: 23 });
  assert.equal(pauseChallenge.length, 24);
  assert.equal(await page.isDisabled('#confirm-pause-btn'), true, 'only the exact text enables pausing');
  await page.keyboard.type(pauseChallenge.slice(23));
  assert.equal(await page.isDisabled('#confirm-pause-btn'), false);
  const pausedAt = await page.evaluate(() => Date.now());
  await page.keyboard.press('Enter');
  await until(() => blocksOnDisk(host)[0].isPaused === true);
  const paused = blocksOnDisk(host)[0];
  assert.ok(Math.abs(paused.pauseEndTime - (pausedAt + 10 * MIN)) < 2000, `${paused.pauseEndTime - pausedAt}`);
  await until(async () => closed(page, '#pause-modal'));
  await until(async () => (await text(page, '.pause-btn-label')) === 'Resume');
  assert.equal(await page.$eval('#pause-block-btn', (b) => b.classList.contains('resume-mode')), true);
  assert.equal(await text(page, '#now-blocking-chips'), 'No active blocks right now', 'a paused block blocks nothing');

  // Resume asks for no typing.
  await page.click('#pause-block-btn');
  await visible(page, '#confirm-start-modal');
  assert.equal(await text(page, '#confirm-start-title'), 'Resume this block?');
  // A language switch keeps the resume title.
  await page.$eval('#language-picker-switch-btn', (b) => b.click());
  assert.equal(await text(page, '#confirm-start-title'), 'Genoptag denne blokering?');
  await page.$eval('#language-picker-switch-btn', (b) => b.click());
  assert.equal(await text(page, '#confirm-start-title'), 'Resume this block?');
  await until(() => host.readDataFile().settings.language === 'en');
  assert.equal(await text(page, '#confirm-start-btn'), 'Resume Block');
  assert.equal(await text(page, '#confirm-duration'), '29 minutes remaining');
  await page.click('#confirm-start-btn');
  await until(() => !('isPaused' in blocksOnDisk(host)[0]));
  assert.equal('pauseEndTime' in blocksOnDisk(host)[0], false);
  await until(async () => (await text(page, '.pause-btn-label')) === 'Pause');
  assert.equal(await text(page, '#confirm-start-title'), 'Start this block?', 'the dialog is the start confirmation again');

  // Stop: a wrong character is marked and stops nothing; the exact text stops the block, saving once.
  await page.click('#start-block-btn');
  await visible(page, '#override-modal');
  assert.equal(await text(page, '#override-modal-title'), 'Override Work?');
  await page.$eval('#language-picker-switch-btn', (b) => b.click());
  assert.equal(await text(page, '#override-modal-title'), 'Override Work?', 'not the static title');
  await page.$eval('#language-picker-switch-btn', (b) => b.click());
  await until(() => host.readDataFile().settings.language === 'en');
  const challenge = await text(page, '#challenge-text');
  assert.notEqual(challenge, pauseChallenge, 'every dialog draws its own text');
  await page.focus('#challenge-input');
  await page.keyboard.type(`${challenge.slice(0, 5)}#`);
  assert.equal(await text(page, '#challenge-text .error-char'), challenge[5]);
  const width = await page.$eval('#challenge-progress-bar', (b) => Number.parseFloat(b.style.width));
  assert.ok(Math.abs(width - (5 / 24) * 100) < 0.01, `${width}`);
  const savesBefore = host.count('save_data');
  // The shake lasts 400 ms, less than a loaded machine may take to look: record it as it happens.
  await page.$eval('#override-modal .modal-content', (c) => {
    new MutationObserver(() => {
      if (c.classList.contains('wiggle')) c.dataset.wiggled = 'yes';
    }).observe(c, { attributes: true, attributeFilter: ['class'] });
  });
  await page.click('#confirm-override-btn');
  await until(async () => (await page.$eval('#override-modal .modal-content', (c) => c.dataset.wiggled)) === 'yes');
  assert.equal(await closed(page, '#override-modal'), false);
  await page.fill('#challenge-input', '');
  await typeChallenge(page, '#challenge-text', '#challenge-input');
  await page.click('#confirm-override-btn');
  await until(() => blocksOnDisk(host).length === 0);
  await until(async () => closed(page, '#override-modal'));
  assert.equal(host.count('save_data'), savesBefore + 1);
  assert.ok(host.commands.some((c) => c.cmd === 'clear_block_via_helper' && c.args.blocklistId === 'l1'));
  await until(async () => (await text(page, '.start-btn-label')) === 'Start Block:');
  assert.equal(await isHidden(page, '#pause-block-btn'), true);
  assert.equal(await text(page, '#now-blocking-chips'), 'No active blocks right now');
  assertClean(app);
});

test('the Now tab: minutes field, hand-set end, badge, preview drag and an always-on block', async (t) => {
  const { host, app, page } = await open(t, data());
  // Typing is cut at five characters; leaving with nothing usable restores 60.
  await page.fill('#duration-minutes', '');
  await page.type('#duration-minutes', '123456');
  assert.equal(await page.inputValue('#duration-minutes'), '12345');
  await page.fill('#duration-minutes', '0');
  await page.$eval('#duration-minutes', (f) => f.blur());
  assert.equal(await page.inputValue('#duration-minutes'), '60');

  // An end set by hand earlier than now ends tomorrow; the minutes follow it.
  await page.click('#end-hour');
  await visible(page, '#end-hour-popover');
  await page.click('#end-hour-popover .time-popover-entry[data-value="9"]');
  assert.equal(await isHidden(page, '#end-hour-popover'), true);
  assert.equal(await text(page, '#next-day-badge'), 'tomorrow');
  assert.equal(await page.inputValue('#duration-minutes'), String(23 * 60));
  await page.fill('#end-minute', '52');
  await page.press('#end-minute', 'Enter');
  assert.equal(await page.$eval('#end-minute-popover .selected', (e) => e.dataset.value), '50');
  assert.equal(await page.inputValue('#duration-minutes'), String(23 * 60 + 52));

  // A duration brings the end back to the duration rule; 3000 minutes end two days on.
  await page.fill('#duration-minutes', '3000');
  assert.equal(await text(page, '#next-day-badge'), '4 Mar');
  await page.click('.duration-quick-btn[data-quick="60"]');
  assert.equal(await isHidden(page, '#next-day-badge'), true);

  // Dragging the preview's end to a width of 37 minutes sets 30.
  const handle = await page.waitForSelector('.calendar-block.instant-preview .preview-end-handle');
  const track = await page.$eval('.calendar-track[data-weekday="0"]', (el) => el.getBoundingClientRect().width);
  const box = await handle.boundingBox();
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x - (23 / 1440) * track, y, { steps: 3 });
  assert.match(await text(page, '.calendar-block.instant-preview .calendar-block-time'), /^10:00 - 10:3[67]$/);
  await page.mouse.up();
  assert.equal(await page.inputValue('#duration-minutes'), '30');
  assert.equal(await page.$eval('.duration-quick-btn.active', (b) => b.dataset.quick), '30');
  await screenshot(page, 'blocks-now-tab.png');

  // Always on: no end fields, the message, and an end far in the future.
  await page.click('.duration-quick-btn[data-quick="always"]');
  assert.equal(await isHidden(page, '#duration-row'), true);
  assert.equal(await text(page, '#always-on-message'), 'This block will stay on until you pause it or turn it off');
  assert.equal(await page.$$eval('.calendar-block.preview', (p) => p.length), 0);
  await page.click('#start-block-btn');
  assert.equal(await text(page, '#confirm-duration'), 'Always (until turned off)');
  await page.click('#confirm-start-btn');
  await until(() => blocksOnDisk(host).length === 1);
  const [block] = blocksOnDisk(host);
  assert.equal(block.isAlwaysOn, true);
  assert.equal(block.endTime, ALWAYS_ON_END);
  assert.equal(host.readDataFile().settings.alwaysOnMode.l1, true);
  await until(async () => (await text(page, '#now-blocking-chips')) === '💼Workalways');
  assertClean(app);
});

test('the row, its menu and Escape; user text shows as text', async (t) => {
  const odd = '<img src=x onerror=alert(1)>';
  const running = (id, blocklistId, minutes) => ({ id, blocklistId, startTime: START - MIN, endTime: START + minutes * MIN });
  const { page, app } = await open(
    t,
    data({
      blocklists: [list('l1', { name: odd }), list('l2', { name: 'Games', emoji: '' }), list('l3', { name: 'News' }), list('l4', { name: 'Free' })],
      activeBlocks: [
        running('b3', 'l3', 61),
        running('b1', 'l1', 30),
        { ...running('b2', 'l2', 120), isPaused: true, pauseEndTime: START + 60 * MIN },
        { id: 'b4', blocklistId: 'l2', startTime: START - MIN, endTime: ALWAYS_ON_END },
      ],
    }),
  );
  // Sorted by their lists' order; the paused one is left out.
  const chips = await page.$$eval('.now-blocking-chip', (c) => c.map((chip) => [chip.dataset.id, chip.getAttribute('aria-label')]));
  assert.deepEqual(chips, [
    ['b1', `${odd}. 30m left`],
    ['b4', 'Games. always'],
    ['b3', 'News. 1h 1m left'],
  ]);
  assert.equal(await page.$eval('#now-blocking-row', (r) => r.classList.contains('many-active-chips')), true);
  const roles = await page.$$eval('.now-blocking-chip', (c) => c.map((chip) => chip.getAttribute('role')));
  assert.deepEqual(roles, ['group', 'group', 'group'], 'a named chip is a group, whose name a screen reader reads');
  assert.equal(await page.$$eval('img[src="x"]', (i) => i.length), 0, 'no markup from user text');

  // The only list without any block is chosen.
  assert.equal(await text(page, '.start-btn-name'), 'Free');

  await page.click('.now-blocking-chip[data-id="b1"] .now-blocking-menu-btn');
  await visible(page, '.now-blocking-menu');
  assert.equal(await page.getAttribute('.now-blocking-chip[data-id="b1"] .now-blocking-menu-btn', 'aria-expanded'), 'true');
  await page.keyboard.press('Escape');
  assert.equal(await page.$$eval('.now-blocking-menu', (m) => m.length), 0);
  assert.equal(await text(page, '.start-btn-name'), 'Free', 'the first Escape closes only the menu');

  await page.click('.now-blocking-chip[data-id="b1"] .now-blocking-menu-btn');
  await page.click('.now-blocking-menu-item.danger');
  await visible(page, '#override-modal');
  assert.equal(await text(page, '#override-modal-title'), `Override ${odd}?`);
  await page.keyboard.press('Escape');
  assert.equal(await closed(page, '#override-modal'), true);

  // With nothing open, Escape clears the choice, and no redraw picks a list again.
  await page.keyboard.press('Escape');
  await visible(page, '#selection-prompt');
  assert.equal(await isHidden(page, '#start-block-btn'), true);
  await page.clock.fastForward(61000);
  assert.equal(await isHidden(page, '#start-block-btn'), true);
  assertClean(app);
});

test('stop-all asks for the hardest live challenge and ends every block and schedule', async (t) => {
  const { host, app, page } = await open(
    t,
    data({
      blocklists: [
        list('l1', { overrideDifficulty: { type: 'custom', customText: 'x'.repeat(40) } }),
        list('l2', { name: 'Later', overrideDifficulty: { type: 'random-words', count: 200 } }),
      ],
      activeBlocks: [
        { id: 'b1', blocklistId: 'l1', startTime: START - MIN, endTime: START + 60 * MIN },
        { id: 'b2', blocklistId: 'l2', startTime: START + 60 * MIN, endTime: START + 120 * MIN },
      ],
      schedules: [{ id: 's1', blocklistId: 'l2', segments: [{ startHour: 22, startMinute: 0, endHour: 23, endMinute: 0, days: [3] }], repeatType: 'forever' }],
    }),
    { waitFor: '.now-blocking-chip' },
  );
  await page.click('#settings-btn');
  await visible(page, '#settings-override-all-row');
  await page.click('#override-all-btn');
  await visible(page, '#override-all-modal');
  assert.equal(await closed(page, '#settings-modal'), true);
  const challenge = await text(page, '#override-all-challenge-text');
  assert.equal(challenge.length, 200, 'a block that has not started counts too');
  assert.match(challenge, /^[a-z ]+$/);

  // Cancel brings the settings back.
  await page.click('#cancel-override-all-btn');
  await visible(page, '#settings-modal');
  await page.click('#override-all-btn');
  const second = await typeChallenge(page, '#override-all-challenge-text', '#override-all-challenge-input');
  assert.equal(second.length, 200);
  await page.click('#confirm-override-all-btn');
  await until(() => host.readDataFile().activeBlocks.length === 0 && host.readDataFile().schedules.length === 0);
  await until(async () => closed(page, '#override-all-modal'));
  assert.equal(await closed(page, '#settings-modal'), true, 'the settings stay closed after stopping');
  for (const cmd of ['set_blocks_via_helper', 'set_schedules_via_helper', 'clean_hosts_file']) {
    assert.ok(host.count(cmd) >= 1, cmd);
  }
  assert.ok(host.commands.some((c) => c.cmd === 'set_blocked_apps_via_helper' && c.args.apps.length === 0));
  assertClean(app);
});

test('failed saves: a start is taken back and told, a stop-all shows what the file still holds', async (t) => {
  const { host, page } = await open(
    t,
    data({
      blocklists: [list('l1'), list('l2', { name: 'Games' })],
      activeBlocks: [{ id: 'b2', blocklistId: 'l2', startTime: START - MIN, endTime: START + 60 * MIN }],
    }),
  );
  assert.equal(await text(page, '.start-btn-name'), 'Work');
  await failSaves(page, true);
  await page.click('#start-block-btn');
  await page.click('#confirm-start-btn');
  await until(() => messages(host).length === 1);
  assert.equal(messages(host)[0], 'Could not start block: No space left on device (os error 28)');
  assert.deepEqual(
    blocksOnDisk(host).map((b) => b.id),
    ['b2'],
  );
  assert.deepEqual(await page.$$eval('.now-blocking-chip', (c) => c.map((chip) => chip.dataset.id)), ['b2']);
  assert.equal(await text(page, '.start-btn-action'), 'Start', 'the page shows no block the core does not have');
  assert.equal(await page.isDisabled('#start-block-btn'), false);

  // Stop-all whose save fails: the error is shown and the running block is still on screen.
  await page.click('#settings-btn');
  await page.click('#override-all-btn');
  await typeChallenge(page, '#override-all-challenge-text', '#override-all-challenge-input');
  await page.click('#confirm-override-all-btn');
  await until(() => messages(host).length === 2);
  assert.match(messages(host)[1], /^Could not stop all blocks: No space left on device/);
  await until(async () => closed(page, '#override-all-modal'));
  assert.deepEqual(await page.$$eval('.now-blocking-chip', (c) => c.map((chip) => chip.dataset.id)), ['b2']);
  assert.equal(blocksOnDisk(host).length, 1);

  // With saving back, the start goes through.
  await failSaves(page, false);
  await page.click('#start-block-btn');
  await page.click('#confirm-start-btn');
  await until(() => blocksOnDisk(host).length === 2);
});

test('a narrow row hides the list part and the ":" of the stop look, also when the window shrinks', async (t) => {
  const name = 'Deep work on the quarterly report';
  const running = { id: 'b1', blocklistId: 'l1', startTime: START - MIN, endTime: START + 90 * MIN };
  const { app, page } = await open(t, data({ blocklists: [list('l1', { name })], activeBlocks: [running] }), {
    viewport: { width: 1600, height: 900 },
  });
  await until(async () => (await text(page, '.start-btn-label')) === 'Stop Block:');
  const looks = () =>
    page.evaluate(() => {
      const button = document.getElementById('start-block-btn');
      const pause = document.getElementById('pause-block-btn');
      return {
        collapsed: button.classList.contains('stop-meta-collapsed'),
        colon: button.querySelector('.start-btn-colon').checkVisibility(),
        list: button.querySelector('.start-btn-list').checkVisibility(),
        pauseCut: pause.scrollWidth - pause.clientWidth > 1,
      };
    });
  assert.deepEqual(await looks(), { collapsed: false, colon: true, list: true, pauseCut: false });

  // With the clock stopped no redraw comes between: only the resize itself can mend the row.
  await pauseClock(page);
  await page.setViewportSize({ width: 800, height: 900 });
  await until(async () => (await looks()).collapsed);
  assert.deepEqual(await looks(), { collapsed: true, colon: false, list: false, pauseCut: false });
  assert.equal(await text(page, '.pause-btn-label'), 'Pause');

  // Wide again, the stop look gets its list part and ":" back.
  await page.setViewportSize({ width: 1600, height: 900 });
  await until(async () => !(await looks()).collapsed);
  assert.deepEqual(await looks(), { collapsed: false, colon: true, list: true, pauseCut: false });
  assertClean(app);
});

test('a double click acts once: Export, Import and Stop all in the settings, Resume Block on the page', async (t) => {
  const paused = { id: 'b1', blocklistId: 'l1', startTime: START - MIN, endTime: START + 30 * MIN, isPaused: true, pauseEndTime: START + 10 * MIN };
  const { host, app, page } = await open(t, data({ activeBlocks: [paused] }), { waitFor: '#pause-block-btn' });
  await until(async () => (await text(page, '.pause-btn-label')) === 'Resume');
  await page.click('#settings-btn');
  await visible(page, '#settings-modal');
  for (const [button, dialog] of [
    ['#settings-export-blocklists-btn', 'plugin:dialog|save'],
    ['#settings-import-blocklists-btn', 'plugin:dialog|open'],
  ]) {
    await page.dblclick(button);
    await until(() => host.count(dialog) >= 1);
    await settled(host);
    assert.equal(host.count(dialog), 1, `${button} opened the file dialog twice`);
  }
  await page.dblclick('#override-all-btn');
  await settled(host);
  assert.equal(await closed(page, '#override-all-modal'), false, 'the second click closed the stop-all dialog');
  assert.equal(await closed(page, '#settings-modal'), true);
  await page.click('#cancel-override-all-btn');
  await page.click('#settings-done-btn');

  // The first click closes the dialog; the second lands on whatever the redraw put under the
  // pointer, here the bare page below the columns.
  await page.click('#pause-block-btn');
  await visible(page, '#confirm-start-modal');
  const bare = { x: 10, y: page.viewportSize().height - 10 };
  await page.click('#confirm-start-btn');
  await page.mouse.move(bare.x, bare.y);
  await page.mouse.down({ clickCount: 2 });
  await page.mouse.up({ clickCount: 2 });
  await until(() => !('isPaused' in blocksOnDisk(host)[0]));
  await settled(host);
  assert.equal(await page.$eval('#blocklist-select', (s) => s.value), 'l1', 'the tail of the double click cleared the list');
  assert.equal(await isHidden(page, '#selection-prompt'), true);
  await until(async () => (await text(page, '.pause-btn-label')) === 'Pause');
  // A click of its own there does clear it.
  await page.mouse.click(bare.x, bare.y);
  await until(() => page.$eval('#blocklist-select', (s) => s.value === ''));
  assertClean(app);
});

test('at the smallest window the Now tab keeps its controls in the card, and what it cuts ends in an ellipsis with a tooltip', async (t) => {
  const long = list('l1', { name: 'Distractions at work', emoji: '🎯', websites: ['news.example', 'video.example', 'mail.example'] });
  const always = (id, blocklistId) => ({ id, blocklistId, startTime: START - 60 * MIN, endTime: ALWAYS_ON_END, isAlwaysOn: true });
  const fileData = data({
    blocklists: [long, list('l2', { name: 'Social', emoji: '📱' }), list('l3', { name: 'Games', emoji: '🎮' })],
    activeBlocks: [always('a2', 'l2'), always('a3', 'l3')],
  });
  for (const { zoom, language, label } of [
    { zoom: 1, language: 'en', label: 'Start Block:' },
    { zoom: 1.2, language: 'en', label: 'Start Block:' },
    { zoom: 1.2, language: 'da', label: 'Start blokering:' },
  ]) {
    await t.test(`${zoom * 100} %, ${language}`, async (t) => {
      // The web view's zoom on a 600 × 500 window lays the page out in 600 / zoom CSS pixels.
      const viewport = { width: Math.floor(600 / zoom), height: Math.floor(500 / zoom) };
      const { app, page } = await open(t, { ...fileData, settings: { ...SETTINGS, uiZoom: zoom, language } }, { viewport, waitFor: '.blocklist-card' });
      await page.click('.blocklist-card[data-id="l1"]');
      await visible(page, '#start-block-btn');
      // The "+N" follows the row's drawing a frame later.
      await page.waitForFunction(() => {
        const chips = document.getElementById('now-blocking-chips');
        const hidden = [...chips.querySelectorAll('.now-blocking-chip')].filter(
          (c) => c.getBoundingClientRect().left >= chips.getBoundingClientRect().right - 1,
        ).length;
        const more = document.getElementById('now-blocking-more');
        return hidden === 0 || (more && !more.classList.contains('hidden') && more.textContent === `+${hidden}`);
      });
      const layout = await page.evaluate(() => {
        const box = (el) => el.getBoundingClientRect();
        const within = (inner, outer) =>
          inner.left >= outer.left - 0.5 && inner.right <= outer.right + 0.5 && inner.top >= outer.top - 0.5 && inner.bottom <= outer.bottom + 0.5;
        const shown = (el) => el.getClientRects().length > 0;
        const card = box(document.getElementById('start-panel'));
        const outside = [...document.querySelectorAll('#start-panel button, #start-panel input')]
          .filter(shown)
          .filter((el) => !within(box(el), card))
          .map((el) => el.id || el.className);
        const cut = (el) => el.scrollWidth > el.clientWidth + 1;
        const listPart = document.querySelector('#start-block-btn .start-btn-list');
        const chips = document.getElementById('now-blocking-chips');
        const more = document.getElementById('now-blocking-more');
        // A domain on two lines has a range of more than one line box.
        const brokenDomains = [...document.querySelectorAll('.card-summary')].flatMap((summary) => {
          const node = summary.firstChild;
          return [...summary.textContent.matchAll(/[a-z]+\.example/g)]
            .filter((m) => {
              const range = document.createRange();
              range.setStart(node, m.index);
              range.setEnd(node, m.index + m[0].length);
              return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size > 1;
            })
            .map((m) => m[0]);
        });
        return {
          outside,
          calendarBelow: box(document.getElementById('week-calendar')).top >= card.bottom - 0.5,
          cardsInSection: [...document.querySelectorAll('.blocklist-card')].every((c) => within(box(c), box(document.getElementById('blocklists-section')))),
          title: document.getElementById('start-block-btn').title,
          listCut: cut(listPart),
          listEllipsis: getComputedStyle(listPart).textOverflow === 'ellipsis',
          chipsHidden: [...chips.querySelectorAll('.now-blocking-chip')].filter((c) => box(c).left >= box(chips).right - 1).length,
          more: more && shown(more) ? more.textContent : null,
          brokenDomains,
        };
      });
      await screenshot(page, `now-tab-600-${zoom * 100}-${language}.png`);
      assert.deepEqual(layout.outside, [], 'controls outside the start card');
      assert.ok(layout.calendarBelow, 'the week calendar starts below the start card');
      assert.ok(layout.cardsInSection, 'the list cards stay inside their section');
      assert.equal(layout.title, `${label} 🎯 Distractions at work`);
      if (layout.listCut) assert.ok(layout.listEllipsis, "the list's name ends in an ellipsis");
      assert.equal(layout.more, layout.chipsHidden > 0 ? `+${layout.chipsHidden}` : null);
      assert.deepEqual(layout.brokenDomains, []);
      assertClean(app);
    });
  }
});
