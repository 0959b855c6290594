// Dialogs as layers: an opened one takes the focus and keeps Tab inside itself; a closed one hands
// the focus back to what opened it. Every dialog shows and hides through its "hidden" class, so
// one watcher serves them all.
const LAYER = '.modal, [aria-modal="true"]';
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
  target?.focus();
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
  if (element?.isConnected && element.disabled) {
    focusWhenEnabled(element);
    return;
  }
  const card = listId ? document.querySelector(`.blocklist-card[data-id="${CSS.escape(listId)}"] [role="radio"]`) : null;
  if (fits(card)) card.focus();
  else if (above) focusInto(above);
}

const wasShown = new WeakMap();

function onLayerChange(layer) {
  const shown = shownNow(layer);
  if (shown === (wasShown.get(layer) ?? false)) return;
  wasShown.set(layer, shown);
  if (shown) {
    const element = openerOf(layer);
    openers.set(layer, { element, listId: element?.closest?.('.blocklist-card')?.dataset.id ?? null });
    focusInto(layer);
  } else focusBack(layer);
}

function trapTab(event) {
  if (event.key !== 'Tab' || event.defaultPrevented) return;
  const layer = topLayer();
  if (!layer) return;
  const stops = tabStops(layer);
  const at = stops.indexOf(document.activeElement);
  const wraps = !insideLayer(layer, document.activeElement) || (event.shiftKey ? at === 0 : at === stops.length - 1);
  if (!wraps && stops.length > 0) return;
  event.preventDefault();
  (event.shiftKey ? stops.at(-1) : stops[0])?.focus();
}

// Arrow keys, Home and End move the focus among a popup list's items; Enter and Space activate
// the focused button as usual, and Escape goes through the general Escape handling.
export function wireArrowKeys(container, itemSelector) {
  container.addEventListener('keydown', (event) => {
    if (!['ArrowUp', 'ArrowDown', 'Home', 'End'].includes(event.key)) return;
    const items = [...container.querySelectorAll(itemSelector)].filter(usable);
    if (items.length === 0) return;
    const at = items.indexOf(document.activeElement?.closest(itemSelector));
    let next;
    if (event.key === 'Home') next = 0;
    else if (event.key === 'End') next = items.length - 1;
    else if (at < 0) next = 0;
    else next = (at + (event.key === 'ArrowDown' ? 1 : -1) + items.length) % items.length;
    event.preventDefault();
    items[next].focus();
    items[next].scrollIntoView?.({ block: 'nearest' });
  });
}

// A popup list just shown: its chosen item (else its first) takes the focus.
export function focusPopupItem(container, itemSelector, chosenSelector = null) {
  const item = (chosenSelector && container.querySelector(chosenSelector)) || container.querySelector(itemSelector);
  item?.focus({ preventScroll: true });
}

export function wireLayers() {
  document.addEventListener('focusin', (event) => remember(event.target));
  document.addEventListener('click', (event) => remember(event.target?.closest?.(TABBABLE)), true);
  document.addEventListener('keydown', trapTab);
  const observer = new MutationObserver((records) => {
    const changed = new Set(records.map((record) => record.target).filter((el) => el instanceof HTMLElement && el.matches(LAYER)));
    for (const layer of changed) onLayerChange(layer);
  });
  observer.observe(document.body, { subtree: true, attributes: true, attributeFilter: ['class'] });
}
