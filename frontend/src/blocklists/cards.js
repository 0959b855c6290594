// The block-list cards under "My Blocklists": summary, badges, menu, selection and drag order.
import { appData } from '../app/state.js';
import { hooks } from '../app/hooks.js';
import { byId, keptNodes } from '../app/dom.js';
import { arrowTarget, focusOpenerFrom, focusPopupItem, moveRovingStop, wireArrowKeys } from '../app/layers.js';
import { keyOf } from '../app/keys.js';
import { currentLanguage, translate, translateFormat } from '../i18n/index.js';
import {
  DEFAULT_EMOJI,
  SCREEN_TIME_MARK,
  appNamesOf,
  isAlwaysOnBlock,
  normalizeScreenTimeSelection,
  runningBlockOf,
  screenTimeLabel,
  websiteDisplay,
} from './rules.js';
import { chooseBlocklist, selectedBlocklistId } from './select.js';
import { deleteBlocklist, duplicateBlocklist, storeOrder } from './actions.js';
import { appDisplayName } from '../editor/app-names.js';

const FALLBACK_STRIPE = 'linear-gradient(135deg, #4a00e0 0%, #8e2de2 100%)';
const SELECTED_FALLBACK = '#667eea';
const DRAG_THRESHOLD = 5;

// Unit words and remaining-time forms; the dictionary has no keys for them.
const FORMS = {
  en: {
    website: ['website', 'websites'],
    app: ['app', 'apps'],
    hm: (h, m) => `${h}h ${m}m left`,
    h: (h) => `${h}h left`,
    m: (m) => `${m}m left`,
  },
  da: {
    website: ['hjemmeside', 'hjemmesider'],
    app: ['app', 'apps'],
    hm: (h, m) => `${h}t ${m}m tilbage`,
    h: (h) => `${h}t tilbage`,
    m: (m) => `${m}m tilbage`,
  },
};
const forms = () => FORMS[currentLanguage()] ?? FORMS.en;
const word = (kind, n) => forms()[kind][n === 1 ? 0 : 1];

const ICONS = {
  pause: '<path d="M8 5v14M16 5v14" stroke="currentColor" stroke-width="3" stroke-linecap="round"/>',
  power: '<path d="M12 3v8M7 6.5a7 7 0 1 0 10 0" fill="none" stroke="currentColor" stroke-width="2.2" stroke-linecap="round"/>',
  hourglass: '<path d="M7 3h10M7 21h10M8 3c0 5 8 5 8 9s-8 4-8 9M16 3c0 5-8 5-8 9s8 4 8 9" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round"/>',
  calendar: '<rect x="4" y="5" width="16" height="15" rx="2" fill="none" stroke="currentColor" stroke-width="2"/><path d="M4 10h16M9 3v4M15 3v4" stroke="currentColor" stroke-width="2" stroke-linecap="round"/>',
  edit: '<path d="M4 20h4L19 9l-4-4L4 16z" fill="none" stroke="currentColor" stroke-width="2" stroke-linejoin="round"/>',
  more: '<circle cx="5" cy="12" r="2" fill="currentColor"/><circle cx="12" cy="12" r="2" fill="currentColor"/><circle cx="19" cy="12" r="2" fill="currentColor"/>',
};

function icon(name) {
  const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
  svg.setAttribute('viewBox', '0 0 24 24');
  svg.setAttribute('aria-hidden', 'true');
  svg.classList.add('card-icon');
  svg.innerHTML = ICONS[name];
  return svg;
}

function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

const isCssColor = (value) => typeof value === 'string' && value !== '' && globalThis.CSS?.supports?.('color', value);

// --- summary line ----------------------------------------------------------------------------

function namesPart(items, max) {
  const shown = items.slice(0, max).join(', ');
  return items.length > max ? `${shown}, ...` : shown;
}

