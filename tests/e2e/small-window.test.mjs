// The smallest window, 600 × 500, at 100 % and 120 %: the title bar's blocking-now row, dialogs that
// fit the window, the editor's import menu beside the fields it must not cover, and targets large
// enough to hit.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, pngPixels } from './support/browser.mjs';
import { axeViolations, describeViolations } from './support/axe.mjs';
import { startApp, assertClean, screenshot, visible, settled, until, closed, userData, PINNED_TIME } from './support/roads.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const MIN = 60000;
const START = PINNED_TIME.getTime();
const ZOOMS = [1, 1.2];
// The web view's zoom lays the page out in window / zoom CSS pixels, and the real window's GTK menu
// bar takes about 25 of its 500 pixels.
const viewportAt = (zoom, width = 600, height = 500) => ({ width: Math.floor(width / zoom), height: Math.floor((height - 25) / zoom) });
// Outside macOS the title bar gives up the 80 pixels of macOS's own window buttons.
const PLATFORMS = { macOS: 'MacIntel', Linux: 'Linux x86_64' };

const LONG_NAME = 'Deep work on the quarterly report for the board meeting in March';
const running = (id, blocklistId, minutes) => ({ id, blocklistId, startTime: START - MIN, endTime: START + minutes * MIN });
// "Work" idle, and `lists` more lists each running a block; challenges of a few hundred characters.
function dataWith(lists) {
  const data = userData();
  data.blocklists[0].overrideDifficulty = { type: 'random-words', count: 60 };
  for (const [i, fields] of lists.entries()) {
    const id = `r${i}`;
    data.blocklists.push({ ...data.blocklists[0], id, ...fields });
    data.activeBlocks.push(running(`b${i}`, id, 30 + i));
  }
  return data;
}

async function open(t, fileData, zoom, platform = PLATFORMS.macOS, options = {}) {
  fileData.settings.uiZoom = zoom;
  const opened = await startApp(browser, t, {
    dismissedBefore: true,
    viewport: viewportAt(zoom),
    platform,
    prepare: (h) => h.writeDataFile(fileData),
    ...options,
  });
  await visible(opened.page, '#main-content');
  await visible(opened.page, '.blocklist-card');
  await settled(opened.host);
  return opened;
}

// The row as drawn: each chip's parts against the chip area, "+N", the heading and the label.
const rowLayout = (page) =>
  page.evaluate(() => {
    const box = (el) => el.getBoundingClientRect();
    const row = document.getElementById('now-blocking-row');
    const area = box(document.getElementById('now-blocking-chips'));
    const inside = (el) => box(el).left >= area.left - 0.5 && box(el).right <= area.right + 0.5;
    const more = document.getElementById('now-blocking-more');
    return {
      chips: [...document.querySelectorAll('.now-blocking-chip')].map((chip) => {
        const name = chip.querySelector('.chip-name');
        return {
          partsWhole: ['.chip-emoji', '.chip-until', '.now-blocking-menu-btn'].every((s) => inside(chip.querySelector(s))),
          out: box(chip).left >= area.right - 1 || box(chip).right <= area.left + 1,
          clipped: box(chip).left < area.left - 0.5 || box(chip).right > area.right + 0.5,
          nameCut: name.scrollWidth > name.clientWidth + 1,
          nameEllipsis: getComputedStyle(name).textOverflow === 'ellipsis',
        };
      }),
      more: more?.checkVisibility() ? more.textContent : null,
      headingWidth: box(document.getElementById('now-blocking-heading')).width,
      label: row.getAttribute('aria-label'),
      clearOfZoom: box(row).right <= box(document.getElementById('header-zoom-control')).left + 0.5,
    };
  });

// "+N" follows the row's drawing a frame later: the layout once the count agrees with the chips.
const settledRow = async (page) => {
  let layout;
  await until(async () => {
    layout = await rowLayout(page);
    const out = layout.chips.filter((c) => c.out).length;
    return layout.more === (out ? `+${out}` : null);
  });
  return layout;
};

test('the blocking-now row keeps a lone chip whole but for its name, and "+N" counts only chips wholly out of sight', async (t) => {
  for (const zoom of ZOOMS)
    for (const [system, platform] of Object.entries(PLATFORMS))
      await t.test(`${zoom * 100} %, ${system}`, async (t) => {
        const { app, page } = await open(t, dataWith([{ name: LONG_NAME, emoji: '🎯' }]), zoom, platform);
        const one = await settledRow(page);
        await screenshot(page, `small-window-row-${zoom * 100}-${system}.png`);
        assert.equal(one.chips.length, 1);
        const [chip] = one.chips;
        assert.ok(chip.partsWhole, 'emoji, time left and menu button in view');
        assert.ok(chip.nameCut && chip.nameEllipsis, 'the long name ends in an ellipsis');
        assert.equal(one.more, null, 'a chip in view is not counted as hidden');
        assert.ok(one.headingWidth < 0.5, 'the heading gave its room before the name was cut');
        assert.equal(one.label, 'BLOCKING NOW');
        assert.ok(one.clearOfZoom, 'the row stays left of the zoom control');
        assert.equal(await page.$eval('#now-blocking-chips', (el) => el.scrollLeft), 0);
        assertClean(app);
      });
});

