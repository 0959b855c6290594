// Emoji and colour swatches of the editor, the dialog's tint and the floating emoji picker.
import { byId, hide, show, isShown } from '../app/dom.js';
import { appData } from '../app/state.js';
import { DEFAULT_EMOJI } from '../blocklists/rules.js';
import { translate } from '../i18n/index.js';
import { arrowTarget, focusOpenerFrom, moveRovingStop } from '../app/layers.js';
import { keyOf } from '../app/keys.js';

export const EMOJI_PALETTE = Object.freeze(['🎯', '💪', '📚', '🚫', '🌳', '🎉', '🛏️', '🎹']);
export const COLOR_PALETTE = Object.freeze([
  ['#B8D1DE', 'colorSky'],
  ['#B3D2C8', 'colorSeafoam'],
  ['#BCD9B6', 'colorFern'],
  ['#EBDCB6', 'colorLinen'],
  ['#EECAAD', 'colorPeach'],
  ['#E7B3A8', 'colorTerracotta'],
  ['#E1BAC3', 'colorRose'],
  ['#C8B9D6', 'colorLilac'],
]);
const CUSTOM_COLOR_START = '#B8D1DE';
const MARGIN = 8;

const choice = {
  emoji: DEFAULT_EMOJI, // the selected emoji, or null
  customEmoji: null, // what the "+" swatch holds
  color: null, // the selected colour, or null
  customColor: null, // what the custom swatch holds, once chosen
  customColorSelected: false,
};

export const selectedEmoji = () => choice.emoji;
export const selectedColor = () => (choice.customColorSelected ? choice.customColor : choice.color);

const usedBy = (key) => new Set(appData.blocklists.map((list) => list[key]).filter(Boolean));
const sameColor = (a, b) => typeof a === 'string' && typeof b === 'string' && a.toLowerCase() === b.toLowerCase();

// --- tint ------------------------------------------------------------------------------------

export function rgbOf(color) {
  const text = String(color ?? '').trim();
  const hex = /^#([0-9a-f]+)$/i.exec(text);
  if (hex) {
    const digits = hex[1];
    if (digits.length === 3) return [...digits].map((d) => Number.parseInt(d + d, 16));
    if (digits.length >= 6) return [0, 2, 4].map((i) => Number.parseInt(digits.slice(i, i + 2), 16));
    return null;
  }
  if (/^rgb/i.test(text)) {
    const numbers = text.match(/-?\d+(\.\d+)?/g);
    if (numbers && numbers.length >= 3) return numbers.slice(0, 3).map(Number);
  }
  return null;
}

export function textColorFor(color) {
  const rgb = rgbOf(color);
  if (!rgb) return '#ffffff';
  const [r, g, b] = rgb;
  return (0.299 * r + 0.587 * g + 0.114 * b) / 255 > 0.5 ? '#000000' : '#ffffff';
}

function applyTint() {
  const content = byId('blocklist-editor-content');
  if (!content) return;
  const color = selectedColor();
  if (typeof color === 'string' && color.startsWith('#')) {
    content.classList.add('tinted');
    content.style.setProperty('--editor-tint', color);
    content.style.setProperty('--editor-tint-text', textColorFor(color));
  } else removeTint();
}

export function removeTint() {
  const content = byId('blocklist-editor-content');
  content?.classList.remove('tinted');
  content?.style.removeProperty('--editor-tint');
  content?.style.removeProperty('--editor-tint-text');
}

// --- drawing ---------------------------------------------------------------------------------

// Each row is a radio group and one Tab stop, its chosen swatch (else its first): an arrow key
// moves the focus along it and chooses, Space or Enter chooses, as on the cards.
function markChosen(node, chosen) {
  node.setAttribute('role', 'radio');
  node.setAttribute('aria-checked', String(chosen));
  node.classList.toggle('selected', chosen);
}

function placeStop(row) {
  const swatches = [...row.querySelectorAll('[role="radio"]')];
  const stop = swatches.find((node) => node.getAttribute('aria-checked') === 'true') ?? swatches[0];
  for (const node of swatches) node.tabIndex = node === stop ? 0 : -1;
  return stop;
}

// A redraw while the row holds the focus gives it to the chosen swatch.
function redrawRow(row, swatches) {
  const focused = row.contains(document.activeElement);
  row.replaceChildren(...swatches);
  const stop = placeStop(row);
  if (focused) stop?.focus({ preventScroll: true });
}

function swatchButton(className, selected) {
  const button = document.createElement('button');
  button.type = 'button';
  button.className = `swatch ${className}`;
  markChosen(button, selected);
  return button;
}

