// The "BLOCKING NOW" row of the title bar: one chip per block or schedule that blocks now, each
// with its menu, or an idle text naming the next schedule start.
import { appData } from '../app/state.js';
import { hooks } from '../app/hooks.js';
import { byId, isShown, textPart } from '../app/dom.js';
import { focusPopupItem, wireArrowKeys } from '../app/layers.js';
import { translate, translateFormat, fillPlaceholders } from '../i18n/index.js';
import { leftText, startsWhenText } from './texts.js';
import { blockBlocks, isAlwaysOnBlock, findBlocklist, MINUTE_MS } from '../blocks/model.js';
import { actions } from '../blocks/actions.js';
import { iconSvg } from '../blocks/icons.js';

export function listNowBlocking(t = Date.now()) {
  const entries = [];
  for (const block of appData.activeBlocks) {
    if (!blockBlocks(block, t)) continue;
    const list = findBlocklist(appData, block.blocklistId);
    if (!list) continue;
    const alwaysOn = isAlwaysOnBlock(block);
    entries.push({ kind: 'block', id: block.id, blocklistId: list.id, list, until: alwaysOn ? null : block.endTime, isAlwaysOn: alwaysOn });
  }
  for (const schedule of appData.schedules) {
    if (!hooks.isScheduleActive(schedule, t)) continue;
    const list = findBlocklist(appData, schedule.blocklistId);
    if (!list) continue;
    entries.push({
      kind: 'schedule',
      id: schedule.id ?? schedule.blocklistId,
      blocklistId: list.id,
      list,
      schedule,
      until: hooks.scheduleWindowEnd(schedule, t) ?? null,
      isAlwaysOn: false,
    });
  }
  // The clock asks every second; one entry or none needs no ordering.
  if (entries.length < 2) return entries;
  const position = (e) => appData.blocklists.indexOf(e.list) * 2 + (e.kind === 'block' ? 0 : 1);
  return entries
    .map((entry, index) => ({ entry, index }))
    .sort((a, b) => position(a.entry) - position(b.entry) || a.index - b.index)
    .map(({ entry }) => entry);
}

export function earliestScheduleStart(t = Date.now()) {
  let best = null;
  for (const schedule of appData.schedules) {
    if (!Array.isArray(schedule.segments) || schedule.segments.length === 0) continue;
    if (!hooks.isScheduleAlive(schedule, t)) continue;
    const list = findBlocklist(appData, schedule.blocklistId);
    if (!list) continue;
    const pausedUntil = schedule.isPaused === true && typeof schedule.pauseEndTime === 'number' && schedule.pauseEndTime > t;
    const start = hooks.nextScheduleStart(schedule, pausedUntil ? schedule.pauseEndTime : t);
    if (typeof start !== 'number') continue;
    if (best === null || start < best.start) best = { start, list, schedule };
  }
  return best;
}

function untilText(entry, t) {
  if (entry.isAlwaysOn) return translate('nowBlockingAlways');
  if (typeof entry.until === 'number' && entry.until > t) return leftText(Math.ceil((entry.until - t) / MINUTE_MS));
  return '';
}

const emojiOf = (list) => (typeof list?.emoji === 'string' && list.emoji.trim() !== '' ? list.emoji.trim() : '🚫');

// --- the row ---------------------------------------------------------------------------------

let openMenu = null;

function rowParts() {
  const row = byId('now-blocking-row');
  if (!row) return null;
  let chips = byId('now-blocking-chips');
  if (!chips) {
    row.setAttribute('role', 'status');
    const heading = document.createElement('span');
    heading.id = 'now-blocking-heading';
    heading.className = 'now-blocking-heading';
    heading.setAttribute('data-drag-region', '');
    const dot = document.createElement('span');
    dot.className = 'now-blocking-dot';
    dot.setAttribute('data-drag-region', '');
    chips = document.createElement('div');
    chips.id = 'now-blocking-chips';
    chips.className = 'now-blocking-chips';
    chips.setAttribute('data-drag-region', '');
    row.append(heading, dot, chips);
  }
  return { row, heading: byId('now-blocking-heading'), chips };
}