// The row one frame after it was drawn or resized, as the user first sees it.
const rowAtNextFrame = async (page) => {
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  return rowLayout(page);
};

// "+N" counts the chips out of sight, and a chip in view is whole but for its name's ellipsis.
function assertRowTells(layout, what) {
  const out = layout.chips.filter((c) => c.out).length;
  assert.equal(layout.more, out ? `+${out}` : null, `${what}: "+N" counts the chips out of sight`);
  layout.chips.forEach((chip, i) => {
    if (chip.out) return;
    assert.ok(chip.partsWhole && !chip.clipped, `${what}: chip ${i} is cut by nothing but its name's ellipsis`);
    if (chip.nameCut) assert.ok(chip.nameEllipsis, `${what}: chip ${i}'s name ends in an ellipsis`);
  });
}

const RUNNING = [
  { name: 'Social media', emoji: '📱' },
  { name: 'Evening reading', emoji: '📚' },
  { name: 'News sites', emoji: '📰' },
  { name: 'Shopping', emoji: '🛒' },
];

test('several running blocks: "+N" is right as soon as the row is drawn or resized, and no chip is cut by the row', async (t) => {
  for (const count of [3, 4])
    for (const zoom of ZOOMS)
      await t.test(`${count} blocks, ${zoom * 100} %`, async (t) => {
        const { app, page } = await open(t, dataWith(RUNNING.slice(0, count)), zoom, PLATFORMS.Linux);
        await visible(page, '.now-blocking-chip');
        const start = await rowAtNextFrame(page);
        await screenshot(page, `small-window-row-${count}-${zoom * 100}.png`);
        assert.equal(start.chips.length, count);
        assert.ok(start.more, 'some chips are out of sight');
        assertRowTells(start, 'drawn');
        assert.equal(await page.$eval('#now-blocking-chips', (el) => el.classList.contains('can-horizontal-scroll')), true);

        const { width, height } = viewportAt(zoom);
        for (const wider of [60, 140, 0]) {
          await page.setViewportSize({ width: width + wider, height });
          assertRowTells(await rowAtNextFrame(page), `${wider} pixels wider`);
        }

        await page.$eval('#now-blocking-chips', (el) => {
          el.scrollLeft = el.scrollWidth;
        });
        const end = await settledRow(page);
        assert.equal(end.chips.at(-1).out, false, 'the last chip is in view');
        if (count === 4) assert.ok(end.chips[0].out, 'the first chip is out of sight');
        assertClean(app);
      });
});

test('"+N" is right at once when the row comes back from behind the setup screen in a smaller window', async (t) => {
  const zoom = 1.2;
  const small = viewportAt(zoom);
  const { host, app, page } = await open(t, dataWith(RUNNING.slice(0, 3)), zoom, PLATFORMS.Linux, { viewport: { width: 1200, height: small.height } });
  assertRowTells(await rowAtNextFrame(page), 'wide');
  await page.click('#settings-btn');
  await visible(page, '#settings-modal');
  await page.click('#settings-setup-btn');
  await visible(page, '#migration-phase-post');
  await settled(host);
  await page.setViewportSize(small);
  await page.click('#migration-skip-btn');
  await visible(page, '#main-content');
  const back = await rowAtNextFrame(page);
  assert.ok(back.more, 'some chips are out of sight');
  assertRowTells(back, 'back');
  assertClean(app);
});

// Opened and closed in this order; "Busy" runs a block, "Work" is free.
const DIALOGS = [
  { name: 'stop', before: '.blocklist-card[data-id="r0"] .card-name', opener: '#start-block-btn', dialog: '#override-modal', cancel: '#cancel-override-btn', fields: ['#challenge-input'] },
  { name: 'pause', opener: '#pause-block-btn', dialog: '#pause-modal', cancel: '#cancel-pause-btn', fields: ['#pause-challenge-input'] },
  { name: 'start confirmation', before: '.blocklist-card[data-id="w"] .card-name', opener: '#start-block-btn', dialog: '#confirm-start-modal', cancel: '#cancel-start-btn' },
  { name: 'editor', opener: '.blocklist-card[data-id="w"] .card-edit-btn', dialog: '#blocklist-editor-modal', fields: ['#editor-website-input', '#editor-override-count'], keepOpen: true },
  { name: 'app picker', opener: '#editor-browse-apps', dialog: '#app-picker-modal', cancel: '#app-picker-cancel', after: '#editor-cancel-btn' },
  { name: 'settings', opener: '#settings-btn', dialog: '#settings-modal', fields: ['#theme-select'], keepOpen: true },
  { name: 'stop all', opener: '#override-all-btn', dialog: '#override-all-modal', cancel: '#cancel-override-all-btn' },
  { name: 'diagnostics', opener: '#settings-diagnostics-btn', dialog: '#diagnostics-modal', cancel: '#diagnostics-close-btn' },
];