function renderEmojiSwatches() {
  const row = byId('editor-emoji-swatches');
  if (!row) return;
  const buttons = EMOJI_PALETTE.map((emoji) => {
    const button = swatchButton('emoji-swatch', choice.customEmoji === null && choice.emoji === emoji);
    button.textContent = emoji;
    button.addEventListener('click', () => {
      choice.emoji = emoji;
      choice.customEmoji = null;
      closeEmojiPicker();
      renderEmojiSwatches();
    });
    return button;
  });
  const custom = swatchButton('emoji-swatch emoji-custom', choice.customEmoji !== null && choice.emoji === choice.customEmoji);
  custom.id = 'editor-emoji-custom';
  custom.textContent = choice.customEmoji ?? '+';
  custom.title = translate('chooseEmoji');
  // The "+" it shows is no name.
  if (choice.customEmoji === null) custom.setAttribute('aria-label', translate('chooseEmoji'));
  custom.addEventListener('click', (event) => {
    event.stopPropagation();
    toggleEmojiPicker(custom);
  });
  redrawRow(row, [...buttons, custom]);
}

function renderColorSwatches() {
  const row = byId('editor-color-swatches');
  if (!row) return;
  const buttons = COLOR_PALETTE.map(([color, nameKey]) => {
    const title = translate(nameKey);
    const button = swatchButton('color-swatch', !choice.customColorSelected && sameColor(choice.color, color));
    button.style.backgroundColor = color;
    button.title = title;
    button.setAttribute('aria-label', title);
    button.dataset.color = color;
    button.addEventListener('click', () => {
      choice.color = color;
      choice.customColorSelected = false;
      renderColorSwatches();
      applyTint();
    });
    return button;
  });
  // The box is a label round the colour field, which takes the pointer's clicks and opens the
  // system's colour chooser; the radio the keyboard reaches lies beside the field in it, not
  // round it.
  const custom = document.createElement('label');
  custom.className = 'swatch color-swatch color-custom';
  custom.title = translate('customColor');
  if (choice.customColor) custom.style.backgroundColor = choice.customColor;
  const radio = document.createElement('span');
  radio.id = 'editor-color-custom';
  radio.className = 'color-custom-radio';
  radio.setAttribute('aria-label', translate('customColor'));
  if (!choice.customColor) radio.textContent = '+';
  markChosen(radio, choice.customColorSelected);
  custom.classList.toggle('selected', choice.customColorSelected);
  const input = document.createElement('input');
  input.type = 'color';
  input.id = 'editor-color-input';
  input.tabIndex = -1;
  input.value = choice.customColor ?? CUSTOM_COLOR_START;
  input.setAttribute('aria-hidden', 'true');
  custom.addEventListener('click', chooseCustomColor);
  const take = () => {
    choice.customColor = input.value;
    choice.customColorSelected = true;
    renderColorSwatches();
    applyTint();
  };
  input.addEventListener('input', take);
  input.addEventListener('change', take);
  custom.append(radio, input);
  redrawRow(row, [...buttons, custom]);
}

// The custom colour chosen, without its colour chooser (the pointer's click on the field opens that).
function chooseCustomColor() {
  if (choice.customColorSelected) return;
  choice.customColorSelected = true;
  const row = byId('editor-color-swatches');
  for (const node of row.querySelectorAll('[role="radio"]')) markChosen(node, node.id === 'editor-color-custom');
  row.querySelector('.color-custom')?.classList.add('selected');
  placeStop(row);
  applyTint();
}

// An arrow chooses the swatch it reaches as a click would; "+" and the custom colour are no choice
// until they hold an emoji or a colour, and an arrow never opens the picker or the chooser.
function chooseReached(swatch) {
  if (swatch.id === 'editor-emoji-custom') return;
  if (swatch.id === 'editor-color-custom') {
    if (choice.customColor) chooseCustomColor();
    return;
  }
  swatch.click();
}

function onSwatchKey(event) {
  const swatches = [...event.currentTarget.querySelectorAll('[role="radio"]')];
  // The colour field, focused by a click, stands for the radio beside it.
  const swatch = event.target.closest?.('[role="radio"]') ?? event.target.closest?.('label')?.querySelector('[role="radio"]');
  const at = swatches.indexOf(swatch);
  if (at < 0) return;
  // A button chooses on Space and Enter by itself; the custom colour's field is clicked as the
  // pointer clicks it, which chooses it and opens the colour chooser, the focus staying here.
  const key = keyOf(event);
  if ((key === ' ' || key === 'Enter') && !(swatch instanceof HTMLButtonElement)) {
    event.preventDefault();
    (swatch.closest('label')?.control ?? swatch).click();
    return;
  }
  const next = arrowTarget(key, at, swatches.length);
  if (next < 0) return;
  event.preventDefault();
  moveRovingStop(swatches, swatches[next]);
  chooseReached(swatches[next]);
}

