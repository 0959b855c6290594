// The page for a keyboard user: the roads from the first start to a stopped block without a mouse,
// the dialogs' and screens' focus (in, kept inside, back to the opener or on to what comes next)
// and the keys of the cards, tabs, popup lists, the editor's groups and the undo toast.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from './support/browser.mjs';
import { startApp, assertClean, visible, until, settled, closed, text, userData, pauseClock } from './support/roads.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const MIN = 60000;

// What has the focus, as a selector-like name for messages.
const focusName = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return 'body';
    return el.id ? `#${el.id}` : `${el.tagName.toLowerCase()}.${[...el.classList].join('.')}`;
  });
// A list's card, by the list's id, as the radio it is.
const radio = (id) => `.blocklist-card[data-id="${id}"] [role="radio"]`;
const focusIn = (page, selector) => page.$eval(selector, (el) => el.contains(document.activeElement));
const focusIs = (page, selector) => page.$eval(selector, (el) => el === document.activeElement);

// Presses Tab until the focus is on `selector`; fails after `limit` presses.
async function tabTo(page, selector, { limit = 80, shift = false } = {}) {
  for (let i = 0; i < limit; i += 1) {
    if (await page.$eval(selector, (el) => el === document.activeElement).catch(() => false)) return;
    await page.keyboard.press(shift ? 'Shift+Tab' : 'Tab');
  }
  assert.fail(`Tab never reached ${selector}; the focus is on ${await focusName(page)}`);
}

// Tab and Shift+Tab, each once more than the dialog has stops, never leave it.
async function assertTabStaysIn(page, dialog) {
  const stops = await page.$eval(dialog, (el) =>
    [...el.querySelectorAll('a[href], button, input, select, textarea, summary, [tabindex]')].filter(
      (c) => c.tabIndex >= 0 && !c.disabled && c.getClientRects().length > 0,
    ).length,
  );
  assert.ok(stops > 0, `${dialog} has no stops`);
  for (const key of ['Tab', 'Shift+Tab']) {
    for (let i = 0; i <= stops; i += 1) {
      await page.keyboard.press(key);
      assert.equal(await focusIn(page, dialog), true, `${key} ${i + 1}: the focus left ${dialog} for ${await focusName(page)}`);
    }
  }
}

test('a new user goes from the first start to a stopped block with the keyboard alone', async (t) => {
  const { host, app, page } = await startApp(browser, t, {
    beforeLoad: (context) =>
      context.addInitScript(() => {
        window.__mouseEvents = 0;
        for (const type of ['mousedown', 'mouseup', 'pointerdown', 'pointerup', 'mousemove', 'wheel'])
          window.addEventListener(type, () => (window.__mouseEvents += 1), true);
      }),
  });

  await visible(page, '#welcome-onboarding');
  await settled(host);
  await tabTo(page, '#welcome-get-started');
  await page.keyboard.press('Enter');
  await visible(page, '#eula-onboarding');
  await tabTo(page, '#eula-agree-checkbox');
  await page.keyboard.press('Space');
  assert.equal(await page.isChecked('#eula-agree-checkbox'), true);
  await tabTo(page, '#eula-continue-btn');
  await page.keyboard.press('Enter');
  await visible(page, '#migration-phase-post');
  await settled(host);
  await tabTo(page, '#migration-done-btn');
  await page.keyboard.press('Enter');
  await visible(page, '#main-content');
  await until(() => host.readDataFile()?.settings?.macAutomationIntroShown === true);
  await settled(host);

  // The cards are one stop; Enter chooses the list (it may be chosen already) and Tab then reaches
  // the start button.
  const radio = '.blocklist-card [role="radio"]';
  await tabTo(page, radio);
  await page.keyboard.press('Enter');
  await until(async () => (await page.getAttribute(radio, 'aria-checked')) === 'true');
  assert.equal(await focusIs(page, radio), true, 'the chosen card keeps the focus through its redraw');
  await visible(page, '#start-block-btn');
  await tabTo(page, '#start-block-btn');
  await page.keyboard.press('Enter');

  await visible(page, '#confirm-start-modal');
  assert.equal(await focusName(page), '#confirm-start-btn');
  await assertTabStaysIn(page, '#confirm-start-modal');
  await tabTo(page, '#confirm-start-btn');
  await page.keyboard.press('Enter');
  await until(() => host.readDataFile().activeBlocks.length === 1);
  await until(() => closed(page, '#confirm-start-modal'));
  // The button is busy starting the block, then takes the focus back.
  await until(async () => (await focusName(page)) === '#start-block-btn');
  const [block] = host.readDataFile().activeBlocks;
  assert.equal(block.endTime - block.startTime, 60 * MIN);

  // The same button now stops the block through its typing challenge.
  await until(async () => (await text(page, '.start-btn-label')) === 'Stop Block:');
  await page.keyboard.press('Enter');
  await visible(page, '#override-modal');
  assert.equal(await focusName(page), '#challenge-input');
  await assertTabStaysIn(page, '#override-modal');
  await tabTo(page, '#challenge-input');
  await page.keyboard.type(await text(page, '#challenge-text'));
  await page.keyboard.press('Enter');
  await until(() => host.readDataFile().activeBlocks.length === 0);
  await until(() => closed(page, '#override-modal'));
  await until(async () => (await text(page, '.start-btn-label')) === 'Start Block:');
  assert.equal(await focusName(page), '#start-block-btn');

  assert.equal(await page.evaluate(() => window.__mouseEvents), 0, 'no mouse event on the whole road');
  assertClean(app);
});