export function summaryLine(list) {
  const websites = Array.isArray(list.websites) ? list.websites : [];
  const apps = appNamesOf(list);
  const selection = normalizeScreenTimeSelection(list);
  const details = list.showItemDetails !== false;
  const parts = [];
  if (websites.length > 0) {
    const head = `${websites.length} ${word('website', websites.length)}`;
    const max = apps.length === 0 && !selection ? 3 : 2;
    parts.push(details ? `${head} (${namesPart(websites.map(websiteDisplay), max)})` : head);
  }
  if (selection) {
    const label = screenTimeLabel(selection).replace(` ${SCREEN_TIME_MARK}`, '').replace(SCREEN_TIME_MARK, '').trim();
    const lead = apps.length > 0 ? `${apps.length} ${word('app', apps.length)} + ` : '';
    parts.push(`${lead}${label} via Screen Time`);
  } else if (apps.length > 0) {
    const head = `${apps.length} ${word('app', apps.length)}`;
    parts.push(details ? `${head} (${namesPart(apps.map((a) => appDisplayName(a)), 2)})` : head);
  }
  return parts.length === 0 ? translate('noItems') : parts.join(` ${translate('andWord')} `);
}

// --- badges ----------------------------------------------------------------------------------

const minutesUntil = (end, now) => Math.max(1, Math.ceil((end - now) / 60000));

function pausedText(minutes) {
  return minutes >= 60 ? `Paused ${Math.floor(minutes / 60)}h ${minutes % 60}m` : `Paused ${minutes}m`;
}

function leftText(minutes) {
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  if (h === 0) return forms().m(m);
  return m === 0 ? forms().h(h) : forms().hm(h, m);
}

function badge(className, iconName, text, running) {
  const node = el('span', `card-badge ${className}`);
  if (running) node.append(el('span', 'running-dot'));
  node.append(icon(iconName), el('span', 'card-badge-text', text));
  return node;
}

function blockBadge(block, now) {
  if (block.isPaused === true) {
    const end = typeof block.pauseEndTime === 'number' ? block.pauseEndTime : now;
    return badge('badge-paused', 'pause', pausedText(minutesUntil(end, now)), false);
  }
  if (isAlwaysOnBlock(block)) return badge('badge-always', 'power', 'Always', true);
  return badge('badge-running', 'hourglass', leftText(minutesUntil(block.endTime, now)), true);
}

const weekday = (date) => (date.getDay() + 6) % 7;
const minuteOfDay = (date) => date.getHours() * 60 + date.getMinutes();
const daysOf = (segment) => (Array.isArray(segment.days) ? segment.days : []);
const startOf = (s) => s.startHour * 60 + s.startMinute;
const endOf = (s) => s.endHour * 60 + s.endMinute;

// Minutes left of a segment that runs now, or null.
function runningSegmentLeft(segment, today, nowMinute) {
  const start = startOf(segment);
  const end = endOf(segment);
  const days = daysOf(segment);
  if (end > start) return days.includes(today) && nowMinute >= start && nowMinute < end ? end - nowMinute : null;
  if (days.includes(today) && nowMinute >= start) return 1440 - nowMinute + end;
  if (days.includes((today + 6) % 7) && nowMinute < end) return end - nowMinute;
  return null;
}

function nextStartMinutes(segments, today, nowMinute) {
  for (let d = 0; d < 7; d += 1) {
    const day = (today + d) % 7;
    const starts = segments
      .filter((s) => daysOf(s).includes(day))
      .map(startOf)
      .filter((start) => d > 0 || start > nowMinute)
      .sort((a, b) => a - b);
    if (starts.length > 0) return d * 1440 + starts[0] - nowMinute;
  }
  return null;
}

