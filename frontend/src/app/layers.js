// Dialogs as layers: an opened one takes the focus and keeps Tab inside itself; a closed one hands
// the focus back to what opened it. Every dialog and screen shows and hides through its "hidden"
// class, so one watcher serves them all: it also hands on a focus that a hidden or removed control
// took with it, which WebKitGTK would otherwise leave nowhere (Tab no longer enters the page).
import { keyOf } from './keys.js';

const LAYER = '.modal, [aria-modal="true"]';
const SCREEN = '.onboarding-pane, #main-content';
const TABBABLE = 'a[href], button, input, select, textarea, summary, [tabindex]';
const FIELD = 'input:not([type="hidden"]):not([type="checkbox"]):not([type="radio"]), select, textarea';

const shownNow = (el) => !el.classList.contains('hidden');
const rendered = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden';
const usable = (el) => !el.disabled && !el.closest('.hidden') && rendered(el);

// Popovers placed outside their dialog's box (for stacking) name it in data-layer.
const insideLayer = (layer, el) => Boolean(el) && (layer.contains(el) || el.closest?.(`[data-layer="${layer.id}"]`) !== null);

// The topmost shown layer by stacking order; a later one wins a tie.
export function topLayer(selector = LAYER) {
  let top = null;
  let topZ = Number.NEGATIVE_INFINITY;
  for (const layer of document.querySelectorAll(selector)) {
    if (!shownNow(layer)) continue;
    const z = Number.parseInt(getComputedStyle(layer).zIndex, 10);
    const order = Number.isNaN(z) ? 0 : z;
    if (order >= topZ) {
      top = layer;
      topZ = order;
    }
  }
  return top;
}

export const tabStops = (root) => [...root.querySelectorAll(TABBABLE)].filter((el) => el.tabIndex >= 0 && usable(el));

// The controls the user last focused or clicked, newest last: the opener of a dialog that took
// the focus in its own opening code is the newest one outside it.
const recent = [];
function remember(el) {
  if (!(el instanceof HTMLElement) || el === document.body) return;
  const at = recent.indexOf(el);
  if (at >= 0) recent.splice(at, 1);
  recent.push(el);
  if (recent.length > 8) recent.shift();
}

const openers = new WeakMap(); // layer -> {element, listId}

// The control that last had the focus, and the one it is moving to while it moves (a popup that
// closes as the focus leaves it must not hand on a focus that is on its way).
let held = null;
let movingTo = null;
// The opener of a dialog that closed while its screen was hidden (a screen opened from the dialog
// took its place): it takes the focus when that screen goes.
let hiddenOpener = null;

function openerOf(layer) {
  const active = document.activeElement;
  if (active && active !== document.body && !insideLayer(layer, active)) return active;
  return recent.findLast((el) => el.isConnected && !insideLayer(layer, el)) ?? null;
}

function focusInto(layer) {
  if (insideLayer(layer, document.activeElement)) return;
  const stops = tabStops(layer);
  const target =
    stops.find((el) => el.matches(FIELD)) ??
    stops.find((el) => el.matches('.modal-buttons .primary-btn, .primary-btn')) ??
    stops[0];
  target?.focus({ preventScroll: true });
}

function scrollToTop(layer) {
  layer.scrollTop = 0;
  for (const box of layer.querySelectorAll('.modal-content')) box.scrollTop = 0;
}

// A control focused in a dialog's body is scrolled clear of the sticky button row (and of the
// body's top edge); the row's own buttons are always in view.
function revealInDialog(el) {
  const box = el.closest('.modal-content');
  if (!box || el.closest('.modal-buttons') || !usable(el)) return;
  const row = [...box.querySelectorAll('.modal-buttons')].find((r) => r.closest('.modal-content') === box && rendered(r));
  const area = box.getBoundingClientRect();
  const top = area.top + box.clientTop;
  const bottom = row ? Math.min(area.bottom, row.getBoundingClientRect().top) : area.bottom - box.clientTop;
  const r = el.getBoundingClientRect();
  if (r.height > bottom - top) return;
  const margin = 8;
  if (r.bottom > bottom) box.scrollTop += Math.min(r.bottom - bottom + margin, r.top - top);
  else if (r.top < top) box.scrollTop -= top - r.top + margin;
}