// A user past onboarding with one list, "Work", chosen.
async function openMain(t, data = userData()) {
  const opened = await startApp(browser, t, { dismissedBefore: true, prepare: (h) => h.writeDataFile(data) });
  await visible(opened.page, '#start-block-btn');
  await settled(opened.host);
  return opened;
}

test('each dialog takes the focus, keeps Tab inside and gives the focus back to its opener', async (t) => {
  const { host, app, page } = await openMain(t);
  for (const { opener, dialog, first, before } of [
    { opener: '#add-blocklist-btn', dialog: '#blocklist-editor-modal', first: '#editor-name' },
    { opener: '#start-block-btn', dialog: '#confirm-start-modal', first: '#confirm-start-btn' },
    { opener: '#settings-btn', dialog: '#settings-modal', first: '#settings-title' },
    {
      opener: '#start-schedule-btn',
      dialog: '#confirm-schedule-modal',
      first: '#confirm-schedule-btn',
      before: () => page.click('#mode-schedule-tab'),
    },
  ]) {
    await before?.();
    await page.click(opener);
    await visible(page, dialog);
    assert.equal(await focusName(page), first, `${dialog} opens with the focus on its first field, its primary button or its heading`);
    await assertTabStaysIn(page, dialog);
    await page.keyboard.press('Escape');
    await until(() => closed(page, dialog));
    await settled(host);
    assert.equal(await focusName(page), opener, `${dialog} gives the focus back`);
  }
  assertClean(app);
});

// Shift+Tab as WebKitGTK reports it: Chromium's own press moves no focus for a made-up event, so
// only the page's handling of it can.
const webkitShiftTab = (page) =>
  page.evaluate(() => {
    const init = { key: 'Unidentified', code: 'Tab', keyCode: 9, shiftKey: true, bubbles: true, cancelable: true, composed: true };
    const event = new KeyboardEvent('keydown', init);
    (document.activeElement ?? document.body).dispatchEvent(event);
    return event.defaultPrevented;
  });

const stopsOf = (page, dialog) =>
  page.$eval(dialog, (el) =>
    [...el.querySelectorAll('a[href], button, input, select, textarea, summary, [tabindex]')]
      .filter((c) => c.tabIndex >= 0 && !c.disabled && c.getClientRects().length > 0)
      .map((c) => c.id || c.className),
  );

test('Shift+Tab from the first control of the pause, stop and settings dialogs goes round to their last', async (t) => {
  const now = Date.parse('2026-03-02T09:00:00Z');
  const data = userData({}, { activeBlocks: [{ id: 'b1', blocklistId: 'w', startTime: now - 10 * MIN, endTime: now + 300 * MIN }] });
  const { host, app, page } = await openMain(t, data);
  const focusedStop = () => page.evaluate(() => document.activeElement.id || document.activeElement.className);
  for (const { opener, dialog } of [
    { opener: '#pause-block-btn', dialog: '#pause-modal' },
    { opener: '#start-block-btn', dialog: '#override-modal' },
    { opener: '#settings-btn', dialog: '#settings-modal' },
  ]) {
    await page.focus(opener);
    await page.keyboard.press('Enter');
    await visible(page, dialog);
    const stops = await stopsOf(page, dialog);
    for (const press of ['WebKitGTK', 'Chromium']) {
      await page.focus(`${dialog} [id="${stops[0]}"]`);
      if (press === 'WebKitGTK') assert.equal(await webkitShiftTab(page), true, `${dialog}: the press was not taken`);
      else await page.keyboard.press('Shift+Tab');
      assert.equal(await focusedStop(), stops.at(-1), `${press} Shift+Tab in ${dialog} left the focus on ${await focusName(page)}`);
    }
    await page.keyboard.press('Escape');
    await until(() => closed(page, dialog));
    await settled(host);
  }
  assertClean(app);
});

