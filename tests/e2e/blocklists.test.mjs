// Block lists and their editor in a real browser against the real core: every step is checked in
// the data file that the core writes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { existsSync, mkdirSync, readFileSync, rmSync } from 'node:fs';
import { launchBrowser } from './support/browser.mjs';
import { startApp, assertClean, visible, isHidden, until, screenshot, PINNED_TIME } from './support/roads.mjs';
import { TestHost } from './support/test-host.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const now = PINNED_TIME.getTime();
const SETTINGS = {
  welcomeOnboardingShown: true,
  onboardingComplete: true,
  macAutomationIntroShown: true,
  eulaAcceptedRevision: 1,
  eulaAcceptedAt: 1700000000000,
};
const segment = { startHour: 18, startMinute: 0, endHour: 20, endMinute: 30, days: [5, 6] };
const work = {
  id: 'work',
  name: 'Work',
  mode: 'blocklist',
  websites: ['news.example'],
  apps: [],
  color: '#B8D1DE',
  emoji: '💼',
  overrideDifficulty: { type: 'random-words', count: 50 },
};

function prepare(host, { blocklists = [work], activeBlocks = [], settings = {} } = {}) {
  host.writeDataFile({ blocklists, activeBlocks, schedules: [], settings: { ...SETTINGS, ...settings } });
  for (const app of ['Slack', 'Figma', 'Zorv Block']) host.writeRootFile(['Applications', `${app}.app`, 'Contents', 'Info.plist'], '');
}

const lists = (host) => host.readDataFile().blocklists;
const names = (host) => lists(host).map((l) => l.name);
const listNamed = (host, name) => lists(host).find((l) => l.name === name);
const card = (page, name) => page.locator('.blocklist-card', { has: page.locator('.card-name', { hasText: new RegExp(`^${name}$`) }) });
// Fixed layers have no offset parent, so the class tells.
const closed = (page, selector) => page.$eval(selector, (el) => el.classList.contains('hidden'));
const messages = (host) => host.commands.filter((c) => c.cmd === 'plugin:dialog|message').map((c) => c.args.message);

async function cardMenu(page, name, item) {
  await card(page, name).locator('.card-menu-btn').click();
  await card(page, name).locator(item).click();
}

