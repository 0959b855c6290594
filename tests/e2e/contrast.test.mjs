// Text contrast (axe-core's color-contrast rule) on every screen in both themes, and the colours
// axe cannot judge: a danger button's hover and the mark of a running list.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, pngPixels } from './support/browser.mjs';
import { axeViolations, describeViolations } from './support/axe.mjs';
import { startApp, assertClean, screenshot, visible, until, settled, closed, PINNED_TIME, ACCEPTED_SETTINGS } from './support/roads.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const MIN = 60000;
const list = (id, name, color, emoji) => ({
  id,
  name,
  mode: 'blocklist',
  color,
  emoji,
  websites: ['news.example', 'video.example'],
  apps: ['Slack'],
  overrideDifficulty: { type: 'random-words', count: 12 },
});
// One list running for an hour, one idle, one with a schedule on the calendar.
const userData = (themeMode) => ({
  blocklists: [list('w', 'Work', '#B8D1DE', '💼'), list('s', 'Social', '#F6C6C6', '📱'), list('e', 'Evening', '#2F3A8F', '🌙')],
  activeBlocks: [{ id: 'b1', blocklistId: 'w', startTime: PINNED_TIME.getTime(), endTime: PINNED_TIME.getTime() + 60 * MIN }],
  schedules: [
    {
      id: 'sc1',
      blocklistId: 'e',
      segments: [{ days: [0, 1, 2, 3, 4], startHour: 18, startMinute: 0, endHour: 20, endMinute: 0 }],
      repeatType: 'forever',
      createdAt: 1,
    },
  ],
  settings: { ...ACCEPTED_SETTINGS, themeMode, preferredStartMode: { w: false, s: false }, instantBlockDuration: { s: 60 } },
});

async function assertContrast(page, name, include) {
  await screenshot(page, `contrast-${name}.png`);
  const violations = await axeViolations(page, { rules: ['color-contrast'], include });
  assert.deepEqual(violations, [], `${name}:\n${describeViolations(violations)}`);
}

const emit = (page, name, payload) => page.evaluate(([n, p]) => window.__zorvEmit(n, p), [name, payload]);

