import './fonts.css';
import './style.css';
import { start } from './app/start.js';
import { install as installBlocklists } from './blocklists/index.js';
import { install as installBlocks } from './blocks/index.js';
import { install as installSchedules } from './schedules/index.js';
import { install as installEnforcement } from './enforcement/index.js';
import { install as installSettings } from './settings/index.js';
import { install as installAppBlocking } from './app-blocking/index.js';
import { markStartStep } from './bridge.js';

// The weights of fonts.css are fetched now, beside the start sequence: the first screen is then
// laid out once in them, not first in a fallback face and again when each weight arrives.
for (const weight of [400, 500, 600, 700]) document.fonts?.load(`${weight} 1em Inter`).catch(() => {});

// Every module above has run by now.
markStartStep('modules-run');
document.fonts?.ready.then(() => markStartStep('fonts-ready'));

// The features put their hooks, language redraws, Escape closers and console operations into the
// shell before the start sequence runs; this order is the order of their redraws and closers.
// Block lists and the block-list editor.
installBlocklists();
// Blocks, the blocking-now row and the challenge dialogs.
installBlocks();
// Schedules and the week calendar.
installSchedules();
// Enforcement banners, switches, the browser setup rows and Full Disk Access.
installEnforcement();
// The settings screen's own rows, diagnostics and uninstall.
installSettings();
// The app-blocking warning view.
installAppBlocking();

function run() {
  start().catch((error) => console.error('[startup] the page could not start:', error));
}

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', run, { once: true });
else run();