test('with no dialog open, Tab goes round the page: from its last control to its first and back', async (t) => {
  const { app, page } = await openMain(t);
  // The page's stops, as stopsOf finds a dialog's: the focus's index among them, or one focused.
  const stops = (focus) =>
    page.evaluate((focus) => {
      const all = [...document.querySelectorAll('a[href], button, input, select, textarea, summary, [tabindex]')].filter(
        (c) => c.tabIndex >= 0 && !c.disabled && c.getClientRects().length > 0,
      );
      if (focus !== undefined) all.at(focus).focus();
      return { count: all.length, at: all.indexOf(document.activeElement) };
    }, focus);
  const { count } = await stops();
  assert.ok(count > 2, String(count));
  await stops(-1);
  await page.keyboard.press('Tab');
  assert.equal((await stops()).at, 0, `Tab from the last control went to ${await focusName(page)}`);
  for (const press of ['WebKitGTK', 'Chromium']) {
    await stops(0);
    if (press === 'WebKitGTK') assert.equal(await webkitShiftTab(page), true, 'the press was not taken');
    else await page.keyboard.press('Shift+Tab');
    assert.equal((await stops()).at, count - 1, `${press} Shift+Tab from the first control went to ${await focusName(page)}`);
  }
  // Between the ends Tab is the browser's.
  await stops(1);
  assert.equal(await webkitShiftTab(page), false);
  assertClean(app);
});

test('the emoji picker takes the focus when it opens and gives it back to "+"', async (t) => {
  const { host, app, page } = await openMain(t);
  const custom = '#editor-emoji-custom';
  const popover = '#emoji-picker-popover';
  const inPicker = () => page.$eval(popover, (el) => el.contains(document.activeElement));
  const pickerFocus = () => page.$eval('emoji-picker', (el) => el.shadowRoot.activeElement?.id ?? null);
  await page.click('#add-blocklist-btn');
  await visible(page, '#blocklist-editor-modal');
  await page.focus(custom);
  await page.keyboard.press('Enter');
  await visible(page, popover);
  await until(async () => (await pickerFocus()) === 'search');

  // It lies over the fields: Tab and Shift+Tab go round it, as WebKitGTK reports them too.
  for (const key of ['Tab', 'Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab']) {
    await page.keyboard.press(key);
    assert.equal(await inPicker(), true, `${key} left the picker for ${await focusName(page)}`);
  }
  await page.$eval('emoji-picker', (el) => el.shadowRoot.getElementById('search').focus());
  assert.equal(await webkitShiftTab(page), true);
  assert.equal(await inPicker(), true);

  await page.keyboard.press('Escape');
  assert.equal(await closed(page, popover), true);
  assert.equal(await closed(page, '#blocklist-editor-modal'), false, 'Escape closed the picker only');
  assert.equal(await focusName(page), custom);
  // "+" chose nothing: Tab comes back into the row at the chosen emoji.
  const chosen = await page.$eval('#editor-emoji-swatches [aria-checked="true"]', (el) => el.textContent);
  await page.keyboard.press('Tab');
  await page.keyboard.press('Shift+Tab');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), chosen);
  await page.focus(custom);

  // A choice by the keyboard closes it too; "+" holds the emoji, chosen, and the focus.
  await page.keyboard.press('Enter');
  await until(async () => (await pickerFocus()) === 'search');
  await page.keyboard.type('dog');
  await until(() => page.$eval('emoji-picker', (el) => el.shadowRoot.querySelectorAll('#search-results [role="option"]').length > 0));
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  await until(() => closed(page, popover));
  assert.equal(await focusName(page), custom);
  assert.notEqual(await text(page, custom), '+');
  assert.equal(await page.getAttribute(custom, 'aria-checked'), 'true');
  await settled(host);
  assertClean(app);
});

test("Enter in the editor's name saves; the focus goes to the card of the list, redrawn since", async (t) => {
  const { host, app, page } = await openMain(t);
  await page.click('.blocklist-card[data-id="w"] .card-edit-btn');
  await visible(page, '#blocklist-editor-modal');
  assert.equal(await focusName(page), '#editor-name');
  await page.keyboard.press('End');
  await page.keyboard.type(' hours');
  await page.keyboard.press('Enter');
  await until(() => host.readDataFile().blocklists[0].name === 'Work hours');
  await until(() => closed(page, '#blocklist-editor-modal'));
  assert.equal(await focusIs(page, '.blocklist-card[data-id="w"] [role="radio"]'), true, `focus on ${await focusName(page)}`);
  assertClean(app);
});