function onDialogFocus(el) {
  if (!(el instanceof HTMLElement) || !el.closest('.modal-content')) return;
  // After the browser's own scroll for the focus, before the frame is drawn.
  requestAnimationFrame(() => {
    if (document.activeElement === el) revealInDialog(el);
  });
}

// A button busy with what its dialog asked for (disabled meanwhile) takes the focus back once it is
// free again, unless the user has moved it elsewhere by then.
function focusWhenEnabled(element) {
  const watch = new MutationObserver(() => {
    if (element.disabled) return;
    watch.disconnect();
    const active = document.activeElement;
    if (element.isConnected && (!active || active === document.body)) element.focus();
  });
  watch.observe(element, { attributes: true, attributeFilter: ['disabled'] });
}

// The card of the list an opener sat in stands for it when a redraw replaced it.
function focusBack(layer) {
  const active = document.activeElement;
  if (active && active !== document.body && !insideLayer(layer, active)) return;
  const { element, listId } = openers.get(layer) ?? {};
  openers.delete(layer);
  const above = topLayer();
  const fits = (el) => el?.isConnected && usable(el) && (!above || insideLayer(above, el));
  if (fits(element)) {
    element.focus();
    return;
  }
  if (element?.isConnected && !element.disabled && !usable(element)) hiddenOpener = element;
  if (element?.isConnected && element.disabled) {
    // It stands for the focus meanwhile, so that nothing else takes it.
    held = element;
    focusWhenEnabled(element);
    return;
  }
  const card = listId ? document.querySelector(`.blocklist-card[data-id="${CSS.escape(listId)}"] [role="radio"]`) : null;
  if (fits(card)) card.focus();
  else focusWhatIsShown();
}

// The screen shown now; the panes lie over the main screen, later ones over earlier ones.
const shownScreen = () => [...document.querySelectorAll(SCREEN)].findLast((el) => shownNow(el) && rendered(el)) ?? null;

// A sensible control of what is shown now: a hidden dialog's opener that is back, else in a layer
// the control used last there, else the layer's first field or button, else the screen's first
// control or its heading (a screen opened anew starts at its top, not where it was left, and
// keeps its scroll). Answers whether the focus found a place.
function focusWhatIsShown() {
  const layer = topLayer();
  const within = layer ?? shownScreen();
  if (!within) return false;
  const inside = (el) => (layer ? insideLayer(layer, el) : within.contains(el));
  const fits = (el) => el?.isConnected && inside(el) && usable(el);
  const back = fits(hiddenOpener) ? hiddenOpener : layer ? recent.findLast(fits) : null;
  if (back === hiddenOpener) hiddenOpener = null;
  if (back) back.focus();
  else if (layer) focusInto(layer);
  else {
    const first = tabStops(within)[0];
    const heading = first ? null : [...within.querySelectorAll('h1, h2, h3')].find(usable);
    if (heading && !heading.hasAttribute('tabindex')) heading.tabIndex = -1;
    const target = first ?? heading;
    if (!target) return false;
    target.focus({ preventScroll: true });
  }
  return true;
}

// The focused control went (hidden with its screen, dialog or menu, or removed by a redraw) and
// nothing took the focus since. A screen that comes up only after an answer gets it then: each
// later change tries again until something is shown.
function focusWasLost() {
  if (!held || (movingTo?.isConnected && !movingTo.closest('.hidden'))) return false;
  const active = document.activeElement;
  if (active && active !== document.body && active !== held) return false;
  return !held.isConnected || held.closest('.hidden') !== null;
}

const wasShown = new WeakMap();

// A dialog that closed as another one opened in its place (Settings for "Stop all") keeps its
// opener while it waits: coming back it has it still, and if the other one closes without it
// the focus goes to that opener.
const waiting = new Map(); // layer -> {entry, over}

