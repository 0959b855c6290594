// Small DOM helpers. Text goes in as text; markup only ever comes from our own dictionary.
export const byId = (id) => document.getElementById(id);

export function show(el) {
  el?.classList.remove('hidden');
}
export function hide(el) {
  el?.classList.add('hidden');
}
export function setShown(el, shown) {
  el?.classList.toggle('hidden', !shown);
}
export const isShown = (el) => Boolean(el) && !el.classList.contains('hidden');

export function setText(el, text) {
  if (el) el.textContent = text ?? '';
}

// For dictionary markup only. {NAME} tokens become inline images of our own assets.
export function setMarkup(el, html, images = {}) {
  if (!el) return;
  el.innerHTML = String(html).replace(/\{([A-Z]+)\}/g, (whole, name) => {
    const image = images[name];
    if (!image) return whole;
    return `<img src="${image.src}" class="${image.className}" alt="" aria-hidden="true"> `;
  });
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export function warn(tag, message, error) {
  console.warn(`[${tag}] ${message}`, error);
}

// For values placed into dictionary markup: they stay text.
export const escapeHtml = (value) =>
  String(value ?? '').replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);

export function element(tag, className, text) {
  const el = document.createElement(tag);
  if (className) el.className = className;
  if (text !== undefined) el.textContent = text;
  return el;
}

// A button whose label reads `text` for `ms`, then its own label again.
export function flashLabel(button, text, ms) {
  if (!button) return;
  if (button.dataset.label === undefined) button.dataset.label = button.textContent;
  button.textContent = text;
  clearTimeout(button._flashTimer);
  button._flashTimer = setTimeout(() => {
    button.textContent = button.dataset.label;
    delete button.dataset.label;
  }, ms);
}