test('the cards, the tabs and the popup lists answer the arrow keys; Escape closes only the innermost', async (t) => {
  const now = Date.parse('2026-03-02T09:00:00Z');
  const data = userData({}, {
    blocklists: [
      { id: 'w', name: 'Work', mode: 'blocklist', websites: ['news.example'], apps: [], color: '#B8D1DE', emoji: '💼' },
      { id: 'p', name: 'Play', mode: 'blocklist', websites: ['video.example'], apps: [], color: '#B8D1DE', emoji: '🎲' },
    ],
    activeBlocks: [{ id: 'b1', blocklistId: 'p', startTime: now - 10 * MIN, endTime: now + 300 * MIN }],
  });
  const { host, app, page } = await openMain(t, data);

  // Cards: one Tab stop, the chosen one; an arrow moves the focus and chooses, as in a radio group.
  assert.equal(await page.getAttribute('#blocklist-cards', 'role'), 'radiogroup');
  assert.deepEqual(await page.$$eval('.blocklist-card [role="radio"]', (r) => r.map((el) => [el.tabIndex, el.getAttribute('aria-checked')])), [
    [0, 'true'],
    [-1, 'false'],
  ]);
  await page.focus(radio('w'));
  await page.keyboard.press('ArrowDown');
  await until(async () => (await page.getAttribute(radio('p'), 'aria-checked')) === 'true');
  assert.equal(await page.getAttribute(radio('w'), 'aria-checked'), 'false');
  assert.equal(await focusIs(page, radio('p')), true, 'the chosen card keeps the focus through its redraw');
  await settled(host);

  // The chip menu of the running block: the arrows move, Escape closes it and only it.
  await page.click('.now-blocking-menu-btn');
  await page.waitForSelector('.now-blocking-menu');
  assert.equal(await page.$eval('.now-blocking-menu', (m) => m.contains(document.activeElement)), true);
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.$eval('.now-blocking-menu', (m) => [...m.children].indexOf(document.activeElement)), 1);
  await page.keyboard.press('Escape');
  assert.equal(await page.$$eval('.now-blocking-menu', (m) => m.length), 0);
  assert.equal(await focusIs(page, '.now-blocking-menu-btn'), true);
  assert.equal(await page.getAttribute(radio('p'), 'aria-checked'), 'true', 'Escape closed the menu only');

  // The pause dialog's restart-time picker: Escape closes the list, a second Escape the dialog.
  await page.click('#pause-block-btn');
  await visible(page, '#pause-modal');
  await page.click('#pause-restart-hour-btn');
  await visible(page, '#pause-restart-hour-options');
  assert.equal(await focusIs(page, '#pause-restart-hour-options .selected'), true);
  await page.keyboard.press('ArrowDown');
  const picked = await page.evaluate(() => document.activeElement.textContent);
  await page.keyboard.press('Escape');
  assert.equal(await closed(page, '#pause-restart-hour-options'), true);
  assert.equal(await closed(page, '#pause-modal'), false, 'the dialog stays open');
  assert.equal(await focusName(page), '#pause-restart-hour-btn');
  await page.keyboard.press('Enter');
  await visible(page, '#pause-restart-hour-options');
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), picked);
  await page.keyboard.press('Enter');
  assert.equal(await closed(page, '#pause-restart-hour-options'), true);
  assert.equal(await text(page, '#pause-restart-hour-btn'), picked);
  assert.equal(await focusName(page), '#pause-restart-hour-btn');
  await page.keyboard.press('Escape');
  await until(() => closed(page, '#pause-modal'));
  assert.equal(await focusName(page), '#pause-block-btn');

  // Tabs: one stop, the arrows switch; the repeat menu: the arrows move, Enter picks.
  await page.click(radio('w'));
  await page.focus('#mode-now-tab');
  await page.keyboard.press('ArrowRight');
  assert.equal(await focusName(page), '#mode-schedule-tab');
  assert.equal(await page.getAttribute('#mode-schedule-tab', 'aria-selected'), 'true');
  await visible(page, '#schedule-panel');
  assert.deepEqual(await page.$$eval('[role="tab"]', (tabs) => tabs.map((tab) => tab.tabIndex)), [-1, 0]);
  await page.keyboard.press('ArrowLeft');
  assert.equal(await focusName(page), '#mode-now-tab');
  await visible(page, '#now-panel');
  await page.keyboard.press('ArrowRight');
  await page.focus('#repeat-dropdown-btn');
  await page.keyboard.press('Enter');
  await visible(page, '#repeat-menu');
  const options = await page.$$eval('#repeat-menu .repeat-option', (o) => o.map((el) => el.dataset.value));
  const start = await page.evaluate(() => document.activeElement.dataset.value);
  assert.equal(await page.$eval('#repeat-menu .repeat-option.active', (el) => el === document.activeElement), true);
  await page.keyboard.press('ArrowDown');
  const next = options[(options.indexOf(start) + 1) % options.length];
  assert.equal(await page.evaluate(() => document.activeElement.dataset.value), next);
  await page.keyboard.press('Enter');
  assert.equal(await closed(page, '#repeat-menu'), true);
  assert.equal(await page.$eval('#repeat-menu .repeat-option.active', (el) => el.dataset.value), next);
  assert.equal(await focusName(page), '#repeat-dropdown-btn');
  await page.keyboard.press('Enter');
  await visible(page, '#repeat-menu');
  await page.keyboard.press('Escape');
  assert.equal(await closed(page, '#repeat-menu'), true);
  assert.equal(await page.getAttribute(radio('w'), 'aria-checked'), 'true', 'Escape closed the menu only');
  assertClean(app);
});