for (const theme of ['light', 'dark']) {
  test(`every screen reads at AA contrast in the ${theme} theme`, async (t) => {
    await t.test('welcome and agreement', async (t) => {
      const { app, page } = await startApp(browser, t, {
        colorScheme: theme,
        prepare: (h) => h.writeDataFile({ blocklists: [], activeBlocks: [], schedules: [], settings: { themeMode: theme } }),
      });
      await visible(page, '#welcome-onboarding');
      await assertContrast(page, `${theme}-welcome`);
      await page.click('#welcome-get-started');
      await visible(page, '#eula-onboarding');
      await assertContrast(page, `${theme}-eula`);
      assertClean(app);
    });

    const { host, app, page } = await startApp(browser, t, {
      colorScheme: theme,
      dismissedBefore: true,
      prepare: (h) => h.writeDataFile(userData(theme)),
    });
    await visible(page, '#main-content');
    await until(() => page.evaluate(() => typeof window.__zorvEmit === 'function'));
    await page.click('.blocklist-card[data-id="w"]');
    await visible(page, '#pause-block-btn');
    await settled(host);

    await t.test('main screen with a running list and the enforcement banners', async () => {
      await emit(page, 'web-automation://permission-needed', { browser: 'Safari', label: 'Safari' });
      await emit(page, 'enforcer://grace-update', { browser: 'Chrome', label: 'Chrome', issue: 'missing', remaining_secs: 42 });
      await visible(page, '#web-automation-permission-banner');
      await visible(page, '#extension-enforcer-action-banner-active');
      await assertContrast(page, `${theme}-main-banners`);
      await emit(page, 'enforcer://grace-resolved', { browser: 'Chrome' });
      await emit(page, 'enforcer://browser-closed', { browser: 'Chrome', label: 'Chrome', issue: 'missing' });
      await visible(page, '#extension-enforcer-action-banner-closed');
      await assertContrast(page, `${theme}-main-closed-notice`);
    });

    // Opens a dialog, checks its box and closes it again.
    const checkDialog = async (name, opener, selector, cancel) => {
      await page.click(opener);
      await visible(page, selector);
      await settled(host);
      await assertContrast(page, `${theme}-${name}`, [[`${selector} .modal-content`]]);
      await page.click(cancel);
      await until(() => closed(page, selector));
    };
    const dialog = (name, ...how) => t.test(name, () => checkDialog(name, ...how));
    await dialog('pause', '#pause-block-btn', '#pause-modal', '#cancel-pause-btn');
    await dialog('stop', '#start-block-btn', '#override-modal', '#cancel-override-btn');
    await dialog('editor', '.blocklist-card[data-id="w"] .card-edit-btn', '#blocklist-editor-modal', '#editor-cancel-btn');

    await t.test('an idle list on the Now and Schedule tabs', async () => {
      await page.click('.blocklist-card[data-id="s"]');
      await visible(page, '#start-block-btn');
      await assertContrast(page, `${theme}-now-tab`);
      await page.click('#mode-schedule-tab');
      await visible(page, '#schedule-panel');
      await page.click('#repeat-dropdown-btn');
      await page.click('#repeat-menu .repeat-option[data-value="date"]');
      await visible(page, '#repeat-date-field');
      await settled(host);
      await assertContrast(page, `${theme}-schedule-tab`);
      await page.click('#mode-now-tab');
      await visible(page, '#now-panel');
    });
    await dialog('confirm-start', '#start-block-btn', '#confirm-start-modal', '#cancel-start-btn');

    await t.test('settings and the dialogs it opens', async () => {
      await page.click('#settings-btn');
      await visible(page, '#settings-modal');
      await settled(host);
      await assertContrast(page, `${theme}-settings`, [['#settings-modal .modal-content']]);
      for (const [name, opener, selector, cancel] of [
        ['stop-all', '#override-all-btn', '#override-all-modal', '#cancel-override-all-btn'],
        ['diagnostics', '#settings-diagnostics-btn', '#diagnostics-modal', '#diagnostics-close-btn'],
      ]) {
        await checkDialog(name, opener, selector, cancel);
      }
      await page.click('#settings-setup-btn');
      await visible(page, '#migration-phase-post');
      await settled(host);
      await assertContrast(page, `${theme}-setup-overlay`);
      await page.click('#migration-skip-btn');
      await visible(page, '#main-content');
    });
    assertClean(app);
  });
}

// WebKitGTK's own placeholder grey, a layer under every rule of the page: Chromium's darker one
// would pass where the real window fails.
const WEB_VIEW_PLACEHOLDER = '@layer web-view { ::placeholder { color: #a9a9a9; } }';

// Each shown field with a placeholder in `root`: the placeholder's contrast on the field.
const placeholderContrasts = (page, root) =>
  page.evaluate((root) => {
    const rgb = (text) => text.match(/[\d.]+/g).map(Number);
    const luminance = ([r, g, b]) => {
      const lin = (c) => (c / 255 <= 0.03928 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4);
      return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
    };
    const background = (el) => {
      for (let at = el; at; at = at.parentElement) {
        const colour = rgb(getComputedStyle(at).backgroundColor);
        if (colour.length < 4 || colour[3] > 0) return colour;
      }
      return [255, 255, 255];
    };
    return [...document.querySelector(root).querySelectorAll('input[placeholder], textarea[placeholder]')]
      .filter((el) => el.placeholder && el.checkVisibility())
      .map((el) => {
        const [a, b] = [luminance(rgb(getComputedStyle(el, '::placeholder').color)), luminance(background(el))];
        return { field: el.id, ratio: Math.round(((Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05)) * 100) / 100 };
      });
  }, root);

