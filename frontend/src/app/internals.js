// A handle for inspection from the web view's console; nothing in the page reads it.
import { appData, setAppData, saveData } from './state.js';
import { commandApi } from './command-api.js';
import { hooks } from './hooks.js';
import { render } from './render.js';

// Screens add their own operations before the start sequence defines the handle.
const registered = {};
export function registerInternals(operations) {
  Object.assign(registered, operations);
}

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
    ...registered,
    ...extra,
  };
  Object.defineProperty(window, '__RARAZIVID_INTERNALS__', { value: internals, configurable: true });
}