// The focus is on a control of `screen`: after a screen or dialog went, it never stays nowhere.
const focusLandsIn = (page, screen) =>
  until(() => page.evaluate((s) => document.activeElement !== document.body && document.querySelector(s).contains(document.activeElement), screen));

test('after each onboarding screen and "Skip for now" the focus lands on the screen that comes next', async (t) => {
  for (const { road, prepare } of [
    { road: 'an empty home', prepare: null },
    { road: 'a prepared home', prepare: (h) => h.writeDataFile(userData({ onboardingComplete: false })) },
    {
      road: 'a prepared home with a block running',
      prepare: (h) =>
        h.writeDataFile(
          userData({ onboardingComplete: false }, { activeBlocks: [{ id: 'b1', blocklistId: 'w', startTime: Date.now() - MIN, endTime: Date.now() + 60 * MIN }] }),
        ),
    },
  ]) {
    await t.test(road, async (t) => {
      const { host, app, page } = await startApp(browser, t, { prepare });
      if (!prepare) {
        await visible(page, '#welcome-onboarding');
        await settled(host);
        await tabTo(page, '#welcome-get-started');
        await page.keyboard.press('Enter');
        await focusLandsIn(page, '#eula-onboarding');
        await tabTo(page, '#eula-agree-checkbox');
        await page.keyboard.press('Space');
        await tabTo(page, '#eula-continue-btn');
        await page.keyboard.press('Enter');
        await focusLandsIn(page, '#migration-onboarding');
      }
      await visible(page, '#migration-phase-post');
      await settled(host);
      await tabTo(page, '#migration-skip-btn');
      await page.keyboard.press('Enter');
      await visible(page, '#main-content');
      await focusLandsIn(page, '#main-content');
      await until(() => host.readDataFile().settings.onboardingComplete === true);
      await settled(host);
      await focusLandsIn(page, '#main-content');
      assertClean(app);
    });
  }

  await t.test('the setup overlay opened from the settings gives the focus back to the settings button', async (t) => {
    const { host, app, page } = await openMain(t);
    await page.focus('#settings-btn');
    await page.keyboard.press('Enter');
    await visible(page, '#settings-modal');
    await tabTo(page, '#settings-setup-btn');
    await page.keyboard.press('Enter');
    await visible(page, '#migration-phase-post');
    await focusLandsIn(page, '#migration-onboarding');
    await settled(host);
    await tabTo(page, '#migration-skip-btn');
    await page.keyboard.press('Enter');
    await visible(page, '#main-content');
    await until(async () => (await focusName(page)) === '#settings-btn');
    assertClean(app);
  });
});

// Three lists, "Work", "Play" and "Read", on the main screen.
async function openThreeLists(t) {
  const list = (id, name) => ({ id, name, mode: 'blocklist', websites: ['news.example'], apps: [], color: '#B8D1DE', emoji: '💼' });
  const data = userData({}, { blocklists: [list('w', 'Work'), list('p', 'Play'), list('r', 'Read')] });
  const opened = await startApp(browser, t, { dismissedBefore: true, prepare: (h) => h.writeDataFile(data) });
  await opened.page.waitForSelector('.blocklist-card[data-id="r"]');
  await settled(opened.host);
  return opened;
}