for (const theme of ['light', 'dark']) {
  test(`placeholders and the emoji picker's failure message read at 4.5 : 1 in the ${theme} theme`, async (t) => {
    // The system's appearance is the other one: the page's setting alone decides.
    const { host, app, page } = await startApp(browser, t, {
      colorScheme: theme === 'dark' ? 'light' : 'dark',
      viewport: { width: 500, height: 395 },
      dismissedBefore: true,
      prepare: (h) => h.writeDataFile(userData(theme)),
    });
    await visible(page, '#main-content');
    await page.addStyleTag({ content: WEB_VIEW_PLACEHOLDER });
    const faint = [];
    const check = async (root) => {
      const found = await placeholderContrasts(page, root);
      assert.ok(found.length > 0, `${root} shows placeholders`);
      faint.push(...found.filter((f) => f.ratio < 4.5));
    };
    await page.click('.blocklist-card[data-id="w"]');
    await visible(page, '#pause-block-btn');
    await page.click('#start-block-btn');
    await visible(page, '#override-modal');
    await check('#override-modal');
    await page.click('#cancel-override-btn');
    await page.click('#pause-block-btn');
    await visible(page, '#pause-modal');
    await check('#pause-modal');
    await page.click('#cancel-pause-btn');
    await page.click('.blocklist-card[data-id="s"] .card-edit-btn');
    await visible(page, '#blocklist-editor-modal');
    await page.selectOption('#editor-override-type', 'custom');
    await check('#blocklist-editor-modal');
    await page.click('#editor-browse-apps');
    await visible(page, '#app-picker-modal');
    await settled(host);
    await check('#app-picker-modal');
    await page.click('#app-picker-cancel');
    assert.deepEqual(faint, []);
    assert.deepEqual(app.consoleErrors, []);

    // Offline the picker cannot fetch its emoji and says so.
    await page.route('https://cdn.jsdelivr.net/**', (route) => route.abort());
    await page.click('#editor-emoji-custom');
    await visible(page, '#emoji-picker-popover');
    await page.locator('emoji-picker .message').filter({ hasText: 'Could not load emoji.' }).waitFor();
    assert.equal(await page.$eval('emoji-picker', (el) => getComputedStyle(el).colorScheme), theme);
    await assertContrast(page, `${theme}-emoji-picker-offline`, [['#emoji-picker-popover']]);
    // The failed fetches are the point here; nothing else left the page.
    assert.deepEqual(app.unexpected, []);
  });
}

