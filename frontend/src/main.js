import './fonts.css';
import './style.css';
import { start } from './app/start.js';
// Screens install their hooks when imported.
import './blocklists/index.js';
// Blocks, the blocking-now row and the challenge dialogs install themselves into the shell.
import './blocks/index.js';
// Schedules and the week calendar.
import './schedules/index.js';
// Enforcement banners, switches, the browser setup rows and Full Disk Access.
import './enforcement/index.js';
// The settings screen's own rows, diagnostics and uninstall.
import './settings/index.js';
// The app-blocking warning view.
import './app-blocking/index.js';

function run() {
  start().catch((error) => console.error('[startup] the page could not start:', error));
}

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', run, { once: true });
else run();