test('deleting a list moves the focus on; the Undo toast can be reached and waits while held', async (t) => {
  const { host, app, page } = await openThreeLists(t);
  const deleteByKeys = async (id) => {
    await page.focus(`.blocklist-card[data-id="${id}"] .card-menu-btn`);
    await page.keyboard.press('Enter');
    await page.keyboard.press('End');
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains('card-menu-delete')), true);
    await page.keyboard.press('Enter');
    await visible(page, '#delete-undo-toast');
  };
  const stored = () => host.readDataFile().blocklists.map((l) => l.id);
  await pauseClock(page);

  // The card after the deleted one takes the focus; Tab reaches Undo; held by the focus, the toast
  // outlasts its five seconds, and goes five seconds after the focus left it.
  await deleteByKeys('w');
  assert.equal(await focusIs(page, radio('p')), true, `focus on ${await focusName(page)}`);
  await tabTo(page, '#delete-undo-btn', { limit: 8 });
  await page.clock.runFor(8000);
  assert.equal(await closed(page, '#delete-undo-toast'), false);
  await page.keyboard.press('Shift+Tab');
  await page.clock.runFor(4000);
  assert.equal(await closed(page, '#delete-undo-toast'), false, 'the time ran on from where it stopped');
  await page.clock.runFor(1500);
  await until(() => closed(page, '#delete-undo-toast'));
  await until(() => !stored().includes('w'));

  // The pointer holds it too; Undo by the keyboard brings the list back.
  await deleteByKeys('r');
  assert.equal(await focusName(page), '#add-blocklist-btn', 'no card after the last one');
  await page.hover('#delete-undo-toast');
  await page.clock.runFor(8000);
  assert.equal(await closed(page, '#delete-undo-toast'), false);
  await page.mouse.move(0, 0);
  await page.clock.runFor(5500);
  await until(() => closed(page, '#delete-undo-toast'));
  await until(() => !stored().includes('r'));

  await deleteByKeys('p');
  await focusLandsIn(page, '#main-content');
  await tabTo(page, '#delete-undo-btn', { limit: 8 });
  await page.keyboard.press('Enter');
  await until(() => closed(page, '#delete-undo-toast'));
  await page.waitForSelector(radio('p'));
  await focusLandsIn(page, '#main-content');
  await settled(host);
  assert.deepEqual(stored(), ['p']);
  assertClean(app);
});

test('Duplicate and Undo put the focus on the card they bring; Tab comes back into the cards at the chosen one', async (t) => {
  const { host, app, page } = await openThreeLists(t);
  const chosen = () => page.$$eval('.blocklist-card [aria-checked="true"]', (r) => r.map((el) => el.closest('.blocklist-card').dataset.id));
  const focusedCard = () => page.evaluate(() => document.activeElement.closest?.('.blocklist-card')?.dataset.id ?? document.activeElement.id);
  const menuItem = async (id, item) => {
    await page.focus(`.blocklist-card[data-id="${id}"] .card-menu-btn`);
    await page.keyboard.press('Enter');
    await page.keyboard.press(item === 'delete' ? 'End' : 'Home');
    await page.keyboard.press('Enter');
  };
  await page.click(radio('p'));
  assert.deepEqual(await chosen(), ['p']);

  await menuItem('w', 'duplicate');
  await until(() => host.readDataFile()?.blocklists.length === 4);
  const copy = host.readDataFile().blocklists[3].id;
  assert.equal(await focusedCard(), copy, 'the new card has the focus');
  assert.deepEqual(await chosen(), ['p']);
  await page.keyboard.press('Tab');
  await tabTo(page, radio('p'), { shift: true, limit: 6 });
  assert.equal(await page.$eval(radio(copy), (el) => el.tabIndex), -1, 'the copy is no stop once the focus left it');

  await pauseClock(page);
  await menuItem('r', 'delete');
  await visible(page, '#delete-undo-toast');
  await tabTo(page, '#delete-undo-btn', { limit: 8 });
  await page.keyboard.press('Enter');
  await until(() => closed(page, '#delete-undo-toast'));
  assert.equal(await focusedCard(), 'r', 'the restored card has the focus');
  assert.deepEqual(await chosen(), ['p'], 'Undo kept the choice');
  await settled(host);
  assert.equal(host.readDataFile().blocklists.length, 4);
  assertClean(app);
});

test('Settings opens at its heading, and keeps its opener through a dialog opened from it', async (t) => {
  const now = Date.parse('2026-03-02T09:00:00Z');
  const data = userData({}, { activeBlocks: [{ id: 'b1', blocklistId: 'w', startTime: now - 10 * MIN, endTime: now + 300 * MIN }] });
  const { host, app, page } = await openMain(t, data);
  await page.focus('#settings-btn');
  await page.keyboard.press('Enter');
  await visible(page, '#settings-modal');
  assert.equal(await focusName(page), '#settings-title');
  const theme = await page.inputValue('#theme-select');
  for (const key of ['End', 'Home', 'ArrowDown', 'ArrowUp']) await page.keyboard.press(key);
  assert.equal(await page.inputValue('#theme-select'), theme, 'the keys meant to scroll changed the theme');
  await page.keyboard.press('Shift+Tab');
  assert.equal(await focusIn(page, '#settings-modal'), true, `Shift+Tab from the heading left for ${await focusName(page)}`);

  // "Stop all" takes the settings' place; Escape brings them back at its button, a second Escape
  // gives the focus to the gear that opened them.
  await tabTo(page, '#override-all-btn');
  await page.keyboard.press('Enter');
  await visible(page, '#override-all-modal');
  await page.keyboard.press('Escape');
  await visible(page, '#settings-modal');
  await until(async () => (await focusName(page)) === '#override-all-btn');
  await page.keyboard.press('Escape');
  await until(() => closed(page, '#settings-modal'));
  await until(async () => (await focusName(page)) === '#settings-btn');
  await settled(host);
  assertClean(app);
});