// The WCAG contrast of two computed "rgb(...)" colours.
function contrast(a, b) {
  const luminance = (color) => {
    const [r, g, bl] = color.match(/[\d.]+/g).slice(0, 3).map((c) => {
      const s = Number(c) / 255;
      return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

// The platform's logo in the first welcome step's title: its inked pixels against the card.
test('the logo on the first welcome step stands out from its card in both themes', async (t) => {
  for (const theme of ['light', 'dark']) {
    await t.test(theme, async (t) => {
      const { app, page } = await startApp(browser, t, {
        colorScheme: theme,
        prepare: (h) => h.writeDataFile({ blocklists: [], activeBlocks: [], schedules: [], settings: { themeMode: theme } }),
      });
      await visible(page, '#welcome-onboarding');
      const logo = page.locator('.welcome-apple-inline-logo').first();
      await logo.waitFor();
      await page.waitForFunction(() => document.fonts.status === 'loaded');
      const png = await logo.screenshot();
      const pixels = await pngPixels(page, png);
      // The corner is the card; the ink is the pixel farthest from it.
      const back = pixels[0];
      const distance = (c) => c.reduce((sum, v, k) => sum + Math.abs(v - back[k]), 0);
      const far = pixels.reduce((best, c) => (distance(c) > distance(best) ? c : best), back);
      const [ink, card] = [far, back].map((c) => `rgb(${c.join(', ')})`);
      assert.ok(contrast(ink, card) >= 3, `${theme}: the logo's ${ink} on ${card} is ${contrast(ink, card).toFixed(2)} : 1`);
      assertClean(app);
    });
  }
});

// axe does not judge focus rings: the chosen card's, whatever the list's colour, reaches 3 : 1.
test('the focus ring of the chosen card stands out from the card in both themes', async (t) => {
  for (const theme of ['light', 'dark']) {
    await t.test(theme, async (t) => {
      const { host, app, page } = await startApp(browser, t, { colorScheme: theme, dismissedBefore: true, prepare: (h) => h.writeDataFile(userData(theme)) });
      await visible(page, '#main-content');
      await settled(host);
      for (const id of ['w', 's', 'e']) {
        const radio = `.blocklist-card[data-id="${id}"] [role="radio"]`;
        await page.click(`.blocklist-card[data-id="${id}"]`);
        await until(async () => (await page.getAttribute(radio, 'aria-checked')) === 'true');
        // Reached by the keyboard, so that the ring shows.
        await page.focus(`.blocklist-card[data-id="${id}"] .card-edit-btn`);
        await page.keyboard.press('Shift+Tab');
        assert.equal(await page.$eval(radio, (el) => el.matches(':focus-visible')), true);
        const [ring, behind] = await page.$eval(radio, (el) => [getComputedStyle(el).outlineColor, getComputedStyle(el.closest('.blocklist-card')).backgroundColor]);
        assert.ok(contrast(ring, behind) >= 3, `${theme}, list ${id}: ring ${ring} on ${behind} is ${contrast(ring, behind).toFixed(2)} : 1`);
      }
      assertClean(app);
    });
  }
});

// .primary-btn's hover once won over the danger colour and turned these blue.
test('red buttons stay red, only darker, under the pointer', async (t) => {
  const RED = 'rgb(192, 57, 43)';
  const DARKER = 'rgb(169, 50, 38)';
  const background = (page, selector) => page.$eval(selector, (el) => getComputedStyle(el).backgroundColor);
  const assertRedOnHover = async (page, selector) => {
    await page.mouse.move(0, 0);
    assert.equal(await background(page, selector), RED, `${selector} at rest`);
    await page.hover(selector);
    assert.equal(await background(page, selector), DARKER, `${selector} under the pointer`);
  };

  await t.test('Stop Block, Stop Schedule and Stop All', async (t) => {
    const fileData = userData('light');
    // Monday 9:00 to 11:00 runs at the pinned time.
    fileData.schedules[0].segments = [{ days: [0], startHour: 9, startMinute: 0, endHour: 11, endMinute: 0 }];
    const { host, app, page } = await startApp(browser, t, { dismissedBefore: true, prepare: (h) => h.writeDataFile(fileData) });
    await visible(page, '#main-content');
    await page.click('.blocklist-card[data-id="w"]');
    await page.waitForSelector('#start-block-btn.stop-block:not(.hidden)');
    await settled(host);
    await assertRedOnHover(page, '#start-block-btn');
    await page.click('#start-block-btn');
    await visible(page, '#override-modal');
    await assertRedOnHover(page, '#confirm-override-btn');
    await page.click('#cancel-override-btn');
    await until(() => closed(page, '#override-modal'));

    await page.click('.blocklist-card[data-id="e"]');
    await page.waitForSelector('#start-schedule-btn.stop-schedule:not(.hidden)');
    await assertRedOnHover(page, '#start-schedule-btn');

    await page.click('#settings-btn');
    await visible(page, '#settings-modal');
    await page.click('#override-all-btn');
    await visible(page, '#override-all-modal');
    await assertRedOnHover(page, '#confirm-override-all-btn');
    assertClean(app);
  });

  await t.test('Uninstall', async (t) => {
    const fileData = { ...userData('light'), activeBlocks: [], schedules: [] };
    const { app, page } = await startApp(browser, t, { dismissedBefore: true, prepare: (h) => h.writeDataFile(fileData) });
    await visible(page, '#main-content');
    await page.click('#settings-btn');
    await visible(page, '#settings-modal');
    await until(async () => !(await page.isDisabled('#uninstall-app-btn')));
    await page.click('#uninstall-app-btn');
    await visible(page, '#uninstall-confirm-modal');
    await assertRedOnHover(page, '#uninstall-confirm-btn');
    assertClean(app);
  });
});