test('a list is created, edited, copied, deleted and undone, reordered, exported and imported back', async (t) => {
  const { host, app, page } = await startApp(browser, t, {
    dismissedBefore: true,
    prepare: (h) =>
      prepare(h, { settings: { pendingScheduleSegments: { work: [segment] }, pendingScheduleRepeatOptions: { work: { repeatType: 'forever', repeatDate: null } } } }),
  });
  await visible(page, '#main-content');
  assert.equal(await page.textContent('#blocklists-heading'), 'My Blocklists');
  // The one list is chosen by the redraw.
  await until(async () => (await page.inputValue('#blocklist-select')) === 'work');

  // --- create ---
  await page.click('#add-blocklist-btn');
  await visible(page, '#blocklist-editor-modal');
  assert.equal(await page.textContent('#editor-title'), 'Create Blocklist');
  await page.fill('#editor-name', '  Deep Work  ');
  const site = page.locator('#editor-website-input');
  await site.fill('HTTPS://Sub.Example.org/path?q=1#top');
  await site.press('Enter');
  await site.fill('example.net, bad_site');
  await site.press('Enter');
  assert.equal(await site.inputValue(), 'bad_site');
  assert.equal(await isHidden(page, '#editor-invalid-domain'), false);
  await site.fill('www.rarazivid.com');
  await site.press('Enter');
  assert.equal(await site.getAttribute('placeholder'), "⚠️ Can't block this domain!");
  const sitesFile = join(host.home, 'sites.txt');
  host.writeHomeFile(['sites.txt'], 'example.org # work, example.net\r\nEXAMPLE.org\nfocus.example.com\n');
  await host.control('file_dialog', { paths: [sitesFile] });
  await page.click('#editor-import-btn');
  await page.click('#editor-import-file');
  await until(async () => (await page.locator('#editor-website-tags .tag').count()) === 4);

  const appField = page.locator('#editor-app-input');
  await appField.fill('slack');
  await appField.press('Enter');
  await appField.fill('Zorv-Block');
  await appField.press('Enter');
  assert.equal(await appField.getAttribute('placeholder'), "⚠️ Can't block Zorv Block itself!");
  await page.click('#editor-browse-apps');
  await visible(page, '#app-picker-modal');
  await page.waitForSelector('.app-picker-row');
  // "slack" is already an entry: its row is checked and disabled.
  const slackRow = page.locator('.app-picker-row', { hasText: 'Slack' });
  assert.equal(await slackRow.locator('input').isDisabled(), true);
  await page.locator('.app-picker-row', { hasText: 'Figma' }).locator('input').check();
  assert.equal(await page.textContent('#app-picker-add'), 'Add Selected (1)');
  await page.click('#app-picker-add');
  await host.control('file_dialog', { paths: ['/Applications/Notes.app'] });
  await page.click('#editor-browse-apps');
  await page.click('#app-picker-browse');
  await until(async () => (await page.locator('#editor-app-tags .tag').count()) === 3);
  assert.deepEqual(await page.locator('#editor-app-tags .tag-text').allTextContents(), ['Slack', 'Figma', 'Notes']);

  await page.click('#editor-emoji-custom');
  const picker = page.locator('emoji-picker');
  await picker.locator('input.search').fill('pizza');
  await picker.getByRole('option', { name: /pizza/i }).first().click();
  // The picker looks the emoji up in its database before it reports the choice.
  await until(async () => (await page.textContent('#editor-emoji-custom')) === '🍕');
  assert.equal(await closed(page, '#emoji-picker-popover'), true);
  await page.click('.color-swatch[title="Fern"]');
  await page.selectOption('#editor-override-type', 'gibberish');
  await page.check('#editor-max-difficulty');
  assert.equal(await page.inputValue('#editor-override-count'), '5000');
  await screenshot(page, 'blocklist-editor.png');
  await page.click('#editor-save-btn');
  await until(() => names(host).includes('Deep Work'));
  await until(() => closed(page, '#blocklist-editor-modal'));
  const created = listNamed(host, 'Deep Work');
  assert.deepEqual(created.websites, ['sub.example.org', 'example.net', 'example.org', 'focus.example.com']);
  assert.deepEqual(created.apps, ['slack', 'Figma', 'Notes']);
  assert.equal(created.emoji, '🍕');
  assert.equal(created.color, '#BCD9B6');
  assert.equal(created.mode, 'blocklist');
  assert.equal(created.showItemDetails, true);
  assert.equal(created.alwaysShowInSchedule, true);
  assert.equal(created.iosScreenTimeSelection, null);
  assert.deepEqual(created.overrideDifficulty, {
    type: 'gibberish',
    count: 5000,
    maxDifficulty: true,
    customText: '',
    typeBeforeMax: 'gibberish',
    countBeforeMax: 10,
  });
  assert.equal(
    await card(page, 'Deep Work').locator('.card-summary').textContent(),
    '4 websites (sub.example.org, example.net, ...) and 3 apps (Slack, Figma, ...)',
  );

  // --- edit: undo of a typed pair removes only what it added; a tag goes; item details off ---
  await card(page, 'Deep Work').locator('.card-edit-btn').click();
  assert.equal(await page.textContent('#editor-title'), 'Edit Blocklist');
  assert.equal(await page.inputValue('#editor-override-type'), 'gibberish');
  await site.fill('example.org extra.example');
  await site.press('Enter');
  assert.equal(await page.locator('#editor-website-tags .tag').count(), 5);
  await page.keyboard.press('Control+z');
  assert.deepEqual(await page.locator('#editor-website-tags .tag-text').allTextContents(), [
    'sub.example.org',
    'example.net',
    'example.org',
    'focus.example.com',
  ]);
  await page.locator('#editor-website-tags .tag', { hasText: 'example.net' }).first().locator('.tag-remove').click();
  await page.click('#editor-advanced-btn');
  await page.uncheck('#editor-show-details');
  // A live preview on the card; the entries change only when saved.
  assert.equal(await card(page, 'Deep Work').locator('.card-summary').textContent(), '4 websites and 3 apps');
  await page.click('#editor-save-btn');
  await until(() => listNamed(host, 'Deep Work').showItemDetails === false);
  assert.deepEqual(listNamed(host, 'Deep Work').websites, ['sub.example.org', 'example.org', 'focus.example.com']);

  // --- copy ---
  await cardMenu(page, 'Deep Work', '.card-menu-duplicate');
  await until(() => names(host).includes('Deep Work copy'));
  await cardMenu(page, 'Deep Work copy', '.card-menu-duplicate');
  await until(() => names(host).includes('Deep Work copy 2'));
  assert.deepEqual(names(host), ['Work', 'Deep Work', 'Deep Work copy', 'Deep Work copy 2']);
  const copy = listNamed(host, 'Deep Work copy');
  assert.notEqual(copy.id, created.id);
  assert.deepEqual([copy.websites, copy.apps, copy.emoji], [listNamed(host, 'Deep Work').websites, created.apps, '🍕']);
  await cardMenu(page, 'Work', '.card-menu-duplicate');
  await until(() => names(host).includes('Work copy'));
  // The copy of a list takes its schedule draft along.
  const workCopy = listNamed(host, 'Work copy');
  assert.deepEqual(host.readDataFile().settings.pendingScheduleSegments[workCopy.id], [segment]);

  // --- delete and undo ---
  await cardMenu(page, 'Work copy', '.card-menu-delete');
  await visible(page, '#delete-undo-toast');
  assert.equal(await page.textContent('#delete-undo-message'), 'Deleted "Work copy"');
  assert.equal(await card(page, 'Work copy').count(), 0);
  assert.ok(names(host).includes('Work copy'), 'nothing is written before the undo time is over');
  const saves = host.count('save_data');
  await page.click('#delete-undo-btn');
  await until(() => host.count('save_data') > saves);
  assert.deepEqual(names(host), ['Work', 'Deep Work', 'Deep Work copy', 'Deep Work copy 2', 'Work copy']);
  await cardMenu(page, 'Deep Work copy 2', '.card-menu-delete');
  await page.clock.fastForward(5000);
  await until(() => !names(host).includes('Deep Work copy 2'));
  assert.equal(await closed(page, '#delete-undo-toast'), true);

  // --- reorder by dragging the last card to the top ---
  const from = await card(page, 'Work copy').boundingBox();
  const to = await card(page, 'Work').boundingBox();
  await page.mouse.move(from.x + 40, from.y + from.height / 2);
  await page.mouse.down();
  await page.mouse.move(from.x + 40, from.y + from.height / 2 - 20, { steps: 4 });
  await page.mouse.move(to.x + 40, to.y + 4, { steps: 8 });
  await page.mouse.up();
  await until(() => names(host)[0] === 'Work copy');
  assert.deepEqual(names(host), ['Work copy', 'Work', 'Deep Work', 'Deep Work copy']);

  // --- export, then import the file back ---
  await page.click('#settings-btn');
  await visible(page, '#settings-modal');
  const exportPath = join(host.home, 'backup', 'zorv-block-rules.json');
  mkdirSync(join(host.home, 'backup'));
  await host.control('file_dialog', { paths: [exportPath] });
  await page.click('#settings-export-blocklists-btn');
  await until(() => existsSync(exportPath) && messages(host).some((m) => m.startsWith('Exported')));
  assert.equal(messages(host).at(-1), `Exported 4 blocklist(s) and their schedules to:\n${exportPath}`);
  const exported = JSON.parse(readFileSync(exportPath, 'utf8'));
  assert.deepEqual([exported.format, exported.formatVersion], ['zorv-block-rules', 2]);
  assert.match(exported.exportedAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  assert.deepEqual(exported.blocklists.map((b) => b.name), ['Work copy', 'Work', 'Deep Work', 'Deep Work copy']);
  assert.equal('id' in exported.blocklists[0], false);
  assert.deepEqual(exported.blocklists[1].schedule, { segments: [segment], repeatType: 'forever', repeatDate: null });
  assert.equal('schedule' in exported.blocklists[2], false);

  await host.control('file_dialog', { paths: [exportPath] });
  await host.control('message_dialog', { accepted: true });
  await page.click('#settings-import-blocklists-btn');
  await until(() => lists(host).length === 8);
  assert.deepEqual(names(host).slice(4), ['Work copy copy', 'Work copy 2', 'Deep Work copy 2', 'Deep Work copy copy']);
  const imported = listNamed(host, 'Work copy copy');
  assert.deepEqual(imported.websites, ['news.example']);
  assert.deepEqual(host.readDataFile().settings.pendingScheduleSegments[imported.id], [segment]);
  assert.equal(host.readDataFile().schedules.length, 0, 'imported schedules are drafts only');
  await until(() => messages(host).some((m) => m.startsWith('Imported 4 blocklist(s).')));
  assertClean(app);
});

test('failed saves are reported and lose nothing, undo writes the list back, and names are text', async (t) => {
  const hostile = '<img src=x onerror=alert(1)>';
  const { host, app, page } = await startApp(browser, t, {
    dismissedBefore: true,
    prepare: (h) =>
      prepare(h, {
        blocklists: [work, { ...work, id: 'odd', name: hostile, emoji: '🎯' }, { ...work, id: 'spare', name: 'Spare' }],
        activeBlocks: [{ id: 'b1', blocklistId: 'work', startTime: now - 60000, endTime: now + 90 * 60000 }],
      }),
  });
  const alerts = [];
  page.on('dialog', (dialog) => {
    alerts.push(dialog.message());
    dialog.dismiss().catch(() => {});
  });
  await visible(page, '#main-content');
  await page.waitForSelector('.blocklist-card');
  assert.equal(await card(page, 'Work').locator('.card-badge').textContent(), '1h 30m left');

  // The hostile name is text everywhere: the card, the select and the undo toast.
  assert.equal(await page.locator('#blocklist-cards img').count(), 0);
  assert.equal(await page.locator('.card-name').nth(1).textContent(), hostile);
  assert.ok((await page.locator('#blocklist-select option').allTextContents()).includes(hostile));
  assert.ok((await page.locator('#blocklist-select option').allTextContents()).includes('Work (Running)'));

  // A list with a running block cannot go.
  await page.locator('.blocklist-card').first().locator('.card-menu-btn').click();
  await page.locator('.blocklist-card').first().locator('.card-menu-delete').click();
  await until(() => alerts.length === 1);
  assert.equal(alerts[0], 'Cannot delete "Work" while a block is running. Stop the block first.');

  // Undo writes the list back although another save wrote the copy without it meanwhile.
  await page.locator('.blocklist-card').nth(1).locator('.card-menu-btn').click();
  await page.locator('.blocklist-card').nth(1).locator('.card-menu-delete').click();
  assert.equal(await page.textContent('#delete-undo-message'), `Deleted "${hostile}"`);
  await page.evaluate(() => window.__RARAZIVID_INTERNALS__.saveData());
  await until(() => !names(host).includes(hostile));
  await page.click('#delete-undo-btn');
  await until(() => names(host).includes(hostile));
  assert.deepEqual(names(host), ['Work', 'Spare', hostile]);

  // With the data file's place taken by a folder, saving fails: the editor reports it and keeps
  // the edits, and a failed deletion puts the list back.
  const dataFile = host.dataFilePath();
  rmSync(dataFile);
  mkdirSync(dataFile);
  t.after(() => rmSync(dataFile, { recursive: true, force: true }));
  await card(page, 'Spare').locator('.card-edit-btn').click();
  await page.fill('#editor-name', 'Renamed');
  await page.click('#editor-save-btn');
  await until(() => messages(host).includes('Could not save your blocklist. Your changes are still in the editor; please try again.'));
  assert.equal(await closed(page, '#blocklist-editor-modal'), false);
  assert.equal(await page.inputValue('#editor-name'), 'Renamed');
  assert.equal(await card(page, 'Spare').count(), 1, 'the page still shows what the file holds');
  await page.click('#editor-cancel-btn');

  await cardMenu(page, 'Spare', '.card-menu-delete');
  await page.clock.fastForward(5000);
  await until(() => messages(host).includes('Could not delete "Spare". It is back in your blocklists; please try again.'));
  assert.equal(await card(page, 'Spare').count(), 1);

  rmSync(dataFile, { recursive: true });
  await card(page, 'Spare').locator('.card-edit-btn').click();
  await page.fill('#editor-name', 'Renamed');
  await page.click('#editor-save-btn');
  await until(() => host.readDataFile()?.blocklists.some((l) => l.name === 'Renamed'));
  assert.deepEqual(alerts.length, 1, 'no script ran from a name');
  assertClean(app);
});

test('an active list opens locked; tag keys, undo and the challenge fields follow their rules', async (t) => {
  const evenings = {
    ...work,
    id: 'evenings',
    name: 'Evenings',
    websites: ['video.example', 'games.example'],
    overrideDifficulty: { type: 'random-words', count: 120 },
  };
  const { host, app, page } = await startApp(browser, t, {
    dismissedBefore: true,
    prepare: (h) => {
      prepare(h, { blocklists: [work, evenings] });
      const data = h.readDataFile();
      // Monday 18:00 local; the pinned time is Monday 10:00 in Copenhagen.
      data.schedules = [{ id: 's1', blocklistId: 'evenings', segments: [{ ...segment, days: [0] }], repeatType: 'forever', createdAt: now }];
      h.writeDataFile(data);
    },
  });
  await visible(page, '#main-content');
  await page.waitForSelector('.blocklist-card');
  assert.equal(await card(page, 'Evenings').locator('.badge-schedule').textContent(), 'starts in 8h');

  await card(page, 'Evenings').locator('.card-edit-btn').click();
  await visible(page, '#editor-active-warning');
  for (const field of ['#editor-override-type', '#editor-override-count', '#editor-max-difficulty'])
    assert.equal(await page.isDisabled(field), true, field);
  const site = page.locator('#editor-website-input');
  const tags = () => page.locator('#editor-website-tags .tag-text').allTextContents();
  const selectedTags = () => page.locator('#editor-website-tags .tag.selected .tag-text').allTextContents();
  // Locked entries have no remove button and survive Backspace in the empty field.
  assert.equal(await page.locator('#editor-website-tags .tag-remove').count(), 0);
  await site.press('Backspace');
  assert.deepEqual(await tags(), ['video.example', 'games.example']);
  await site.fill('a.example b.example');
  await site.press('Space');
  await site.press('ArrowLeft');
  assert.deepEqual(await selectedTags(), ['b.example']);
  await site.press('ArrowLeft');
  assert.deepEqual(await selectedTags(), ['a.example'], 'the nearest unlocked tag');
  await site.press('ArrowLeft');
  assert.deepEqual(await selectedTags(), ['a.example'], 'locked tags are skipped');
  await site.press('ArrowRight');
  await site.press('ArrowRight');
  assert.deepEqual(await selectedTags(), [], 'past the right end the field has the focus');
  await site.press('Control+a');
  assert.deepEqual(await selectedTags(), ['a.example', 'b.example']);
  // Escape clears the selection and leaves the dialog open.
  await site.press('Escape');
  assert.deepEqual(await selectedTags(), []);
  assert.equal(await closed(page, '#blocklist-editor-modal'), false);
  await site.press('Control+a');
  await site.press('Backspace');
  assert.deepEqual(await tags(), ['video.example', 'games.example']);
  await site.press('Control+z');
  assert.deepEqual(await tags(), ['video.example', 'games.example', 'a.example', 'b.example']);
  // Text in a field is cleared before any entry is undone.
  await site.fill('half typed');
  await page.keyboard.press('Control+z');
  assert.equal(await site.inputValue(), '');
  assert.equal((await tags()).length, 4);
  await page.fill('#editor-name', 'Evenings!');
  await page.keyboard.press('Control+z');
  assert.equal(await page.inputValue('#editor-name'), 'Evenings');
  await page.keyboard.press('Escape');
  await until(() => closed(page, '#blocklist-editor-modal'));

  // Custom text chosen while at maximum difficulty: saved as custom at 7500, read back as random
  // words at their maximum.
  await card(page, 'Work').locator('.card-edit-btn').click();
  const count = page.locator('#editor-override-count');
  await count.fill('9000');
  assert.equal(await count.inputValue(), '7500');
  assert.equal(
    await page.textContent('#editor-override-warning'),
    "Max is 7500 characters so it's still possible to override in case of emergency (takes you ~38 minutes to type).",
  );
  await count.fill('3');
  await count.press('Enter');
  assert.equal(await count.inputValue(), '5');
  assert.equal(await page.textContent('#editor-preview-line'), 'Takes ~1 min to type and will look something like:');
  assert.equal((await page.textContent('#editor-preview-sample')).length, 5);
  await page.check('#editor-max-difficulty');
  await page.selectOption('#editor-override-type', 'custom');
  assert.equal(await closed(page, '#editor-max-wrap'), true);
  await page.fill('#editor-custom-text', 'I choose focus.');
  await page.click('#editor-save-btn');
  await until(() => listNamed(host, 'Work').overrideDifficulty.type === 'custom');
  assert.deepEqual(listNamed(host, 'Work').overrideDifficulty, {
    type: 'custom',
    count: 7500,
    maxDifficulty: true,
    customText: 'I choose focus.',
    typeBeforeMax: 'random-words',
    countBeforeMax: 5,
  });
  await card(page, 'Work').locator('.card-edit-btn').click();
  assert.equal(await page.inputValue('#editor-override-type'), 'random-words');
  assert.equal(await count.inputValue(), '7500');
  assert.equal(await page.isChecked('#editor-max-difficulty'), true);
  await page.uncheck('#editor-max-difficulty');
  assert.equal(await count.inputValue(), '5');
  assertClean(app);
});

test('a backdrop click meant for the emoji picker or the import menu closes only that; the next closes the editor', async (t) => {
  const { app, page } = await startApp(browser, t, { dismissedBefore: true, prepare: (h) => prepare(h) });
  await visible(page, '#main-content');
  await page.click('#add-blocklist-btn');
  await visible(page, '#blocklist-editor-modal');
  await page.fill('#editor-name', 'Evening');
  await page.locator('#editor-website-input').pressSequentially('news.example');
  await page.press('#editor-website-input', 'Enter');
  await page.selectOption('#editor-override-type', 'custom');
  await page.fill('#editor-custom-text', 'I will read a book instead');
  // A point of the dim backdrop beside the dialog's box.
  const backdrop = await page.$eval('#blocklist-editor-content', (content) => {
    const box = content.getBoundingClientRect();
    return { x: Math.max(2, box.left / 2), y: box.top + 40 };
  });
  const clickBackdrop = async () => {
    assert.equal(await page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.id, backdrop), 'blocklist-editor-modal');
    await page.mouse.click(backdrop.x, backdrop.y);
  };
  const kept = async (why) => {
    assert.equal(await closed(page, '#blocklist-editor-modal'), false, why);
    assert.equal(await page.inputValue('#editor-name'), 'Evening', why);
    assert.deepEqual(await page.locator('#editor-website-tags .tag-text').allTextContents(), ['news.example'], why);
    assert.equal(await page.inputValue('#editor-custom-text'), 'I will read a book instead', why);
  };

  await page.click('#editor-emoji-custom');
  await visible(page, '#emoji-picker-popover');
  await clickBackdrop();
  assert.equal(await closed(page, '#emoji-picker-popover'), true);
  await kept('the click closed the emoji picker only');

  await page.click('#editor-import-btn');
  await visible(page, '#editor-import-menu');
  await clickBackdrop();
  assert.equal(await closed(page, '#editor-import-menu'), true);
  await kept('the click closed the import menu only');

  await clickBackdrop();
  await until(() => closed(page, '#blocklist-editor-modal'));
  assertClean(app);
});