// How far the dialog's body is scrolled, how far the focused control would reach under the
// sticky button row at the body's top, and whether `field` (else the focused control) lies wholly
// between the body's top edge and that row.
const dialogScroll = (page, selector, field) =>
  page.evaluate(
    ([selector, field]) => {
      const content = document.querySelector(selector).querySelector('.modal-content');
      const edge = content.getBoundingClientRect().top + content.clientTop;
      const buttons = content.querySelector('.modal-buttons');
      const el = field ? document.querySelector(field) : document.activeElement;
      const inRow = buttons.contains(el);
      const box = el.getBoundingClientRect();
      const row = buttons.getBoundingClientRect();
      const top = content.scrollTop;
      const clear = inRow || (box.top >= edge - 0.5 && box.bottom <= row.top + 0.5);
      return { top, underRowAtTop: inRow ? 0 : Math.max(0, box.bottom + top - row.top), clear };
    },
    [selector, field],
  );

// The dialog inside the window, its buttons in view and on top, its backdrop not scrolled.
const dialogFit = (page, selector) =>
  page.evaluate((selector) => {
    const modal = document.querySelector(selector);
    const content = modal.querySelector('.modal-content').getBoundingClientRect();
    const inWindow = (b) => b.top >= -0.5 && b.left >= -0.5 && b.bottom <= innerHeight + 0.5 && b.right <= innerWidth + 0.5;
    const inContent = (b) => b.top >= content.top - 0.5 && b.bottom <= content.bottom + 0.5;
    const buttons = [...modal.querySelectorAll('.modal-buttons button')].filter((b) => b.checkVisibility());
    const hidden = buttons.filter((b) => {
      const r = b.getBoundingClientRect();
      const hit = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
      return !inWindow(r) || !inContent(r) || !b.contains(hit);
    });
    return { inWindow: inWindow(content), hiddenButtons: hidden.map((b) => b.id || b.className), backdropScroll: modal.scrollTop, buttons: buttons.length };
  }, selector);

test('every dialog fits the window: its body scrolls inside it, its buttons stay in view and the backdrop never scrolls', async (t) => {
  for (const zoom of ZOOMS)
    await t.test(`${zoom * 100} %`, async (t) => {
      const { host, app, page } = await open(t, dataWith([{ name: 'Busy', emoji: '🔥' }]), zoom);
      for (const step of DIALOGS) {
        if (step.before) await page.click(step.before);
        await page.click(step.opener);
        await visible(page, step.dialog);
        await settled(host);
        const focusMoved = await page.evaluate((s) => document.querySelector(s).contains(document.activeElement), step.dialog);
        assert.ok(focusMoved, `${step.name}: the focus went into the dialog`);
        // The body opens at its top, moved on only as far as the focused control needs to
        // clear the button row; a field focused later is scrolled clear of it too.
        const opened = await dialogScroll(page, step.dialog);
        assert.ok(opened.clear, `${step.name}: the focused control clears the button row`);
        assert.ok(opened.top <= opened.underRowAtTop + 10, `${step.name}: opens at its top (${JSON.stringify(opened)})`);
        for (const field of step.fields ?? []) {
          await page.focus(field);
          await until(async () => (await dialogScroll(page, step.dialog, field)).clear);
        }
        const fit = await dialogFit(page, step.dialog);
        await screenshot(page, `small-window-dialog-${zoom * 100}-${step.name.replace(/ /g, '-')}.png`);
        assert.ok(fit.buttons > 0, step.name);
        assert.deepEqual(fit, { inWindow: true, hiddenButtons: [], backdropScroll: 0, buttons: fit.buttons }, step.name);
        if (step.keepOpen) continue;
        await page.click(step.cancel);
        await until(() => closed(page, step.dialog));
        if (step.after) await page.click(step.after);
      }
      assertClean(app);
    });
});