// The clock redraws the idle row every second: writing only what changed keeps an unchanged row
// from being styled and painted again (a class or text written with its own value still is).
function setClass(el, name, on) {
  if (el.classList.contains(name) !== on) el.classList.toggle(name, on);
}

function setLabel(el, text) {
  if (el.getAttribute('aria-label') !== text) el.setAttribute('aria-label', text);
}

export function renderNowBlockingRow(t = Date.now()) {
  const parts = rowParts();
  if (!parts) return;
  const { row, heading, chips } = parts;
  const label = translate('nowBlockingLabel');
  if (heading.textContent !== label) heading.textContent = label;
  // The row belongs to the main screen; onboarding hides both.
  setClass(row, 'hidden', byId('main-content')?.classList.contains('hidden') ?? false);
  const entries = listNowBlocking(t);
  if (entries.length === 0) {
    closeChipMenu();
    setClass(row, 'idle', true);
    setClass(row, 'many-active-chips', false);
    const next = earliestScheduleStart(t);
    const text = next
      ? fillPlaceholders(translate('titleBarNextScheduleStarts'), {
          emoji: emojiOf(next.list),
          name: next.list.name ?? '',
          when: startsWhenText(next.start, t),
        })
      : translate('titleBarNoActiveBlocks');
    setLabel(row, text);
    const shown = chips.firstElementChild;
    if (chips.childElementCount === 1 && shown.classList.contains('now-blocking-idle') && shown.textContent === text) return;
    const idle = document.createElement('span');
    idle.className = 'now-blocking-idle';
    idle.setAttribute('data-drag-region', '');
    idle.textContent = text;
    idle.title = text;
    chips.replaceChildren(idle);
  } else {
    row.classList.remove('idle');
    row.classList.toggle('many-active-chips', entries.length > 2);
    row.setAttribute('aria-label', translate('nowBlockingLabel'));
    const keepOpen = openMenu && { kind: openMenu.kind, id: openMenu.id };
    closeChipMenu();
    chips.replaceChildren(...entries.map((entry) => chipFor(entry, t, entries.length > 2)));
    if (keepOpen) {
      const button = [...chips.querySelectorAll('.now-blocking-menu-btn')].find(
        (b) => b.dataset.kind === keepOpen.kind && b.dataset.id === keepOpen.id,
      );
      const entry = entries.find((e) => e.kind === keepOpen.kind && e.id === keepOpen.id);
      if (button && entry) openChipMenu(button, entry);
    }
  }
  requestAnimationFrame(updateScrollMark);
}

function chipFor(entry, t, labelled) {
  const chip = document.createElement('div');
  chip.className = 'now-blocking-chip';
  chip.dataset.kind = entry.kind;
  chip.dataset.id = entry.id;
  chip.append(textPart('chip-emoji', emojiOf(entry.list)), textPart('chip-name', entry.list.name ?? ''));
  const until = untilText(entry, t);
  if (until) chip.append(textPart('chip-until', until));
  const shown = (entry.list.name ?? '').trim() || emojiOf(entry.list);
  if (labelled) {
    // A name on a plain div is dropped by screen readers: the chip is a named group.
    chip.setAttribute('role', 'group');
    chip.setAttribute('aria-label', until ? `${shown}. ${until}` : shown);
  }
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'now-blocking-menu-btn';
  button.dataset.kind = entry.kind;
  button.dataset.id = entry.id;
  button.setAttribute('aria-label', translateFormat('nowBlockingMenuAriaFmt', { name: shown }));
  button.title = translate('nowBlockingMenuAria');
  button.setAttribute('aria-expanded', 'false');
  button.append(iconSvg('dots'));
  button.addEventListener('click', (event) => {
    event.stopPropagation();
    if (openMenu?.button === button) closeChipMenu();
    else openChipMenu(button, entry);
  });
  chip.append(button);
  return chip;
}

// --- the chip menu ---------------------------------------------------------------------------