test('websites typed key by key: Space after an invalid piece keeps it apart from the next one', async (t) => {
  const { app, page } = await startApp(browser, t, { dismissedBefore: true, prepare: (h) => prepare(h) });
  await visible(page, '#main-content');
  const site = page.locator('#editor-website-input');
  const tags = () => page.locator('#editor-website-tags .tag-text').allTextContents();
  for (const { typed, added, left } of [
    { typed: 'bad_site example.net', added: ['example.net'], left: 'bad_site' },
    { typed: 'example.org, bad_site example.net', added: ['example.org', 'example.net'], left: 'bad_site' },
    { typed: 'one_bad two_bad three.example', added: ['three.example'], left: 'one_bad two_bad' },
  ]) {
    await page.click('#add-blocklist-btn');
    await visible(page, '#blocklist-editor-modal');
    await site.pressSequentially(typed);
    await site.press('Enter');
    assert.deepEqual(await tags(), added, typed);
    assert.equal((await site.inputValue()).trim(), left, typed);
    assert.equal(await isHidden(page, '#editor-invalid-domain'), false, typed);
    await page.click('#editor-cancel-btn');
  }
  assertClean(app);
});

test('imported websites take the form the editor gives typed ones; protected, top-level and invalid ones are dropped', async (t) => {
  const { host, app, page } = await startApp(browser, t, { dismissedBefore: true, prepare: (h) => prepare(h) });
  await visible(page, '#main-content');
  const file = join(host.home, 'rules.json');
  host.writeHomeFile(
    ['rules.json'],
    JSON.stringify({
      format: 'zorv-block-rules',
      formatVersion: 2,
      blocklists: [
        {
          name: 'Imported',
          websites: [
            'HTTPS://WWW.Example.COM/Path',
            ' news.example ',
            'Shop.Example?x=1',
            'Blåbær.DK',
            'two.example three.example',
            'bad_site',
            'localhost:8080',
            'https://rarazivid.com/',
            'www.rarazivid.com',
            'rarazivid.com.',
            'ｒａｒａｚｉｖｉｄ.com',
            'com.',
            'com．',
            '．',
            '\u00ad',
          ],
          emoji: '🎮'.repeat(100000),
          color: `#${'a'.repeat(100000)}`,
        },
      ],
    }),
  );
  await page.click('#settings-btn');
  await visible(page, '#settings-modal');
  await host.control('file_dialog', { paths: [file] });
  await host.control('message_dialog', { accepted: true });
  await page.click('#settings-import-blocklists-btn');
  await until(() => listNamed(host, 'Imported'));
  const imported = listNamed(host, 'Imported');
  assert.deepEqual(imported.websites, ['www.example.com', 'news.example', 'shop.example', 'blåbær.dk', 'two.example', 'three.example']);
  assert.equal(imported.emoji, '🚫', 'an emoji longer than the editor offers is not taken');
  assert.equal(imported.color, undefined, 'nor such a colour');
  assertClean(app);
});

