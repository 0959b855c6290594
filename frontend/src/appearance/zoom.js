// Zoom of the whole page: the web view's own zoom, or CSS zoom once that has failed.
import { appData, saveData } from '../app/state.js';
import { commandApi } from '../app/command-api.js';
import { keyOf } from '../app/keys.js';

export const ZOOM_STEP = 0.1;
export const ZOOM_MIN = 0.8;
export const ZOOM_MAX = 1.5;
export const ZOOM_DEFAULT = 1.2;
const TOLERANCE = 0.000001;
const NOTICE_MS = 1400;

let webviewZoomWorks = null;
let noticeTimer = null;

export const clampZoom = (z) => Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, z));

export function currentZoom() {
  const z = appData.settings.uiZoom;
  return typeof z === 'number' && Number.isFinite(z) ? clampZoom(z) : ZOOM_DEFAULT;
}

const round2 = (z) => Math.round(z * 100) / 100;
const percent = (z) => `${Math.round(z * 100)}%`;

function showNotice(z) {
  const toast = document.getElementById('zoom-toast');
  const message = document.getElementById('zoom-toast-message');
  if (!toast || !message) return;
  message.textContent = `Zoom ${percent(z)}`;
  toast.classList.remove('hidden');
  if (noticeTimer !== null) clearTimeout(noticeTimer);
  noticeTimer = setTimeout(() => {
    noticeTimer = null;
    toast.classList.add('hidden');
  }, NOTICE_MS);
}

// Recomputations of layouts that depend on the width register here.
const layoutHooks = [];
export function onZoomChanged(hook) {
  layoutHooks.push(hook);
}

export async function changeZoom(requested, { notice = false, store = true } = {}) {
  const z = clampZoom(requested);
  for (const value of document.querySelectorAll('.zoom-value')) value.textContent = percent(z);
  for (const button of document.querySelectorAll('.zoom-out-btn')) button.disabled = z <= ZOOM_MIN + TOLERANCE;
  for (const button of document.querySelectorAll('.zoom-in-btn')) button.disabled = z >= ZOOM_MAX - TOLERANCE;
  // Taken at once, so that quick key repeats step from this zoom and not from the one before.
  const changed = store && z !== appData.settings.uiZoom;
  if (changed) appData.settings.uiZoom = z;
  if (notice) showNotice(z);
  const root = document.documentElement;
  if (webviewZoomWorks !== false) {
    try {
      await commandApi.setWebviewZoom(z);
      webviewZoomWorks = true;
      root.style.zoom = '';
    } catch (error) {
      console.warn('[zoom] web view zoom failed, using CSS zoom:', error);
      webviewZoomWorks = false;
    }
  }
  if (webviewZoomWorks === false) root.style.zoom = String(z);
  root.style.setProperty('--ui-zoom', String(z));
  for (const hook of layoutHooks) hook(z);
  if (changed) {
    try {
      await saveData();
    } catch (error) {
      console.warn('[zoom] save failed:', error);
    }
  }
}

export const zoomIn = (options) => changeZoom(round2(currentZoom() + ZOOM_STEP), options);
export const zoomOut = (options) => changeZoom(round2(currentZoom() - ZOOM_STEP), options);
export const resetZoom = (options) => changeZoom(ZOOM_DEFAULT, options);

// Command or Control without Option: plus, minus and 0.
export function zoomKeyAction(event) {
  if (!(event.metaKey || event.ctrlKey) || event.altKey) return null;
  const key = keyOf(event);
  if (key === '+' || key === '=' || event.code === 'NumpadAdd') return 'in';
  if (key === '-' || key === '_' || event.code === 'NumpadSubtract') return 'out';
  if (key === '0' || key === ')') return 'reset';
  return null;
}

export function wireZoom() {
  for (const control of document.querySelectorAll('#header-zoom-control, #footer-zoom-control')) {
    control.querySelector('.zoom-out-btn')?.addEventListener('click', () => zoomOut());
    control.querySelector('.zoom-in-btn')?.addEventListener('click', () => zoomIn());
  }
  commandApi.onMenuZoomIn(() => zoomIn({ notice: true }));
  commandApi.onMenuZoomOut(() => zoomOut({ notice: true }));
  document.addEventListener('keydown', (event) => {
    const action = zoomKeyAction(event);
    if (!action) return;
    event.preventDefault();
    if (action === 'in') zoomIn({ notice: true });
    else if (action === 'out') zoomOut({ notice: true });
    else resetZoom({ notice: true });
  });
}

// At start the saved zoom is only applied: opening the page writes nothing.
export const applySavedZoom = () => changeZoom(currentZoom(), { store: false });
