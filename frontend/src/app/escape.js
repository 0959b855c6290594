// Escape closes the topmost open layer and nothing else.
import { hooks } from './hooks.js';
import { topLayer } from './layers.js';
import { keyOf } from './keys.js';

// Popovers and menus in order of preference; each closer answers whether it closed something.
const popoverClosers = [];

export function registerEscapeCloser(closer, { first = false } = {}) {
  if (first) popoverClosers.unshift(closer);
  else popoverClosers.push(closer);
}

function closeTopModal() {
  const top = topLayer('.modal');
  if (!top) return false;
  const cancel = top.querySelector('.modal-buttons .cancel-btn, [id^="cancel-"], [id^="close-"]');
  if (cancel) cancel.click();
  else top.classList.add('hidden');
  return true;
}

export function handleEscape(event) {
  if (keyOf(event) !== 'Escape' || event.defaultPrevented) return;
  let closed = false;
  if (hooks.closeTitleBarMenu()) closed = true;
  else if (document.activeElement?.matches?.('input[type="color"]')) {
    document.activeElement.blur();
    closed = true;
  } else if (popoverClosers.some((closer) => closer())) closed = true;
  else if (closeTopModal()) closed = true;
  else if (hooks.clearBlocklistSelection()) closed = true;
  if (closed) event.preventDefault();
}

export function wireEscape() {
  document.addEventListener('keydown', handleEscape);
}
