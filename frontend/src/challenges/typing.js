// What the three challenge dialogs share: the challenge shown as text with its first wrong
// character marked, paste refused, the shake, and what a screen reader is told of the typing.
import { setText } from '../app/dom.js';
import { translateFormat } from '../i18n/index.js';

export const DEFAULT_PROGRESS_COLOUR = 'linear-gradient(90deg, #667eea 0%, #764ba2 100%)';

export function matchingPrefix(input, text) {
  let i = 0;
  while (i < input.length && i < text.length && input[i] === text[i]) i += 1;
  return i;
}

// The challenge as plain text, with the character at `errorIndex` (when inside it) in the error style.
export function showChallenge(container, text, errorIndex = -1) {
  if (!container) return;
  if (errorIndex < 0 || errorIndex >= text.length) {
    container.textContent = text;
    return;
  }
  const code = text.charCodeAt(errorIndex);
  const width = code >= 0xd800 && code <= 0xdbff && errorIndex + 1 < text.length ? 2 : 1;
  const bad = document.createElement('span');
  bad.className = 'error-char';
  bad.textContent = text.slice(errorIndex, errorIndex + width);
  container.replaceChildren(
    document.createTextNode(text.slice(0, errorIndex)),
    bad,
    document.createTextNode(text.slice(errorIndex + width)),
  );
}

export function wiggle(element, ms = 400) {
  if (!element) return;
  element.classList.remove('wiggle');
  void element.offsetWidth;
  element.classList.add('wiggle');
  setTimeout(() => element.classList.remove('wiggle'), ms);
}

// The challenge must be typed: pasting and dropping text into the input are refused, and the
// shown text cannot be copied out.
export function guardChallengeInput(input, textElement) {
  const refuse = (event) => event.preventDefault();
  input?.addEventListener('paste', refuse);
  input?.addEventListener('drop', refuse);
  input?.addEventListener('beforeinput', (event) => {
    if (event.inputType === 'insertFromPaste' || event.inputType === 'insertFromDrop') event.preventDefault();
  });
  textElement?.addEventListener('copy', refuse);
  textElement?.addEventListener('selectstart', refuse);
}

export const progressColour = (list) =>
  typeof list?.color === 'string' && list.color.trim() !== '' ? list.color : DEFAULT_PROGRESS_COLOUR;

// The bar is drawn `share` per cent wide; its track, the progress bar, reports the same value.
export function showProgress(bar, share) {
  if (!bar) return;
  bar.style.width = `${share}%`;
  bar.parentElement?.setAttribute('aria-valuenow', String(Math.round(share)));
}

const characters = (text) => [...text].length;

// What the live region `status` says of the typing: the first mistake, or after a wrong Enter how
// far the text is typed. It changes only when the mistake does, so a mistake is announced once and
// not again at every key typed after it.
export function reportTyping(status, typed, text, { submitted = false } = {}) {
  const good = matchingPrefix(typed, text);
  let message = '';
  if (good < typed.length) message = translateFormat('challengeMistakeFmt', { n: characters(text.slice(0, good)) + 1 });
  else if (submitted && typed !== text)
    message = translateFormat('challengeUnfinishedFmt', { n: characters(typed), total: characters(text) });
  setText(status, message);
}
