// What a screen reader is told beside what is shown: the editor's and the challenges' messages in
// live regions, the challenges' progress, names that say what a control acts on, and pressed states.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from './support/browser.mjs';
import { startApp, assertClean, visible, settled, until, text, userData, PINNED_TIME } from './support/roads.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const MIN = 60000;
const START = PINNED_TIME.getTime();

// The one shown element of `role` with exactly this accessible name (Playwright's own name
// computation, which follows the accessible-name rules).
async function named(page, role, name) {
  const found = page.getByRole(role, { name, exact: true });
  assert.equal(await found.count(), 1, `one ${role} named "${name}"`);
  return found;
}

// What the live region that holds `selector` says: its rendered text, hidden parts left out.
const liveText = (page, selector) =>
  page.$eval(selector, (el) => {
    const region = el.closest('[role="status"], [aria-live]');
    return region ? region.innerText.trim() : null;
  });

// "Work" is free; "Busy" runs a block with a 12-character challenge.
const twoLists = () => {
  const data = userData();
  data.blocklists.push({ ...data.blocklists[0], id: 'r', name: 'Busy', emoji: '🔥', overrideDifficulty: { type: 'gibberish', count: 12 } });
  data.activeBlocks.push({ id: 'b1', blocklistId: 'r', startTime: START - MIN, endTime: START + 60 * MIN });
  return data;
};

async function openMain(t, locale = 'en-US') {
  const opened = await startApp(browser, t, { locale, dismissedBefore: true, prepare: (h) => h.writeDataFile(twoLists()) });
  await visible(opened.page, '#main-content');
  await visible(opened.page, '.blocklist-card[data-id="r"]');
  await settled(opened.host);
  return opened;
}

test('the editor announces a refused website or app and the invalid-domain hint', async (t) => {
  const { app, page } = await openMain(t);
  await page.click('#add-blocklist-btn');
  await visible(page, '#blocklist-editor-modal');
  assert.equal(await liveText(page, '#editor-invalid-domain'), '', 'the region is there, silent, before a message');

  await page.fill('#editor-website-input', 'localhost.localdomain');
  await page.press('#editor-website-input', 'Enter');
  assert.equal(await liveText(page, '#editor-website-refusal'), "⚠️ Can't block this domain!");
  assert.equal(await page.getAttribute('#editor-website-input', 'placeholder'), "⚠️ Can't block this domain!");
  await page.fill('#editor-app-input', 'Zorv Block');
  await page.press('#editor-app-input', 'Enter');
  assert.equal(await liveText(page, '#editor-app-refusal'), "⚠️ Can't block Zorv Block itself!");
  // The refusals go with their placeholders.
  await until(async () => (await liveText(page, '#editor-website-refusal')) === '' && (await liveText(page, '#editor-app-refusal')) === '');
  assert.equal(await page.getAttribute('#editor-app-input', 'placeholder'), 'e.g., Safari');

  await page.fill('#editor-website-input', 'not-a-domain');
  await page.press('#editor-website-input', 'Enter');
  await visible(page, '#editor-invalid-domain');
  assert.equal(await liveText(page, '#editor-invalid-domain'), 'Please enter a valid domain (e.g. youtube.com)');
  assertClean(app);
});

// Each challenge dialog: how to open it, its field, bar, text and live region.
const CHALLENGES = [
  {
    name: 'stop',
    open: async (page) => {
      await page.click('.blocklist-card[data-id="r"] .card-name');
      await visible(page, '#pause-block-btn');
      await page.click('#start-block-btn');
    },
    dialog: '#override-modal',
    text: '#challenge-text',
    input: '#challenge-input',
    status: '#challenge-status',
    instruction: 'To stop this block early, type the following:',
  },
  {
    name: 'pause',
    open: async (page) => {
      await page.click('.blocklist-card[data-id="r"] .card-name');
      await visible(page, '#pause-block-btn');
      await page.click('#pause-block-btn');
    },
    dialog: '#pause-modal',
    text: '#pause-challenge-text',
    input: '#pause-challenge-input',
    status: '#pause-challenge-status',
    instruction: 'To pause this block, type the following:',
  },
  {
    name: 'stop all',
    open: async (page) => {
      await page.click('#settings-btn');
      await visible(page, '#settings-modal');
      await page.click('#override-all-btn');
    },
    dialog: '#override-all-modal',
    text: '#override-all-challenge-text',
    input: '#override-all-challenge-input',
    status: '#override-all-challenge-status',
    instruction: 'To do this, type the following:',
  },
];

