// Writes every static text of the page in the current language, then the computed ones.
import { translate, translateFormat, currentLanguage } from './index.js';
import { setMarkup } from '../app/dom.js';
import { CONFIG } from '../app/config.js';
import { inlineImages } from '../app/images.js';

// Screens whose texts are computed register a redraw here.
const redraws = [];
export function onLanguageApplied(redraw) {
  redraws.push(redraw);
}

const ATTRIBUTES = [
  ['i18nAria', 'aria-label'],
  ['i18nTitle', 'title'],
  ['i18nAlt', 'alt'],
  ['i18nPlaceholder', 'placeholder'],
];

export function applyStaticTexts(root = document) {
  // Screen readers pick their voice from the page's language.
  document.documentElement.lang = currentLanguage();
  document.body.dataset.language = currentLanguage();
  for (const el of root.querySelectorAll('[data-i18n]')) el.textContent = translate(el.dataset.i18n);
  const images = inlineImages();
  for (const el of root.querySelectorAll('[data-i18n-html]')) {
    setMarkup(el, translateFormat(el.dataset.i18nHtml, CONFIG), images);
  }
  // Several keys (separated by spaces) make one text, their parts joined by commas: a name that
  // holds a button's caption and then its label.
  for (const [dataKey, attribute] of ATTRIBUTES) {
    const selector = `[data-${dataKey.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`)}]`;
    for (const el of root.querySelectorAll(selector)) {
      el.setAttribute(attribute, el.dataset[dataKey].split(' ').map(translate).join(', '));
    }
  }
}

export function applyLanguage() {
  applyStaticTexts();
  for (const redraw of redraws) {
    try {
      redraw();
    } catch (error) {
      console.warn('[language] redraw failed:', error);
    }
  }
}
