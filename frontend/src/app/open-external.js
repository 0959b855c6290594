import { commandApi } from './command-api.js';

// The shell's opener first; the web view's own new browsing context when the shell refuses.
export async function openExternal(url) {
  try {
    await commandApi.openUrl(url);
  } catch (error) {
    console.warn('[openExternal] opener failed, opening in the web view:', error);
    window.open(url, '_blank', 'noopener,noreferrer');
  }
}