test('a typing challenge reports its progress, and each mistake once', async (t) => {
  for (const c of CHALLENGES) {
    await t.test(c.name, async (t) => {
      const { app, page } = await openMain(t);
      await c.open(page);
      await visible(page, c.dialog);
      const dialog = page.locator(c.dialog);
      const field = dialog.getByRole('textbox', { name: c.instruction, exact: true });
      assert.equal(await field.count(), 1, 'the field is named by the instruction');
      const bar = dialog.getByRole('progressbar', { name: 'Typing progress', exact: true });
      assert.equal(await bar.getAttribute('aria-valuenow'), '0');
      const challenge = await text(page, c.text);
      assert.equal(challenge.length, 12);

      // Every text the region takes, in order.
      await page.$eval(c.status, (el) => {
        window.__told = [];
        new MutationObserver(() => window.__told.push(el.textContent)).observe(el, { childList: true, characterData: true, subtree: true });
      });
      const told = () => page.evaluate(() => window.__told.filter((m) => m !== ''));

      await field.focus();
      await page.keyboard.type(challenge.slice(0, 3));
      assert.equal(await bar.getAttribute('aria-valuenow'), '25');
      // Gibberish has letters and digits only.
      await page.keyboard.type('#xy');
      await until(async () => (await told()).length > 0);
      assert.deepEqual(await told(), ['Typing mistake at character 4'], 'told once, not at the keys after it');
      assert.equal(await liveText(page, c.status), 'Typing mistake at character 4');

      for (let i = 0; i < 3; i += 1) await page.keyboard.press('Backspace');
      assert.equal(await text(page, c.status), '', 'a mended mistake is no longer told');
      await page.keyboard.press('Enter');
      assert.equal(await text(page, c.status), 'Not finished yet: 3 of 12 characters typed');
      assert.equal((await told()).length, 2);

      await page.keyboard.type(challenge.slice(3, 6));
      assert.equal(await bar.getAttribute('aria-valuenow'), '50');
      assert.equal(await text(page, c.status), '');
      assertClean(app);
    });
  }
});