test('websites the browser extension could not receive are not added: the editor, its text file and the exchange import', async (t) => {
  // Long names (labels within DNS's 63 bytes) reach the browsers' 1 MiB limit with a few thousand websites.
  const long = (i) => `${i}-${'a'.repeat(58)}.${'b'.repeat(61)}.${'c'.repeat(61)}.example.com`;
  const many = Array.from({ length: 6000 }, (_, i) => long(i));
  const huge = { ...work, id: 'huge', name: 'Huge', websites: many };
  const running = { id: 'b1', blocklistId: 'huge', startTime: now - 60000, endTime: now + 3600000 };
  const { host, app, page } = await startApp(browser, t, {
    dismissedBefore: true,
    prepare: (h) => prepare(h, { blocklists: [work, huge], activeBlocks: [running] }),
  });
  await visible(page, '#main-content');
  const refusal = /^This list would have ([\d,]+) websites, more than the browser extension can receive at once: a list can hold at most ([\d,]+) websites like these\. Remove some or spread them over more lists\.$/;
  const refusals = () => messages(host).map((m) => m.match(refusal)).filter(Boolean);

  await card(page, 'Work').locator('.card-edit-btn').click();
  await visible(page, '#blocklist-editor-modal');
  const sitesFile = join(host.home, 'many.txt');
  host.writeHomeFile(['many.txt'], many.join('\n'));
  await host.control('file_dialog', { paths: [sitesFile] });
  await page.click('#editor-import-btn');
  await page.click('#editor-import-file');
  await until(() => refusals().length === 1);
  const [, total, most] = refusals()[0];
  assert.equal(total, '6,001');
  const max = Number(most.replace(/,/g, ''));
  assert.ok(max > 4000 && max < 6000, most);
  assert.equal(await page.locator('#editor-website-tags .tag').count(), 1, 'nothing of the file was added');
  await page.click('#editor-cancel-btn');

  // The running list over the limit takes a new name and colour; its websites stay locked.
  await card(page, 'Huge').locator('.card-edit-btn').click();
  await visible(page, '#blocklist-editor-modal');
  await page.fill('#editor-name', 'Renamed');
  await page.click('.color-swatch[title="Fern"]');
  await page.click('#editor-save-btn');
  await until(() => names(host).includes('Renamed'));
  await until(() => closed(page, '#blocklist-editor-modal'));
  assert.equal(listNamed(host, 'Renamed').color, '#BCD9B6');
  assert.equal(listNamed(host, 'Renamed').websites.length, 6000);
  assert.equal(refusals().length, 1);

  // One website more is refused.
  await card(page, 'Renamed').locator('.card-edit-btn').click();
  await visible(page, '#blocklist-editor-modal');
  const site = page.locator('#editor-website-input');
  await site.fill('one-more.example');
  await site.press('Enter');
  await page.click('#editor-save-btn');
  await until(() => refusals().length === 2);
  assert.equal(refusals()[1][1], '6,001');
  assert.ok(Math.abs(Number(refusals()[1][2].replace(/,/g, '')) - max) <= 1, refusals()[1][2]);
  assert.equal(await closed(page, '#blocklist-editor-modal'), false);
  assert.equal(listNamed(host, 'Renamed').websites.length, 6000, 'the list was not saved');
  await page.click('#editor-cancel-btn');

  // The exchange import applies the same check to each list it would add, and adds none.
  const file = join(host.home, 'rules.json');
  host.writeHomeFile(['rules.json'], JSON.stringify({ blocklists: [{ name: 'Small', websites: ['small.example'] }, { name: 'Big', websites: many }] }));
  await page.click('#settings-btn');
  await visible(page, '#settings-modal');
  await host.control('file_dialog', { paths: [file] });
  await page.click('#settings-import-blocklists-btn');
  await until(() => refusals().length === 3);
  assert.equal(refusals()[2][1], '6,000');
  assert.deepEqual(names(host), ['Work', 'Renamed']);
  assert.equal(host.commands.filter((c) => c.cmd === 'plugin:dialog|ask').length, 0, 'no question was asked');
  assertClean(app);
});