// The list's own choice, else the first palette entry no list uses, else the first.
export function loadSwatches(list) {
  const emoji = list?.emoji || null;
  const chosenEmoji = emoji ?? EMOJI_PALETTE.find((e) => !usedBy('emoji').has(e)) ?? EMOJI_PALETTE[0];
  choice.emoji = chosenEmoji;
  choice.customEmoji = EMOJI_PALETTE.includes(chosenEmoji) ? null : chosenEmoji;

  const color = typeof list?.color === 'string' && list.color ? list.color : null;
  const used = [...usedBy('color')];
  const chosenColor =
    color ?? COLOR_PALETTE.map(([c]) => c).find((c) => !used.some((u) => sameColor(u, c))) ?? COLOR_PALETTE[0][0];
  const inPalette = COLOR_PALETTE.some(([c]) => sameColor(c, chosenColor));
  choice.color = inPalette ? COLOR_PALETTE.find(([c]) => sameColor(c, chosenColor))[0] : null;
  choice.customColor = inPalette ? null : chosenColor;
  choice.customColorSelected = !inPalette;
  renderEmojiSwatches();
  renderColorSwatches();
  applyTint();
  loadPicker().catch(() => {});
}

// --- emoji picker ----------------------------------------------------------------------------

let picker = null;
let pickerClass = null;

// The picker's code is fetched when the editor first opens, not with the page; a failed fetch is
// tried again at the next opening.
function loadPicker() {
  pickerClass ??= import('emoji-picker-element').then(
    (module) => module.Picker,
    (error) => {
      pickerClass = null;
      throw error;
    },
  );
  return pickerClass;
}

function titleBarBottom() {
  const bar = document.querySelector('.title-bar');
  if (bar && getComputedStyle(bar).display === 'none') return MARGIN;
  const value = Number.parseFloat(getComputedStyle(document.documentElement).getPropertyValue('--title-bar-height'));
  return (Number.isFinite(value) ? value : 44) + MARGIN;
}

function placePicker(popover, swatch) {
  const anchor = swatch.getBoundingClientRect();
  const box = popover.getBoundingClientRect();
  const width = box.width;
  const height = box.height;
  let top = anchor.top - MARGIN - height;
  if (top < titleBarBottom()) top = anchor.bottom + MARGIN;
  top = Math.max(MARGIN, Math.min(top, window.innerHeight - MARGIN - height));
  let left = anchor.right - width;
  left = Math.max(MARGIN, Math.min(left, window.innerWidth - MARGIN - width));
  popover.style.top = `${Math.round(top)}px`;
  popover.style.left = `${Math.round(left)}px`;
}

function makePicker(Picker, popover) {
  const made = new Picker();
  made.addEventListener('emoji-click', (event) => {
    const unicode = event.detail?.unicode;
    if (!unicode) return;
    choice.customEmoji = unicode;
    choice.emoji = unicode;
    closeEmojiPicker();
    renderEmojiSwatches();
  });
  popover.append(made);
  return made;
}

async function toggleEmojiPicker(swatch) {
  const popover = byId('emoji-picker-popover');
  if (!popover) return;
  if (isShown(popover)) {
    closeEmojiPicker();
    return;
  }
  if (!picker) {
    let Picker;
    try {
      Picker = await loadPicker();
    } catch (error) {
      console.warn('[editor] the emoji picker did not load:', error);
      return;
    }
    // The editor may have been closed, or the picker opened by a second click, while it loaded.
    if (!swatch.isConnected || isShown(popover)) return;
    picker ??= makePicker(Picker, popover);
  }
  show(popover);
  placePicker(popover, swatch);
  // It lies over the fields after "+": the focus goes into it, and Escape or a choice brings it back.
  picker.shadowRoot?.getElementById('search')?.focus({ preventScroll: true });
}

export function closeEmojiPicker() {
  const popover = byId('emoji-picker-popover');
  if (!isShown(popover)) return false;
  focusOpenerFrom(popover, byId('editor-emoji-custom'));
  hide(popover);
  return true;
}

export function wireSwatches() {
  for (const id of ['editor-emoji-swatches', 'editor-color-swatches']) {
    const row = byId(id);
    row?.addEventListener('keydown', onSwatchKey);
    // Tab comes back into the row at its chosen swatch, not at "+" the focus left it from.
    row?.addEventListener('focusout', (event) => {
      if (!row.contains(event.relatedTarget)) placeStop(row);
    });
  }
  document.addEventListener('mousedown', (event) => {
    const popover = byId('emoji-picker-popover');
    if (!isShown(popover)) return;
    if (popover.contains(event.target) || byId('editor-emoji-custom')?.contains(event.target)) return;
    closeEmojiPicker();
  });
}
