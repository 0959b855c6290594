// The page's one copy of the data file and the page memory of the shell. Every screen edits
// `appData` and saves it whole.
import { commandApi } from './command-api.js';

export const emptyAppData = () => ({ blocklists: [], activeBlocks: [], schedules: [], settings: {} });

export let appData = emptyAppData();

export function setAppData(value) {
  appData = value;
}

export async function saveData() {
  await commandApi.saveData(appData);
}

// Not saved; lives for one page load.
export const page = {
  servedFromDevServer: false,
  startupSyncDone: false,
  startupSyncRunning: null,
  installedApps: [],
  installedAppsLoaded: false,
};