export function closeChipMenu() {
  // Only openChipMenu puts a menu up, and it records it: with none recorded there is none to
  // look for (the idle row asks every second).
  if (!openMenu) return false;
  const menus = [...document.querySelectorAll('.now-blocking-menu')];
  const had = menus.length > 0;
  // The focus goes back to the chip's button, so a keyboard user stays where the menu was.
  if (menus.some((menu) => menu.contains(document.activeElement)) && openMenu.button.isConnected) openMenu.button.focus();
  for (const menu of menus) menu.remove();
  for (const b of document.querySelectorAll('.now-blocking-menu-btn')) b.setAttribute('aria-expanded', 'false');
  document.removeEventListener('click', openMenu.outside, true);
  openMenu = null;
  return had;
}

function menuItem(label, iconName, action, danger = false) {
  const item = document.createElement('button');
  item.type = 'button';
  item.className = `now-blocking-menu-item${danger ? ' danger' : ''}`;
  item.setAttribute('role', 'menuitem');
  const text = document.createElement('span');
  text.textContent = label;
  item.append(iconSvg(iconName), text);
  item.addEventListener('click', (event) => {
    event.stopPropagation();
    closeChipMenu();
    action();
  });
  return item;
}

function openChipMenu(button, entry) {
  closeChipMenu();
  const menu = document.createElement('div');
  menu.className = 'now-blocking-menu';
  menu.setAttribute('role', 'menu');
  menu.dataset.kind = entry.kind;
  menu.dataset.id = entry.id;
  menu.append(
    menuItem(translate('nowBlockingMenuEdit'), 'pencil', () => {
      actions.selectBlocklist(entry.blocklistId);
      hooks.openBlocklistEditor(entry.blocklistId);
    }),
    menuItem(translate('nowBlockingMenuPause'), 'pause', () => {
      if (entry.kind === 'block') actions.openPauseDialog(entry.id, null);
      else actions.openPauseDialog(null, { blocklistId: entry.blocklistId, isActiveNow: true });
    }),
    menuItem(
      translate('nowBlockingMenuStop'),
      'padlockOpen',
      () => {
        if (entry.kind === 'block') actions.openStopBlockChallenge(entry.id);
        else actions.openStopScheduleChallenge(entry.schedule);
      },
      true,
    ),
  );
  menu.style.position = 'absolute';
  menu.style.visibility = 'hidden';
  // Inside the main landmark while it shows (its box is the page's), so the items are in a landmark.
  const main = byId('main-content');
  (isShown(main) ? main : document.body).append(menu);
  const box = button.getBoundingClientRect();
  const width = menu.offsetWidth;
  const left = Math.min(Math.max(box.right - width, 8), window.innerWidth - width - 8);
  menu.style.left = `${left + window.scrollX}px`;
  menu.style.top = `${box.bottom + 4 + window.scrollY}px`;
  menu.style.visibility = '';
  button.setAttribute('aria-expanded', 'true');
  wireArrowKeys(menu, '.now-blocking-menu-item');
  focusPopupItem(menu, '.now-blocking-menu-item');
  const outside = (event) => {
    if (menu.contains(event.target) || button.contains(event.target)) return;
    closeChipMenu();
  };
  openMenu = { button, kind: entry.kind, id: entry.id, outside };
  // From the next turn on, so the click that opened it does not close it.
  setTimeout(() => {
    if (openMenu?.outside === outside) document.addEventListener('click', outside, true);
  }, 0);
}

// --- drag to scroll --------------------------------------------------------------------------

// The least of a name a chip at the row's end keeps beside its ellipsis; with less room it goes
// wholly out of sight.
const MIN_NAME_PX = 24;

function updateScrollMark() {
  const row = byId('now-blocking-row');
  const chips = byId('now-blocking-chips');
  if (!row || !chips) return;
  const shown = !row.classList.contains('hidden') && !row.classList.contains('idle');
  // "+N" takes room from the chips, which may hide one more: measured again until it agrees.
  for (let pass = 0; pass < 3; pass += 1) {
    fitEndChip(chips, shown);
    if (!updateHiddenCount(chips, shown)) break;
  }
  chips.classList.toggle('can-horizontal-scroll', shown && chips.scrollWidth - chips.clientWidth > 1);
}

