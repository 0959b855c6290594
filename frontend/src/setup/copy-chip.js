// The address chips: a browser's extension page to copy, or Safari's settings path as text.
import { element } from '../app/dom.js';
import { translate } from '../i18n/index.js';
import { extensionPageOf } from './browsers.js';

export const COPIED_MS = 1500;

export async function copyText(text) {
  await navigator.clipboard.writeText(text);
}

// `memory` ({copiedUntil}) keeps the "Copied!" state across rebuilds of a banner row.
export function copyChip(key, memory = {}, now = Date.now) {
  const address = extensionPageOf(key);
  if (key === 'safari') return element('span', 'url-chip url-chip-static', address);
  const chip = element('button', 'url-chip');
  chip.type = 'button';
  const label = element('span', 'url-chip-text');
  const icon = element('span', 'url-chip-icon');
  icon.setAttribute('aria-hidden', 'true');
  icon.innerHTML =
    '<svg viewBox="0 0 16 16" width="12" height="12"><rect x="5" y="5" width="9" height="9" rx="2" fill="none" stroke="currentColor" stroke-width="1.5"/><path d="M3 11V3a1 1 0 0 1 1-1h7" fill="none" stroke="currentColor" stroke-width="1.5"/></svg>';
  chip.append(label, icon);
  let timer = null;
  const showState = () => {
    const copied = (memory.copiedUntil ?? 0) > now();
    label.textContent = copied ? translate('migrationCopied') : address;
    chip.classList.toggle('copied', copied);
    clearTimeout(timer);
    if (copied) timer = setTimeout(showState, memory.copiedUntil - now());
  };
  chip.addEventListener('click', async (event) => {
    event.stopPropagation();
    try {
      await copyText(address);
      memory.copiedUntil = now() + COPIED_MS;
      showState();
    } catch (error) {
      console.warn('[migration] clipboard copy failed:', error);
    }
  });
  showState();
  return chip;
}
