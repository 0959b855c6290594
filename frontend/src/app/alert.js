// The general error dialog: the shell's message box, or the web view's own when that fails.
import { commandApi } from './command-api.js';

export async function showAlert(message) {
  try {
    await commandApi.message(message, { title: 'Zorv Block', kind: 'error' });
  } catch (error) {
    console.warn('[alert] message dialog failed:', error);
    window.alert(message);
  }
}