test('the schedule confirmation opens at its top, its heading in view', async (t) => {
  for (const zoom of ZOOMS)
    await t.test(`${zoom * 100} %`, async (t) => {
      const data = dataWith([]);
      data.settings.preferredStartMode = { w: true };
      const { app, page } = await open(t, data, zoom);
      await page.click('.blocklist-card[data-id="w"] .card-name');
      await visible(page, '#start-schedule-btn');
      await page.click('#start-schedule-btn');
      await visible(page, '#confirm-schedule-modal');
      const opened = await dialogScroll(page, '#confirm-schedule-modal', '#confirm-schedule-title');
      assert.deepEqual(opened, { top: 0, underRowAtTop: 0, clear: true }, 'the heading is in view');
      await screenshot(page, `small-window-schedule-confirmation-${zoom * 100}.png`);
      assertClean(app);
    });
});

// The web view's 120 % at 1280 wide and about 800 high lays the editor out in fractions of a
// device pixel: at some heights its body's edge falls a device pixel below the sticky row.
test('at 1280 × 800 and 120 % nothing of the scrolled body shows below the editor\'s button row', async (t) => {
  const data = dataWith([]);
  data.blocklists[0].websites = Array.from({ length: 80 }, (_, i) => `site-${i}.example`);
  for (const height of [790, 792, 793, 800])
    await t.test(`${height} high`, async (t) => {
      const { app, page } = await open(t, structuredClone(data), 1.2, PLATFORMS.macOS, {
        viewport: viewportAt(1.2, 1280, height),
        deviceScaleFactor: 1.2,
      });
      await page.click('.blocklist-card[data-id="w"] .card-edit-btn');
      await visible(page, '#blocklist-editor-modal');
      const strips = [];
      for (const part of [0.3, 0.5, 0.7]) {
        // The row's last pixels and whatever lies between it and the body's edge, clear of the corners.
        const clip = await page.$eval(
          '#blocklist-editor-content',
          (content, part) => {
            content.scrollTop = (content.scrollHeight - content.clientHeight) * part;
            const box = content.getBoundingClientRect();
            const bottom = box.top + content.clientTop + content.clientHeight;
            return { x: box.left + 24, y: bottom - 4, width: content.clientWidth - 48, height: 4 };
          },
          part,
        );
        const png = await page.screenshot({ clip });
        strips.push([...new Set((await pngPixels(page, png)).map((c) => c.join(',')))]);
      }
      assert.deepEqual(strips, [['255,255,255'], ['255,255,255'], ['255,255,255']], 'the button row reaches the body\'s edge');
      assertClean(app);
    });
});

test('the open import menu covers none of the editor\'s controls', async (t) => {
  for (const zoom of ZOOMS)
    await t.test(`${zoom * 100} %`, async (t) => {
      const { app, page } = await open(t, dataWith([]), zoom);
      await page.click('.blocklist-card[data-id="w"] .card-edit-btn');
      await visible(page, '#blocklist-editor-modal');
      await page.click('#editor-import-btn');
      await visible(page, '#editor-import-menu');
      // A control is covered where it and the menu overlap and the menu is what is drawn there
      // (the body, the menu in it, scrolls under the button row).
      const covered = await page.evaluate(() => {
        const menu = document.getElementById('editor-import-menu');
        const m = menu.getBoundingClientRect();
        const under = (r) => {
          const [left, right, top, bottom] = [Math.max(r.left, m.left), Math.min(r.right, m.right), Math.max(r.top, m.top), Math.min(r.bottom, m.bottom)];
          return right - left > 0.5 && bottom - top > 0.5 && menu.contains(document.elementFromPoint((left + right) / 2, (top + bottom) / 2));
        };
        return [...document.querySelectorAll('#blocklist-editor-content :is(button, input, select, textarea, summary, [tabindex])')]
          .filter((el) => !menu.contains(el) && el.checkVisibility() && under(el.getBoundingClientRect()))
          .map((el) => el.id || el.className);
      });
      await screenshot(page, `small-window-import-menu-${zoom * 100}.png`);
      assert.deepEqual(covered, []);
      assertClean(app);
    });
});

test('every target is at least 24 pixels or far enough from the next (axe target-size)', async (t) => {
  for (const zoom of ZOOMS)
    await t.test(`${zoom * 100} %`, async (t) => {
      const { app, page } = await open(t, dataWith([{ name: 'Busy', emoji: '🔥' }]), zoom, PLATFORMS.Linux);
      const found = [];
      const check = async (screen) => {
        const violations = await axeViolations(page, { rules: ['target-size'] });
        if (violations.length) found.push(`${screen}:\n${describeViolations(violations)}`);
      };
      await check('main screen');
      await page.click('.blocklist-card[data-id="w"] .card-edit-btn');
      await visible(page, '#blocklist-editor-modal');
      await page.click('#editor-import-btn');
      await visible(page, '#editor-import-menu');
      await check('editor with the import menu');
      assert.deepEqual(found, [], `\n${found.join('\n\n')}`);
      assertClean(app);
    });
});
