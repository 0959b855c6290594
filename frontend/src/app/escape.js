// Escape closes the topmost open layer and nothing else.
import { hooks } from './hooks.js';

// Popovers and menus in order of preference; each closer answers whether it closed something.
const popoverClosers = [];

export function registerEscapeCloser(closer, { first = false } = {}) {
  if (first) popoverClosers.unshift(closer);
  else popoverClosers.push(closer);
}

function closeTopModal() {
  const open = [...document.querySelectorAll('.modal')].filter((m) => !m.classList.contains('hidden'));
  if (open.length === 0) return false;
  let top = open[0];
  let topZ = Number.NEGATIVE_INFINITY;
  for (const modal of open) {
    const z = Number.parseInt(getComputedStyle(modal).zIndex, 10);
    const order = Number.isNaN(z) ? 0 : z;
    if (order >= topZ) {
      top = modal;
      topZ = order;
    }
  }
  const cancel = top.querySelector('.modal-buttons .cancel-btn, [id^="cancel-"], [id^="close-"]');
  if (cancel) cancel.click();
  else top.classList.add('hidden');
  return true;
}

export function handleEscape(event) {
  if (event.key !== 'Escape' || event.defaultPrevented) return;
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
