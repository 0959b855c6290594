// A handle for inspection from the web view's console; nothing in the page reads it.
import { appData, setAppData, saveData } from './state.js';
import { commandApi } from './command-api.js';
import { hooks } from './hooks.js';
import { render } from './render.js';

export function defineInternals(extra = {}) {
  const internals = {
    get appData() {
      return appData;
    },
    set appData(value) {
      setAppData(value);
    },
    saveData,
    updateHostsFile: (...args) => hooks.updateHostsFile(...args),
    render,
    commandApi,
    ...extra,
  };
  Object.defineProperty(window, '__RARAZIVID_INTERNALS__', { value: internals, configurable: true });
}
