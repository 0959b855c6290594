// The content of the card's start buttons: the label split into action and context, the list part
// and the padlock. The start-block and start-schedule buttons share these rules.
import { byId, renewAccessibleName, setText } from '../app/dom.js';
import { translate } from '../i18n/index.js';
import { iconSvg } from './icons.js';

export function setButtonLabel(button, text, stopLook) {
  const action = button.querySelector('.start-btn-action');
  const context = button.querySelector('.start-btn-context');
  const space = text.indexOf(' ');
  // Every full redraw (once a minute) sets these; setText leaves an unchanged part alone.
  if (space <= 0) {
    setText(action, text);
    setText(context, '');
  } else {
    setText(action, text.slice(0, space));
    setText(context, text.slice(space));
  }
  // A part of its own, so that the narrow stop look can drop it with the list part.
  setText(button.querySelector('.start-btn-colon'), stopLook && space > 0 ? ':' : '');
  setWholeTitle(button);
}

export function setListPart(button, list) {
  setText(button.querySelector('.start-btn-lead'), '');
  setText(button.querySelector('.start-btn-emoji'), list ? list.emoji || '🚫' : '');
  setText(button.querySelector('.start-btn-name'), list ? (list.name ?? '') : '');
  setWholeTitle(button);
}

// A narrow row cuts the list's name or drops it; the tooltip keeps the whole text. It reads as the
// button's name does (the markup holds the space between emoji and name), so a screen reader does
// not read it again as a description.
function setWholeTitle(button) {
  const part = (selector) => button.querySelector(selector)?.textContent ?? '';
  const label = `${part('.start-btn-action')}${part('.start-btn-context')}${part('.start-btn-colon')}`;
  const title = [label, part('.start-btn-lead'), part('.start-btn-emoji'), part('.start-btn-name')].filter(Boolean).join(' ');
  if (button.title === title) return;
  const renamed = button.title !== '';
  button.title = title;
  if (renamed) renewAccessibleName(button);
}

// The holder remembers which icon it shows, so that asking for the same one again changes nothing.
export function setIcon(button, selector, name) {
  const holder = button.querySelector(selector);
  if (!holder || (holder.dataset.icon === name && holder.firstElementChild)) return;
  holder.replaceChildren(iconSvg(name));
  holder.dataset.icon = name;
}

// The start button's own content, as it is before a list's details are filled in.
export function resetStartButtonContent() {
  const button = byId('start-block-btn');
  if (!button) return;
  button.classList.remove('stop-block', 'stop-meta-collapsed');
  delete button.dataset.blockId;
  setIcon(button, '.start-btn-icon', 'padlockClosed');
  setButtonLabel(button, translate('startBlockButton'), false);
  setListPart(button, null);
}

export function showStartingContent() {
  const button = byId('start-block-btn');
  if (!button) return;
  button.disabled = true;
  button.querySelector('.start-btn-action').textContent = 'Starting...';
  button.querySelector('.start-btn-context').textContent = '';
  button.querySelector('.start-btn-colon').textContent = '';
  setListPart(button, null);
}

// The stop look gives up the list part when the row is too narrow for it.
export function fitStopLook(button, stopClass = 'stop-block') {
  button.classList.remove('stop-meta-collapsed');
  if (!button.classList.contains(stopClass) || button.classList.contains('hidden')) return;
  const width = button.getBoundingClientRect().width;
  if (!(width > 0)) return;
  const row = button.parentElement;
  const visible = [...row.children].filter((c) => !c.classList.contains('hidden') && c.getBoundingClientRect().width > 0);
  const gap = Number.parseFloat(getComputedStyle(row).columnGap) || 0;
  const others = visible.filter((c) => c !== button).reduce((sum, c) => sum + c.getBoundingClientRect().width, 0);
  const available = row.clientWidth - others - gap * Math.max(0, visible.length - 1);
  const saved = button.style.cssText;
  button.style.width = 'max-content';
  button.style.maxWidth = 'none';
  button.style.flex = 'none';
  const natural = button.getBoundingClientRect().width;
  button.style.cssText = saved;
  if (natural > available - 1 || button.scrollWidth - button.clientWidth > 1) button.classList.add('stop-meta-collapsed');
}

// The Pause button's looks; both words are fixed texts.
export function setPauseLook(paused) {
  const button = byId('pause-block-btn');
  if (!button) return;
  button.classList.toggle('resume-mode', paused);
  setIcon(button, '.pause-btn-icon', paused ? 'play' : 'pause');
  setText(button.querySelector('.pause-btn-label'), paused ? 'Resume' : 'Pause');
}