test('names say what they act on, in English and Danish', async (t) => {
  for (const [locale, names] of [
    [
      'en-US',
      {
        edit: 'Edit Work',
        options: 'Blocklist options for Work',
        chip: 'Block actions for Busy',
        premade: 'Pre-made lists, Import websites',
        browse: 'Select Apps, Browse Applications',
        hour: /^hour \d\d$/,
        minute: /^minute \d\d$/,
        headings: ['PAUSE FOR', 'RESTARTS AT'],
      },
    ],
    [
      'da-DK',
      {
        edit: 'Redigér Work',
        options: 'Indstillinger for blokeringslisten Work',
        chip: 'Handlinger for blokeringen Busy',
        premade: 'Færdige lister, Importér hjemmesider',
        browse: 'Vælg apps, Gennemse programmer',
        hour: /^time \d\d$/,
        minute: /^minut \d\d$/,
        headings: ['PAUSE I', 'STARTER IGEN KL.'],
      },
    ],
  ]) {
    await t.test(locale, async (t) => {
      const { app, page } = await openMain(t, locale);
      await named(page, 'button', names.edit);
      await named(page, 'button', names.options);
      // The tooltips keep the short texts.
      assert.equal(await page.getAttribute('.blocklist-card[data-id="w"] .card-edit-btn', 'title'), locale === 'en-US' ? 'Edit' : 'Redigér');
      await named(page, 'button', names.chip);

      await (await named(page, 'button', names.edit)).click();
      await visible(page, '#blocklist-editor-modal');
      await named(page, 'button', names.premade);
      await named(page, 'button', names.browse);
      await page.click('#editor-cancel-btn');

      await page.click('.blocklist-card[data-id="r"] .card-name');
      await visible(page, '#pause-block-btn');
      await page.click('#pause-block-btn');
      await visible(page, '#pause-modal');
      const pause = page.locator('#pause-modal');
      for (const heading of names.headings) assert.equal(await pause.getByRole('heading', { name: heading, exact: true }).count(), 1, heading);
      const hour = await page.getAttribute('#pause-restart-hour-btn', 'aria-label');
      const minute = await page.getAttribute('#pause-restart-minute-btn', 'aria-label');
      assert.match(hour, names.hour);
      assert.match(minute, names.minute);
      // The name holds the number that is shown.
      assert.ok(hour.endsWith(await text(page, '#pause-restart-hour-btn')));
      assert.ok(minute.endsWith(await text(page, '#pause-restart-minute-btn')));
      assertClean(app);
    });
  }
});

test('the duration and day buttons say whether they are pressed; the enforcement switch is a check box', async (t) => {
  const { app, page } = await openMain(t);
  await page.click('.blocklist-card[data-id="w"] .card-name');
  await visible(page, '#start-block-btn');
  const pressed = () =>
    page.$$eval('.duration-quick-btn', (buttons) => buttons.map((b) => `${b.textContent}:${b.getAttribute('aria-pressed')}`));
  await page.click('.duration-quick-btn[data-quick="30"]');
  assert.deepEqual(await pressed(), ['Always:false', '60 mins:false', '45 mins:false', '30 mins:true', '15 mins:false']);
  await page.click('.duration-quick-btn[data-quick="always"]');
  assert.deepEqual(await pressed(), ['Always:true', '60 mins:false', '45 mins:false', '30 mins:false', '15 mins:false']);

  await page.click('#mode-schedule-tab');
  await visible(page, '#schedule-panel');
  const days = () => page.$$eval('.day-toggle', (buttons) => buttons.map((b) => b.getAttribute('aria-pressed') === String(b.classList.contains('active'))));
  const firstDay = page.locator('.day-toggle').first();
  const before = await firstDay.getAttribute('aria-pressed');
  assert.ok((await days()).every(Boolean), 'each day button says what it shows');
  await firstDay.click();
  assert.equal(await firstDay.getAttribute('aria-pressed'), before === 'true' ? 'false' : 'true');
  assert.ok((await days()).every(Boolean));
  await page.click('#mode-now-tab');

  await page.click('#settings-btn');
  await visible(page, '#settings-modal');
  await named(page, 'checkbox', 'Auto-close browser if protection stops');
  assert.equal(await page.getByRole('switch').count(), 0);
  assertClean(app);
});