test('a start whose lists together could not reach the browser whole says how many sites are left out', async (t) => {
  // 25,000 sites of 21 characters fit one message; twice as many do not.
  const sites = (prefix) => Array.from({ length: 25000 }, (_, i) => `${prefix}${String(i).padStart(5, '0')}-xx.example.com`);
  const first = { ...work, id: 'first', name: 'First', websites: sites('a') };
  const second = { ...work, id: 'second', name: 'Second', emoji: '📚', websites: sites('b') };
  const third = { ...work, id: 'third', name: 'Third', emoji: '🎯', websites: sites('c') };
  const running = { id: 'b1', blocklistId: 'first', startTime: now - 60000, endTime: now + 3600000 };
  const segment = { startHour: 18, startMinute: 0, endHour: 20, endMinute: 0, days: [0, 1, 2, 3, 4, 5, 6] };
  const { host, app, page } = await startApp(browser, t, {
    dismissedBefore: true,
    prepare: (h) =>
      prepare(h, {
        blocklists: [first, second, third],
        activeBlocks: [running],
        settings: {
          preferredStartMode: { third: true },
          pendingScheduleSegments: { third: [segment] },
          pendingScheduleRepeatOptions: { third: { repeatType: 'forever', repeatDate: null } },
        },
      }),
  });
  await visible(page, '#main-content');
  const leftOut = /^The blocklists that block together with this one have ([\d,]+) websites, more than the browser extension can receive at once: ([\d,]+) of them will not be blocked in the browser\. Remove some websites or spread them over blocks at other times\.$/;
  const warnings = () => messages(host).map((m) => m.match(leftOut)).filter(Boolean);

  await page.click('.blocklist-card[data-id="second"]');
  await visible(page, '#start-block-btn');
  await page.click('.duration-quick-btn[data-quick="30"]');
  await page.click('#start-block-btn');
  await visible(page, '#confirm-start-modal');
  await page.click('#confirm-start-btn');
  await until(() => warnings().length === 1);
  const [, total, left] = warnings()[0];
  assert.equal(total, '50,000');
  const count = Number(left.replace(/,/g, ''));
  assert.ok(count > 5000 && count < 7000, left);
  assert.equal(host.readDataFile().activeBlocks.length, 2, 'the block started all the same');

  // A schedule counts as blocking beside what blocks now, before its time comes.
  await page.click('.blocklist-card[data-id="third"]');
  await visible(page, '#start-schedule-btn');
  await page.click('#start-schedule-btn');
  await visible(page, '#confirm-schedule-modal');
  await page.click('#confirm-schedule-btn');
  await until(() => warnings().length === 2);
  assert.equal(warnings()[1][1], '75,000');
  assert.equal(host.readDataFile().schedules.length, 1);
  assertClean(app);
});