function onLayerChange(layer, opened, closedNow) {
  wasShown.set(layer, shownNow(layer));
  if (shownNow(layer)) {
    const back = waiting.get(layer);
    waiting.delete(layer);
    if (back && closedNow.includes(back.over)) openers.set(layer, back.entry);
    else {
      const element = openerOf(layer);
      openers.set(layer, { element, listId: element?.closest?.('.blocklist-card')?.dataset.id ?? null });
    }
    // A dialog opens at its top, moved on only as far as the control given the focus needs.
    focusInto(layer);
    scrollToTop(layer);
    if (insideLayer(layer, document.activeElement)) revealInDialog(document.activeElement);
    return;
  }
  // Another one opened in its place, unless that one comes back from this one.
  const over = opened.find((other) => other !== layer && waiting.get(other)?.over !== layer);
  if (over) {
    waiting.set(layer, { entry: openers.get(layer), over });
    openers.delete(layer);
    return;
  }
  for (const [under, { entry, over: above }] of waiting) {
    if (above !== layer || opened.includes(under)) continue;
    waiting.delete(under);
    const element = openers.get(layer)?.element;
    if (entry && (!element || insideLayer(under, element))) openers.set(layer, entry);
  }
  focusBack(layer);
}

// The element that has the focus, inside open shadow roots too (the emoji picker's).
function focusedDeep() {
  let el = document.activeElement;
  while (el?.shadowRoot?.activeElement) el = el.shadowRoot.activeElement;
  return el;
}

// The light-DOM element an element of a shadow root lies in, for ordering.
function placeOf(el) {
  let at = el;
  while (at.getRootNode() instanceof ShadowRoot) at = at.getRootNode().host;
  return at;
}

// A layer's stops in order, those of an open shadow root in its host's place.
function stopsWithin(root) {
  const stops = [];
  for (const el of root.querySelectorAll('*')) {
    if (el.matches(TABBABLE) && el.tabIndex >= 0 && usable(el)) stops.push(el);
    else if (el.shadowRoot && usable(el)) stops.push(...stopsWithin(el.shadowRoot));
  }
  return stops;
}

// With no layer open, Tab past the page's last control goes to its first (Shift+Tab the other
// way): left to the browser, the focus would leave the page for the window's bare view, a stop
// where nothing has the focus.
function wrapPage(event) {
  const stops = stopsWithin(document.body);
  const back = event.shiftKey;
  if (stops.length === 0 || focusedDeep() !== (back ? stops[0] : stops.at(-1))) return;
  event.preventDefault();
  (back ? stops.at(-1) : stops[0]).focus();
}

// Tab and Shift+Tab go round the top layer, or round the popover of it that holds the focus.
function trapTab(event) {
  if (keyOf(event) !== 'Tab' || event.defaultPrevented) return;
  const layer = topLayer();
  if (!layer) return wrapPage(event);
  const active = document.activeElement;
  const popover = active?.closest?.(`[data-layer="${layer.id}"]`);
  const scope = popover && !layer.contains(active) ? popover : layer;
  const stops = stopsWithin(scope);
  const back = event.shiftKey;
  let wraps = !insideLayer(layer, active) || stops.length === 0;
  if (!wraps) {
    const focused = focusedDeep();
    const at = stops.indexOf(focused);
    if (at >= 0) wraps = back ? at === 0 : at === stops.length - 1;
    else {
      // On a control that is no stop (a heading the dialog focused): by where it lies.
      const place = placeOf(focused);
      const ahead = (stop) => place.compareDocumentPosition(placeOf(stop)) & Node.DOCUMENT_POSITION_FOLLOWING;
      wraps = back ? stops.every(ahead) : !stops.some(ahead);
    }
  }
  if (!wraps) return;
  event.preventDefault();
  (back ? stops.at(-1) : stops[0])?.focus();
}

const STEPS = { ArrowDown: 1, ArrowRight: 1, ArrowUp: -1, ArrowLeft: -1 };

// The index an arrow key, Home or End moves to from item `at` of `count`, round the ends; -1 for
// any other key. `arrows` are the arrow keys that count.
export function arrowTarget(key, at, count, arrows = Object.keys(STEPS)) {
  if (count === 0) return -1;
  if (key === 'Home') return 0;
  if (key === 'End') return count - 1;
  if (!arrows.includes(key)) return -1;
  if (at < 0) return 0;
  return (at + STEPS[key] + count) % count;
}