function scheduleBadgeText(schedule, list, now) {
  if (schedule.isPaused === true && typeof schedule.pauseEndTime === 'number' && schedule.pauseEndTime > now) {
    return { text: pausedText(minutesUntil(schedule.pauseEndTime, now)), running: false };
  }
  const date = new Date(now);
  const today = weekday(date);
  const nowMinute = minuteOfDay(date);
  const segments = Array.isArray(schedule.segments) ? schedule.segments : [];
  for (const segment of segments) {
    const left = runningSegmentLeft(segment, today, nowMinute);
    if (left !== null) return { text: leftText(left), running: true };
  }
  const next = nextStartMinutes(segments, today, nowMinute);
  if (next === null) return { text: translate('blocklistScheduleFallback'), running: false };
  const compact = String(list.name ?? '').trim().length > 26;
  const key = (unit) => `blocklistSchedule${compact ? 'Compact' : 'StartsIn'}${unit}Fmt`;
  if (next < 60) return { text: translateFormat(key('Minutes'), { n: next }), running: false };
  if (next < 1440) return { text: translateFormat(key('Hours'), { n: Math.floor(next / 60) }), running: false };
  return { text: translateFormat(key('Days'), { n: Math.floor(next / 1440) }), running: false };
}

// --- menus -----------------------------------------------------------------------------------

let openMenuId = null;

export function closeCardMenus() {
  const container = byId('blocklist-cards');
  const open = container ? [...container.querySelectorAll('.card-menu:not(.hidden)')] : [];
  for (const menu of open) focusOpenerFrom(menu, menu.closest('.blocklist-card')?.querySelector('.card-menu-btn'));
  for (const menu of open) menu.classList.add('hidden');
  for (const c of container?.querySelectorAll('.blocklist-card.menu-open') ?? []) c.classList.remove('menu-open');
  openMenuId = null;
  return open.length > 0;
}

function toggleMenu(id, menu) {
  const wasOpen = openMenuId === id && !menu.classList.contains('hidden');
  closeCardMenus();
  if (!wasOpen) {
    menu.classList.remove('hidden');
    menu.closest('.blocklist-card')?.classList.add('menu-open');
    openMenuId = id;
    focusPopupItem(menu, '[role="menuitem"]');
  }
}

// --- cards -----------------------------------------------------------------------------------

function emptyBox() {
  const box = el('button', 'blocklist-empty');
  box.type = 'button';
  box.id = 'blocklist-empty-box';
  box.append(el('span', 'blocklist-empty-title', translate('noBlocklistsYet')), el('span', 'blocklist-empty-hint', translate('clickHereCreateBlocklist')));
  box.addEventListener('click', () => hooks.openBlocklistEditor?.(null));
  return box;
}

// The cards are one radio group: the card bodies are its radios, one of them a Tab stop (while
// the focus is in the group the one it is on, else the chosen one, else the first). An arrow key
// moves the focus and chooses, as a radio group does; Enter or Space chooses too.
let rovingId = null;

const cardRadios = () => [...(byId('blocklist-cards')?.querySelectorAll('.blocklist-card [role="radio"]') ?? [])];

function onCardKey(event, id) {
  const key = keyOf(event);
  if (key === 'Enter' || key === ' ') {
    event.preventDefault();
    rovingId = id;
    chooseBlocklist(id);
    return;
  }
  const radios = cardRadios();
  const next = arrowTarget(key, radios.indexOf(event.currentTarget), radios.length);
  if (next < 0) return;
  event.preventDefault();
  const nextId = radios[next].closest('.blocklist-card').dataset.id;
  rovingId = nextId;
  moveRovingStop(radios, radios[next]);
  chooseBlocklist(nextId);
}

// The card of list `id` takes the focus, and is the group's stop meanwhile.
export function focusCard(id) {
  const radios = cardRadios();
  const radio = radios.find((r) => r.closest('.blocklist-card').dataset.id === id);
  if (!radio) return false;
  rovingId = id;
  moveRovingStop(radios, radio);
  return true;
}

// Tab comes back into the group at the chosen card, not at the one the focus left it from (for a
// button of a card too).
export function wireCardGroup() {
  byId('blocklist-cards')?.addEventListener('focusout', (event) => {
    if (event.relatedTarget?.matches?.('.blocklist-card [role="radio"]')) return;
    const radios = cardRadios();
    const stop = radios.find((r) => r.getAttribute('aria-checked') === 'true') ?? radios[0];
    for (const radio of radios) radio.tabIndex = radio === stop ? 0 : -1;
  });
}

