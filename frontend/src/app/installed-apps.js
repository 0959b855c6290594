// The installed-apps list, asked for once per page load; a failure leaves it unfetched so a
// later caller may ask again.
import { page } from './state.js';
import { commandApi } from './command-api.js';

let loading = null;

export function loadInstalledApps(failureLog = 'list_installed_apps failed:') {
  if (page.installedAppsLoaded) return Promise.resolve(true);
  loading ??= (async () => {
    try {
      const apps = await commandApi.listInstalledApps();
      page.installedApps = Array.isArray(apps) ? apps : [];
      page.installedAppsLoaded = true;
      return true;
    } catch (error) {
      console.warn(`[installed-apps] ${failureLog}`, error);
      return false;
    } finally {
      loading = null;
    }
  })();
  return loading;
}