// Three roads where the host then cuts its message. 25,000 sites of 21 characters fit one message;
// twice as many do not. Each road says so with the count the host itself reports for the same lists.
const numbered = (prefix, n = 25000) => Array.from({ length: n }, (_, i) => `${prefix}${String(i).padStart(5, '0')}-xx.example.com`);
const leftOutWarning = /^The blocklists that block together with this one have ([\d,]+) websites, more than the browser extension can receive at once: ([\d,]+) of them will not be blocked in the browser\. Remove some websites or spread them over blocks at other times\.$/;
const leftOutWarnings = (host) => messages(host).map((m) => m.match(leftOutWarning)).filter(Boolean);
const figure = (text) => Number(text.replace(/,/g, ''));
// Ends inside the page's pinned time and the host's own clock alike, with as many digits.
const farEnd = Date.now() + 30 * 24 * 3600000;

// What a host with this data file leaves out of its message, by its own report.
async function hostLeftOut(data) {
  const other = new TestHost();
  try {
    other.writeDataFile(data);
    other.start();
    const report = await other.call('get_system_diagnostics');
    assert.ok(report.ok, report.error);
    return report.value.current_blocking.domains_left_out;
  } finally {
    await other.stop();
  }
}

// Two lists of 25,000 sites each; together they do not fit the host's message.
const bigFirst = { ...work, id: 'first', name: 'First', websites: numbered('a') };
const bigSecond = { ...work, id: 'second', name: 'Second', emoji: '📚', websites: numbered('b') };