// WebKitGTK tells no name change, so a renamed control gets a new accessible object; here: the
// name is the new one, reads as the tooltip (no second reading as a description), and a control
// that had the focus keeps it.
test('a control whose name changes says the new name and keeps the focus', async (t) => {
  const { app, page } = await openMain(t);
  await page.click('.blocklist-card[data-id="w"] .card-name');
  const start = await named(page, 'button', 'Start Block: 💼 Work');
  assert.equal(await start.getAttribute('title'), 'Start Block: 💼 Work');
  await start.focus();
  await page.click('.blocklist-card[data-id="r"] .card-name');
  await named(page, 'button', 'Stop Block: 🔥 Busy');
  assert.equal(await page.getAttribute('#start-block-btn', 'title'), 'Stop Block: 🔥 Busy');

  await page.click('#pause-block-btn');
  await visible(page, '#pause-modal');
  const minute = page.locator('#pause-restart-minute-btn');
  const before = await minute.getAttribute('aria-label');
  await minute.focus();
  await page.evaluate(() => {
    const field = document.getElementById('pause-minutes');
    field.value = String((Number(field.value) + 7) % 60);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await until(async () => (await minute.getAttribute('aria-label')) !== before);
  await named(page, 'button', await minute.getAttribute('aria-label'));
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'pause-restart-minute-btn');
  assertClean(app);
});

// A menu button is a plain button whose expanded state follows its menu (WebKitGTK makes a button
// with aria-haspopup a combo box and drops the state); the names are in the page's language.
test('menu buttons say whether they are open; names follow the language', async (t) => {
  for (const [locale, main, editor] of [
    ['en-US', ['Zoom in', 'Zoom out', 'Minimize', 'Maximize', 'Close', 'Add blocklist', 'Duration in minutes'], ['website', 'app', 'Choose emoji', 'Custom color', 'Advanced options', 'Sky', 'Remove news.example']],
    ['da-DK', ['Zoom ind', 'Zoom ud', 'Minimér', 'Maksimér', 'Luk', 'Tilføj blokeringsliste', 'Varighed i minutter'], ['hjemmeside', 'app', 'Vælg emoji', 'Brugerdefineret farve', 'Avancerede indstillinger', 'Himmel', 'Fjern news.example']],
  ]) {
    await t.test(locale, async (t) => {
      const { app, page } = await openMain(t, locale);
      await page.click('.blocklist-card[data-id="w"] .card-name');
      await visible(page, '#duration-minutes');
      const [zoomIn, zoomOut, minimize, maximize, close, add, duration] = main;
      // Some are shown only on a Mac or at some zooms: their names are read from the markup.
      for (const name of [zoomIn, zoomOut, minimize, maximize, close, add]) assert.ok((await page.locator(`button[aria-label="${name}"]`).count()) >= 1, name);
      await named(page, 'spinbutton', duration);

      const expanded = (selector) => page.getAttribute(selector, 'aria-expanded');
      await page.click('#mode-schedule-tab');
      await visible(page, '#schedule-panel');
      assert.equal(await page.getAttribute('#repeat-dropdown-btn', 'aria-haspopup'), null);
      assert.equal(await expanded('#repeat-dropdown-btn'), 'false');
      await page.click('#repeat-dropdown-btn');
      await visible(page, '#repeat-menu');
      assert.equal(await expanded('#repeat-dropdown-btn'), 'true');
      await page.keyboard.press('Escape');
      assert.equal(await expanded('#repeat-dropdown-btn'), 'false');
      await page.click('#mode-now-tab');

      // A new list's editor, whose own-emoji swatch shows "+".
      await page.click('#add-blocklist-btn');
      await visible(page, '#blocklist-editor-modal');
      assert.equal(await text(page, '#editor-emoji-custom'), '+');
      const [website, appName, emoji, color, advanced, sky, removeTag] = editor;
      await named(page, 'textbox', website);
      await named(page, 'radio', sky);
      await page.fill('#editor-website-input', 'news.example');
      await page.press('#editor-website-input', 'Enter');
      await named(page, 'button', removeTag);
      await named(page, 'textbox', appName);
      await named(page, 'radio', emoji);
      assert.equal(await page.getAttribute('#editor-color-custom', 'aria-label'), color);
      const more = await named(page, 'button', advanced);
      assert.equal(await more.getAttribute('aria-expanded'), 'false');
      await more.click();
      await visible(page, '#editor-advanced-panel');
      assert.equal(await more.getAttribute('aria-expanded'), 'true');
      assert.equal(await page.getAttribute('#editor-import-btn', 'aria-haspopup'), null);
      await page.click('#editor-import-btn');
      await visible(page, '#editor-import-menu');
      assert.equal(await expanded('#editor-import-btn'), 'true');
      assertClean(app);
    });
  }
});
