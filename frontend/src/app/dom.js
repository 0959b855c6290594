// Small DOM helpers. Text goes in as text; markup only ever comes from our own dictionary.
export const byId = (id) => document.getElementById(id);

// An element already in the asked state is left alone: add and remove rewrite the class
// attribute even when it holds the class already, and periodic redraws ask again and again.
export function setShown(el, shown) {
  if (el && el.classList.contains('hidden') === shown) el.classList.toggle('hidden', !shown);
}
export const show = (el) => setShown(el, true);
export const hide = (el) => setShown(el, false);
export const isShown = (el) => Boolean(el) && !el.classList.contains('hidden');

// Rewriting a text with itself still costs a layout and a paint, so an element that holds exactly
// this text (and nothing else) is left alone.
export function setText(el, text) {
  if (!el) return;
  const value = String(text ?? '');
  const only = el.firstChild;
  const same = value === '' ? only === null : only !== null && only === el.lastChild && only.nodeType === 3 && only.data === value;
  if (!same) el.textContent = value;
}

// For dictionary markup only. {NAME} tokens become inline images of our own assets.
export function setMarkup(el, html, images = {}) {
  if (!el) return;
  el.innerHTML = String(html).replace(/\{([A-Z]+)\}/g, (whole, name) => {
    const image = images[name];
    if (!image) return whole;
    return `<img loading="lazy" src="${image.src}" class="${image.className}" alt="" aria-hidden="true"> `;
  });
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export function warn(tag, message, error) {
  console.warn(`[${tag}] ${message}`, error);
}

// For values placed into dictionary markup: they stay text.
export const escapeHtml = (value) =>
  String(value ?? '').replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);

// Periodic redraws build their nodes afresh; a shown node equal to its fresh twin and built from
// the same source (the thing its handlers act on) stays in place instead of being laid out and
// painted again.
export function keptNodes() {
  const sourceOf = new WeakMap();
  return {
    track(node, source) {
      sourceOf.set(node, source);
      return node;
    },
    same: (old, fresh) => Boolean(old) && sourceOf.has(old) && sourceOf.get(old) === sourceOf.get(fresh) && old.isEqualNode(fresh),
    // Puts `fresh` into `container`, keeping each shown child that is the same as its fresh twin.
    place(container, fresh) {
      const shown = [...container.children];
      const next = fresh.map((node, index) => (this.same(shown[index], node) ? shown[index] : node));
      if (next.length !== shown.length) {
        container.replaceChildren(...next);
        return;
      }
      next.forEach((node, index) => {
        if (node !== shown[index]) shown[index].replaceWith(node);
      });
    },
  };
}

export function element(tag, className, text) {
  const el = document.createElement(tag);
  if (className) el.className = className;
  if (text !== undefined) el.textContent = text;
  return el;
}

// WebKitGTK tells no change of a live element's name, so a screen reader that keeps names goes on
// reading the old one. Out of the layout and back, the element gets a new accessible object, read
// afresh; the element keeps its listeners and its focus.
export function renewAccessibleName(el) {
  if (!el?.isConnected) return;
  const display = el.style.display;
  el.style.display = 'none';
  el.getBoundingClientRect();
  el.style.display = display;
}

// A piece of text in a row laid out as flex or grid. A block, never a span: WebKitGTK leaves a
// role-less span that is a flex or grid item out of its accessibility tree, and its text with it.
export const textPart = (className, text) => element('div', className, text);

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