function card(list, now, selectedId, stopId) {
  const node = el('div', 'blocklist-card');
  node.dataset.id = list.id;
  const running = runningBlockOf(appData, list.id, now);
  const schedule = appData.schedules.find((s) => s.blocklistId === list.id);
  if (running) node.classList.add('active');
  else if (schedule) node.classList.add('scheduled');
  const colour = isCssColor(list.color) ? list.color : null;
  if (selectedId === list.id) {
    node.classList.add('selected');
    node.style.setProperty('--card-selected-color', colour ?? SELECTED_FALLBACK);
  } else if (selectedId) node.classList.add('dimmed');

  const stripe = el('div', 'card-stripe');
  if (colour) stripe.style.backgroundColor = colour;
  else stripe.style.backgroundImage = FALLBACK_STRIPE;

  const body = el('div', 'card-body');
  const title = el('div', 'card-title-row');
  title.append(el('span', 'card-emoji', list.emoji || DEFAULT_EMOJI), el('span', 'card-name', list.name));
  const badges = el('span', 'card-badges');
  if (running) badges.append(blockBadge(running, now));
  if (schedule) {
    const { text, running: on } = scheduleBadgeText(schedule, list, now);
    badges.append(badge('badge-schedule', 'calendar', text, on));
  }
  title.append(badges);
  const summary = el('div', 'card-summary', summaryLine(list));
  // A summary too long for the card is cut; the tooltip holds the whole line.
  summary.title = summary.textContent;
  body.append(title, summary);
  body.setAttribute('role', 'radio');
  body.setAttribute('aria-checked', String(selectedId === list.id));
  body.tabIndex = stopId === list.id ? 0 : -1;
  body.addEventListener('keydown', (event) => onCardKey(event, list.id));

  const actions = el('div', 'card-actions');
  const edit = el('button', 'icon-btn card-edit-btn');
  edit.type = 'button';
  edit.title = translate('blocklistCardEditTooltip');
  edit.setAttribute('aria-label', translateFormat('blocklistCardEditAriaFmt', { name: list.name ?? '' }));
  edit.append(icon('edit'));
  edit.addEventListener('click', (event) => {
    event.stopPropagation();
    closeCardMenus();
    hooks.openBlocklistEditor?.(list.id);
  });
  const menuBtn = el('button', 'icon-btn card-menu-btn');
  menuBtn.type = 'button';
  menuBtn.title = translate('blocklistCardMenuTitle');
  menuBtn.setAttribute('aria-label', translateFormat('blocklistCardMenuAriaFmt', { name: list.name ?? '' }));
  menuBtn.append(icon('more'));
  const menu = el('div', 'card-menu hidden');
  menu.setAttribute('role', 'menu');
  const duplicate = el('button', 'card-menu-duplicate', translate('blocklistCardDuplicate'));
  const remove = el('button', 'card-menu-delete', translate('blocklistCardDelete'));
  for (const item of [duplicate, remove]) {
    item.type = 'button';
    item.setAttribute('role', 'menuitem');
  }
  menuBtn.addEventListener('click', (event) => {
    event.stopPropagation();
    toggleMenu(list.id, menu);
  });
  duplicate.addEventListener('click', (event) => {
    event.stopPropagation();
    closeCardMenus();
    const copy = duplicateBlocklist(list.id);
    if (copy) focusCard(copy.id);
  });
  remove.addEventListener('click', (event) => {
    event.stopPropagation();
    closeCardMenus();
    const nextId = node.nextElementSibling?.dataset.id ?? null;
    if (deleteBlocklist(list.id)) focusAfterDeletion(nextId);
  });
  menu.append(duplicate, remove);
  wireArrowKeys(menu, '[role="menuitem"]');
  if (openMenuId === list.id) {
    menu.classList.remove('hidden');
    node.classList.add('menu-open');
  }
  actions.append(edit, menuBtn, menu);

  node.append(stripe, body, actions);
  node.addEventListener('mousedown', (event) => beginPress(event, node));
  node.addEventListener('click', () => {
    if (suppressClick) {
      suppressClick = false;
      return;
    }
    chooseBlocklist(list.id);
  });
  return node;
}