// The chip the row's right edge would cut is cut by its own name's ellipsis instead, its emoji,
// time and menu whole; where even those do not fit, the row ends before it.
function fitEndChip(chips, shown) {
  chips.style.maxWidth = '';
  for (const chip of chips.querySelectorAll('.now-blocking-chip[style]')) chip.style.maxWidth = '';
  if (!shown) return;
  const view = chips.getBoundingClientRect();
  const cut = [...chips.querySelectorAll('.now-blocking-chip')].find((chip) => {
    const box = chip.getBoundingClientRect();
    return box.left < view.right - 1 && box.right > view.right + 1;
  });
  if (!cut) return;
  const box = cut.getBoundingClientRect();
  const name = cut.querySelector('.chip-name');
  const rest = box.width - (name?.getBoundingClientRect().width ?? 0);
  const room = view.right - box.left;
  if (name && room >= rest + MIN_NAME_PX) cut.style.maxWidth = `${room}px`;
  else if (box.left > view.left) chips.style.maxWidth = `${box.left - view.left}px`;
}

// "+N" after the row for the chips scrolled wholly out of sight, so a narrow window still tells
// that more blocks run; one partly in view counts as seen. The chips themselves stay in the row
// for a screen reader. Answers whether "+N" changed.
function updateHiddenCount(chips, shown) {
  let more = byId('now-blocking-more');
  const view = chips.getBoundingClientRect();
  const hidden = shown
    ? [...chips.querySelectorAll('.now-blocking-chip')].filter((chip) => {
        const box = chip.getBoundingClientRect();
        return box.left >= view.right - 1 || box.right <= view.left + 1;
      })
    : [];
  const before = more && !more.classList.contains('hidden') ? more.textContent : null;
  if (hidden.length === 0) {
    more?.classList.add('hidden');
    return before !== null;
  }
  if (!more) {
    more = document.createElement('span');
    more.id = 'now-blocking-more';
    more.className = 'now-blocking-more';
    more.setAttribute('aria-hidden', 'true');
    more.setAttribute('data-drag-region', '');
    chips.after(more);
  }
  more.textContent = `+${hidden.length}`;
  more.title = hidden.map((chip) => chip.querySelector('.chip-name')?.textContent || chip.querySelector('.chip-emoji')?.textContent).join(', ');
  more.classList.remove('hidden');
  return before !== more.textContent;
}

export function wireTitleBarScroll() {
  rowParts();
  const chips = byId('now-blocking-chips');
  if (!chips) return;
  let drag = null;
  let swallowNextClick = false;
  const end = () => {
    if (!drag) return;
    swallowNextClick = drag.moved;
    chips.classList.remove('is-dragging');
    drag = null;
  };
  chips.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || event.target.closest?.('.now-blocking-menu-btn')) return;
    if (!chips.classList.contains('can-horizontal-scroll')) return;
    event.preventDefault();
    event.stopPropagation();
    drag = { x: event.clientX, scroll: chips.scrollLeft, moved: false };
    chips.classList.add('is-dragging');
  });
  chips.addEventListener('mousemove', (event) => {
    if (!drag) return;
    const dx = event.clientX - drag.x;
    chips.scrollLeft = drag.scroll - dx;
    if (Math.abs(dx) > 3) drag.moved = true;
  });
  chips.addEventListener('mouseleave', end);
  window.addEventListener('mouseup', end);
  document.addEventListener(
    'click',
    (event) => {
      if (!swallowNextClick) return;
      swallowNextClick = false;
      if (event.target.closest?.('.now-blocking-menu-btn')) return;
      event.preventDefault();
      event.stopPropagation();
    },
    true,
  );
  // The row's size changes with the window, the zoom and its coming back from hidden (a screen
  // over the main one hides it): each is measured as it is drawn.
  new ResizeObserver(() => updateScrollMark()).observe(byId('now-blocking-row'));
  chips.addEventListener('scroll', updateScrollMark, { passive: true });
}