// The one warning of sites left out, of all 50,000; the number it says the host leaves out.
async function theWarning(host) {
  await until(() => leftOutWarnings(host).length === 1);
  const [, total, left] = leftOutWarnings(host)[0];
  assert.equal(total, '50,000');
  return figure(left);
}

function writeLists(host, { blocklists, activeBlocks = [], schedules = [] }) {
  host.writeDataFile({ blocklists, activeBlocks, schedules, settings: SETTINGS });
}

test('resuming a paused block beside a running one says how many sites the host leaves out', async (t) => {
  const running = { id: 'b1', blocklistId: 'first', startTime: now - 60000, endTime: farEnd };
  const paused = { id: 'b2', blocklistId: 'second', startTime: now - 60000, endTime: farEnd, isPaused: true, pauseEndTime: now + 600000 };
  const { host, app, page } = await startApp(browser, t, {
    dismissedBefore: true,
    prepare: (h) => writeLists(h, { blocklists: [bigFirst, bigSecond], activeBlocks: [running, paused] }),
  });
  await visible(page, '#main-content');
  await page.click('.blocklist-card[data-id="second"]');
  await until(async () => (await page.textContent('.pause-btn-label')) === 'Resume');
  await page.click('#pause-block-btn');
  await visible(page, '#confirm-start-modal');
  await page.click('#confirm-start-btn');
  const left = await theWarning(host);
  const saved = host.readDataFile();
  assert.equal('isPaused' in saved.activeBlocks[1], false);
  const hosts = await hostLeftOut(saved);
  assert.ok(hosts > 5000 && hosts < 7000, String(hosts));
  assert.equal(left, hosts);
  assertClean(app);
});