// The card that took the deleted one's place, else "Add blocklist", holds the focus.
function focusAfterDeletion(nextId) {
  if (!focusCard(nextId)) byId('add-blocklist-btn')?.focus();
}

// Each card is kept per the id of its list: its handlers name the list by id only.
const kept = keptNodes();

export function renderBlocklistCards(now = Date.now()) {
  const container = byId('blocklist-cards');
  if (!container || drag) return;
  if (appData.blocklists.length === 0) {
    openMenuId = null;
    container.removeAttribute('role');
    container.replaceChildren(emptyBox());
    return;
  }
  container.setAttribute('role', 'radiogroup');
  container.setAttribute('aria-labelledby', 'blocklists-heading');
  if (!appData.blocklists.some((list) => list.id === openMenuId)) openMenuId = null;
  const selectedId = selectedBlocklistId();
  const has = (id) => appData.blocklists.some((list) => list.id === id);
  const inGroup = container.contains(document.activeElement);
  const stopId = [inGroup ? rovingId : null, selectedId].find(has) ?? appData.blocklists[0].id;
  const focused = focusedPart(container);
  kept.place(
    container,
    appData.blocklists.map((list) => kept.track(card(list, now, selectedId, stopId), list.id)),
  );
  // A redraw that replaced the focused card gives the focus to the same control of its new card.
  if (focused && !focused.element.isConnected) {
    const fresh = container.querySelector(`.blocklist-card[data-id="${CSS.escape(focused.id)}"] ${focused.part}`);
    fresh?.focus({ preventScroll: true });
  }
}

const PARTS = ['[role="radio"]', '.card-edit-btn', '.card-menu-btn', '.card-menu-duplicate', '.card-menu-delete'];

function focusedPart(container) {
  const element = document.activeElement;
  const cardNode = element && container.contains(element) ? element.closest('.blocklist-card') : null;
  const part = cardNode ? PARTS.find((selector) => element.matches(selector)) : null;
  return part ? { element, id: cardNode.dataset.id, part } : null;
}

// --- drag order ------------------------------------------------------------------------------

let drag = null; // {node, startY, moved}
let suppressClick = false;

function beginPress(event, node) {
  if (event.button !== 0 || event.target.closest('button, .card-menu')) return;
  event.preventDefault();
  drag = { node, startY: event.clientY, moved: false };
  document.addEventListener('mousemove', movePress);
  document.addEventListener('mouseup', endPress, { once: true });
}

function movePress(event) {
  if (!drag) return;
  if (!drag.moved) {
    if (Math.abs(event.clientY - drag.startY) <= DRAG_THRESHOLD) return;
    drag.moved = true;
    closeCardMenus();
    drag.node.classList.add('dragging');
  }
  const container = drag.node.parentElement;
  const others = [...container.querySelectorAll('.blocklist-card')].filter((c) => c !== drag.node);
  const before = others.find((c) => {
    const box = c.getBoundingClientRect();
    return box.top + box.height / 2 > event.clientY;
  });
  if (before) {
    if (drag.node.nextElementSibling !== before) container.insertBefore(drag.node, before);
  } else if (container.lastElementChild !== drag.node) container.append(drag.node);
}

function endPress() {
  document.removeEventListener('mousemove', movePress);
  const finished = drag;
  drag = null;
  if (!finished?.moved) return;
  suppressClick = true;
  setTimeout(() => {
    suppressClick = false;
  }, 0);
  finished.node.classList.remove('dragging');
  const ids = [...byId('blocklist-cards').querySelectorAll('.blocklist-card')].map((c) => c.dataset.id);
  storeOrder(ids).then(() => renderBlocklistCards());
}