// A group that is one Tab stop: `item` becomes the stop and takes the focus.
export function moveRovingStop(items, item) {
  for (const other of items) other.tabIndex = other === item ? 0 : -1;
  item.focus();
}

// Arrow keys, Home and End move the focus among a popup list's items; Enter and Space activate
// the focused button as usual, and Escape goes through the general Escape handling.
export function wireArrowKeys(container, itemSelector) {
  const keys = ['ArrowUp', 'ArrowDown', 'Home', 'End'];
  container.addEventListener('keydown', (event) => {
    const key = keyOf(event);
    if (!keys.includes(key)) return;
    const items = [...container.querySelectorAll(itemSelector)].filter(usable);
    const at = items.indexOf(document.activeElement?.closest(itemSelector));
    const next = arrowTarget(key, at, items.length, keys);
    if (next < 0) return;
    event.preventDefault();
    items[next].focus();
    items[next].scrollIntoView?.({ block: 'nearest' });
  });
}

// A popup closes once the focus moves on to a control outside `root` (the popup and its opener);
// a press on its own text, which focuses nothing, leaves it open.
export function closeWhenFocusLeaves(root, close) {
  root.addEventListener('focusout', (event) => {
    const to = event.relatedTarget;
    if (to instanceof Node && !root.contains(to)) close();
  });
}

// A popup that closes with the focus inside hands it to its opener.
export function focusOpenerFrom(popup, opener) {
  if (popup?.contains(document.activeElement)) opener?.focus();
}

// A popup list just shown: its chosen item (else its first) takes the focus.
export function focusPopupItem(container, itemSelector, chosenSelector = null) {
  const item = (chosenSelector && container.querySelector(chosenSelector)) || container.querySelector(itemSelector);
  item?.focus({ preventScroll: true });
}

// The second press of a double click that opened a layer with its first one lands on that layer,
// where it would select text and take the focus from the field the layer gave it: it does nothing.
let layerOpenedSincePress = false;
let swallowedPress = false;

function onPress(event) {
  const layer = layerOpenedSincePress ? topLayer() : null;
  layerOpenedSincePress = false;
  swallowedPress = layer !== null && event.detail > 1 && insideLayer(layer, event.target);
  if (swallowedPress) event.preventDefault();
}

function onPressClick(event) {
  if (!swallowedPress) return;
  if (event.type === 'dblclick' || event.detail > 1) {
    event.preventDefault();
    event.stopPropagation();
  }
  if (event.type === 'dblclick') swallowedPress = false;
}

export function wireLayers() {
  document.addEventListener('focusin', (event) => {
    remember(event.target);
    onDialogFocus(event.target);
    movingTo = null;
    if (event.target instanceof HTMLElement) held = event.target;
  });
  // Before any popup's own focusout closes it.
  document.addEventListener(
    'focusout',
    (event) => {
      movingTo = event.relatedTarget instanceof HTMLElement ? event.relatedTarget : null;
    },
    true,
  );
  document.addEventListener('click', (event) => remember(event.target?.closest?.(TABBABLE)), true);
  document.addEventListener('keydown', trapTab);
  document.addEventListener('mousedown', onPress, true);
  document.addEventListener('click', onPressClick, true);
  document.addEventListener('dblclick', onPressClick, true);
  const observer = new MutationObserver((records) => {
    const changed = new Set(
      records
        .filter((record) => record.type === 'attributes')
        .map((record) => record.target)
        .filter((el) => el instanceof HTMLElement && el.matches(LAYER) && shownNow(el) !== (wasShown.get(el) ?? false)),
    );
    // Those that closed first: one that opened in a closed one's place takes the focus after.
    const opened = [...changed].filter(shownNow);
    const closedNow = [...changed].filter((layer) => !shownNow(layer));
    if (opened.length > 0) layerOpenedSincePress = true;
    for (const layer of [...closedNow, ...opened]) onLayerChange(layer, opened, closedNow);
    if (focusWasLost()) focusWhatIsShown();
  });
  observer.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['class'] });
}