test('saving sites into a running list beside another running one says how many the host leaves out', async (t) => {
  const small = { ...bigSecond, websites: ['news.example'] };
  const blocks = ['first', 'second'].map((id, i) => ({ id: `b${i}`, blocklistId: id, startTime: now - 60000, endTime: farEnd }));
  const { host, app, page } = await startApp(browser, t, {
    dismissedBefore: true,
    prepare: (h) => writeLists(h, { blocklists: [bigFirst, small], activeBlocks: blocks }),
  });
  await visible(page, '#main-content');
  await card(page, 'Second').locator('.card-edit-btn').click();
  await visible(page, '#blocklist-editor-modal');
  const sitesFile = join(host.home, 'more.txt');
  host.writeHomeFile(['more.txt'], numbered('b', 24999).join('\n'));
  await host.control('file_dialog', { paths: [sitesFile] });
  await page.click('#editor-import-btn');
  await page.click('#editor-import-file');
  await until(async () => (await page.locator('#editor-website-tags .tag').count()) > 1);
  await page.click('#editor-save-btn');
  await until(() => listNamed(host, 'Second').websites.length === 25000);
  const left = await theWarning(host);
  assert.equal(left, await hostLeftOut(host.readDataFile()));

  // A save that adds no site says nothing again.
  await card(page, 'Second').locator('.card-edit-btn').click();
  await visible(page, '#blocklist-editor-modal');
  await page.fill('#editor-name', 'Renamed');
  await page.click('#editor-save-btn');
  await until(() => names(host).includes('Renamed'));
  assert.equal(leftOutWarnings(host).length, 1);
  assertClean(app);
});

test('a start beside a schedule that opens within the block says what the host will leave out then', async (t) => {
  // 10:00 in Copenhagen; the schedule opens at 10:15, within the 30 minutes of the block.
  const everyDay = [0, 1, 2, 3, 4, 5, 6];
  const schedule = {
    id: 's1',
    blocklistId: 'second',
    segments: [{ startHour: 10, startMinute: 15, endHour: 12, endMinute: 0, days: everyDay }],
    repeatType: 'forever',
    repeatDate: null,
    createdAt: now - 60000,
  };
  const { host, app, page } = await startApp(browser, t, {
    dismissedBefore: true,
    prepare: (h) => writeLists(h, { blocklists: [bigFirst, bigSecond], schedules: [schedule] }),
  });
  await visible(page, '#main-content');
  await page.click('.blocklist-card[data-id="first"]');
  await visible(page, '#start-block-btn');
  await page.click('.duration-quick-btn[data-quick="30"]');
  await page.click('#start-block-btn');
  await visible(page, '#confirm-start-modal');
  await page.click('#confirm-start-btn');
  const left = await theWarning(host);
  // The host's own count once both block: the block and the open window, now on its clock.
  const saved = host.readDataFile();
  assert.equal(saved.activeBlocks.length, 1);
  const at = Date.now();
  saved.activeBlocks = saved.activeBlocks.map((b) => ({ ...b, startTime: at - 60000, endTime: at + 1800000 }));
  saved.schedules = saved.schedules.map((s) => ({ ...s, segments: [{ startHour: 0, startMinute: 0, endHour: 0, endMinute: 0, days: everyDay }] }));
  assert.equal(left, await hostLeftOut(saved));
  assertClean(app);
});

test('a website in any script is typed and kept in Unicode; a full-width protected one is refused', async (t) => {
  const { host, app, page } = await startApp(browser, t, { dismissedBefore: true, prepare: (h) => prepare(h) });
  await visible(page, '#main-content');
  await page.click('#add-blocklist-btn');
  await visible(page, '#blocklist-editor-modal');
  await page.fill('#editor-name', 'Dansk');
  const site = page.locator('#editor-website-input');
  await site.fill('Blåbær.DK');
  await site.press('Enter');
  assert.equal(await site.inputValue(), '');
  assert.equal(await isHidden(page, '#editor-invalid-domain'), true);
  await site.fill('ｒａｒａｚｉｖｉｄ.com');
  await site.press('Enter');
  assert.equal(await site.getAttribute('placeholder'), "⚠️ Can't block this domain!");
  assert.deepEqual(await page.locator('#editor-website-tags .tag-text').allTextContents(), ['blåbær.dk']);
  await page.click('#editor-save-btn');
  await until(() => listNamed(host, 'Dansk'));
  assert.deepEqual(listNamed(host, 'Dansk').websites, ['blåbær.dk']);
  assertClean(app);
});