test("the editor's swatches, import menu and website entries answer the keyboard", async (t) => {
  const { host, app, page } = await openMain(t);
  const checked = (row) => page.$$eval(`${row} [role="radio"]`, (r) => r.findIndex((el) => el.getAttribute('aria-checked') === 'true'));
  const focusedIndex = (row) => page.$$eval(`${row} [role="radio"]`, (r) => r.indexOf(document.activeElement));

  // A double click on "+" opens the editor once and leaves the name field its focus.
  await page.dblclick('#add-blocklist-btn');
  await visible(page, '#blocklist-editor-modal');
  assert.equal(await focusName(page), '#editor-name');
  assert.equal(await page.evaluate(() => String(window.getSelection())), '');
  await page.keyboard.type('Keys');
  assert.equal(await page.inputValue('#editor-name'), 'Keys');

  // Each swatch row is one stop, entered at its chosen swatch; an arrow, Home and End move the
  // focus and choose, as in a radio group.
  for (const row of ['#editor-emoji-swatches', '#editor-color-swatches']) {
    await page.keyboard.press('Tab');
    assert.equal(await page.getAttribute(row, 'role'), 'radiogroup');
    const start = await checked(row);
    assert.equal(await focusedIndex(row), start, `Tab enters ${row} at its chosen swatch`);
    await page.keyboard.press('ArrowRight');
    assert.equal(await checked(row), start + 1, 'the arrow chose');
    assert.equal(await focusedIndex(row), start + 1, 'the chosen swatch keeps the focus through its redraw');
    await page.keyboard.press('Home');
    assert.equal(await checked(row), 0);
    assert.equal(await focusedIndex(row), 0);
  }
  // The custom colour is the group's last swatch. The browser's own colour chooser, which its
  // click opens, would take the keys that follow: the test keeps it closed.
  await page.evaluate(() =>
    document.addEventListener('click', (event) => event.target.matches?.('input[type="color"]') && event.preventDefault(), true),
  );
  await page.keyboard.press('End');
  assert.equal(await focusName(page), '#editor-color-custom');
  assert.equal(await page.getAttribute('#editor-color-custom', 'aria-checked'), 'false', 'no colour yet: nothing to choose');
  await page.keyboard.press('Space');
  assert.equal(await page.getAttribute('#editor-color-custom', 'aria-checked'), 'true');
  assert.equal(await focusName(page), '#editor-color-custom');
  await page.keyboard.press('ArrowLeft');
  assert.equal(await checked('#editor-color-swatches'), 7);
  // Once it holds a colour, an arrow chooses it as any other swatch.
  await page.$eval('#editor-color-input', (el) => {
    el.value = '#123456';
    el.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await page.focus('#editor-color-swatches [role="radio"][tabindex="0"]');
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('ArrowRight');
  assert.equal(await focusName(page), '#editor-color-custom');
  assert.equal(await page.getAttribute('#editor-color-custom', 'aria-checked'), 'true');
  await page.keyboard.press('ArrowLeft');
  assert.equal(await page.getAttribute('#editor-color-custom', 'aria-checked'), 'false');
  await page.keyboard.press('Tab');
  assert.equal(await focusName(page), '#editor-import-btn', 'the colours are the last stop before "Pre-made lists"');

  // The import menu: opening focuses its first item; Up, Down, Home and End move; Escape and a
  // choice give the focus back to the button; its items are no Tab stops.
  const item = () => page.evaluate(() => document.activeElement.dataset.preset ?? document.activeElement.id);
  await page.keyboard.press('Enter');
  await visible(page, '#editor-import-menu');
  assert.equal(await page.getAttribute('#editor-import-btn', 'aria-expanded'), 'true');
  assert.equal(await item(), 'editor-import-file');
  await page.keyboard.press('ArrowDown');
  assert.equal(await item(), 'email');
  await page.keyboard.press('End');
  const last = await page.$eval('#editor-import-presets', (p) => p.lastElementChild.dataset.preset);
  assert.equal(await item(), last);
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('Home');
  assert.equal(await item(), 'editor-import-file');
  await page.keyboard.press('Escape');
  assert.equal(await closed(page, '#editor-import-menu'), true);
  assert.equal(await closed(page, '#blocklist-editor-modal'), false, 'Escape closed the menu only');
  assert.equal(await focusName(page), '#editor-import-btn');
  await page.keyboard.press('Enter');
  await page.keyboard.press('Tab');
  assert.equal(await closed(page, '#editor-import-menu'), true, 'Tab leaves the menu and closes it');
  await page.keyboard.press('Shift+Tab');
  assert.equal(await focusName(page), '#editor-import-btn');
  await page.keyboard.press('Enter');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  assert.equal(await closed(page, '#editor-import-menu'), true);
  assert.equal(await focusName(page), '#editor-import-btn');
  const sites = () => page.$$eval('#editor-website-tags .tag', (tags) => tags.map((tag) => tag.dataset.key));
  const added = await sites();
  assert.ok(added.length > 3, 'the pre-made list was added');

  // The entries' remove buttons are one stop before the field; the arrows move, Delete and
  // Backspace remove the focused entry and the focus stays among them.
  const removing = () => page.evaluate(() => document.activeElement.closest('.tag')?.dataset.key ?? document.activeElement.id);
  await page.keyboard.press('Tab');
  assert.equal(await removing(), added[0]);
  await page.keyboard.press('ArrowRight');
  assert.equal(await removing(), added[1]);
  await page.keyboard.press('Delete');
  assert.deepEqual(await sites(), [added[0], ...added.slice(2)]);
  assert.equal(await removing(), added[2]);
  await page.keyboard.press('End');
  await page.keyboard.press('Backspace');
  assert.deepEqual(await sites(), [added[0], ...added.slice(2, -1)]);
  assert.equal(await removing(), added.at(-2));
  await page.keyboard.press('Tab');
  assert.equal(await focusName(page), '#editor-website-input', 'the remove buttons are one stop');
  await page.keyboard.press('Shift+Tab');
  assert.equal(await removing(), added.at(-2), 'the stop is the last one reached');

  // The website and app fields show that they have the focus.
  for (const [field, box] of [
    ['#editor-website-input', '#editor-website-box'],
    ['#editor-app-input', '#editor-app-box'],
  ]) {
    await tabTo(page, field);
    assert.notEqual(await page.$eval(box, (el) => getComputedStyle(el).outlineStyle), 'none', `${box} shows no focus ring`);
  }

  await page.keyboard.press('Escape');
  await until(() => closed(page, '#blocklist-editor-modal'));
  assert.equal(await focusName(page), '#add-blocklist-btn');
  await settled(host);
  assertClean(app);
});

test('the language menu gives the focus back to its button and closes when the focus moves on', async (t) => {
  const { host, app, page } = await startApp(browser, t);
  await visible(page, '#welcome-onboarding');
  await settled(host);
  const trigger = '#welcome-language-picker-trigger';
  const dropdown = '#welcome-language-picker-dropdown';
  await page.focus(trigger);
  await page.keyboard.press('Enter');
  await visible(page, dropdown);
  await page.keyboard.press('Tab');
  assert.equal(await focusName(page), '#welcome-language-picker-switch-btn');
  await page.keyboard.press('Escape');
  assert.equal(await closed(page, dropdown), true);
  assert.equal(await focusName(page), trigger);

  await page.keyboard.press('Enter');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  assert.equal(await closed(page, dropdown), true, 'the focus moved past the menu');
  assert.equal(await focusIn(page, '#welcome-onboarding'), true);

  await page.focus(trigger);
  await page.keyboard.press('Enter');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Enter');
  await until(async () => (await text(page, '#welcome-language-picker-trigger-code')) === 'DA');
  assert.equal(await closed(page, dropdown), true);
  assert.equal(await focusName(page), trigger);
  await settled(host);
  assertClean(app);
});

test('a control reached by the keyboard after scrolling lies clear of the title bar', async (t) => {
  const { app, page } = await openMain(t);
  await page.setViewportSize({ width: 1000, height: 400 });
  const bar = await page.$eval('.title-bar', (el) => el.getBoundingClientRect().bottom);
  for (const [from, to, key] of [
    ['#settings-btn', '#add-blocklist-btn', 'Shift+Tab'],
    ['#add-blocklist-btn', '#settings-btn', 'Tab'],
  ]) {
    await page.focus(from);
    // The row half under the bar, as after scrolling down a little.
    await page.evaluate(([selector, bottom]) => window.scrollBy(0, document.querySelector(selector).getBoundingClientRect().top - bottom + 10), [to, bar]);
    await page.keyboard.press(key);
    assert.equal(await focusName(page), to);
    const top = await page.$eval(to, (el) => el.getBoundingClientRect().top);
    assert.ok(top >= bar, `${to} at ${top}, under the title bar that ends at ${bar}`);
  }
  assertClean(app);
});
