import { test } from 'node:test';
import assert from 'node:assert/strict';

// A test page installs its transport before the module runs, as a browser test's init script does.
globalThis.window = globalThis;
window.__zorvTransport = async ({ cmd }) => ({ ok: true, value: `test:${cmd}` });
const { invoke } = await import('../src/bridge.js');

test('a transport placed before the module loads carries the first calls', async () => {
  assert.equal(await invoke('load_data'), 'test:load_data');
});

test('without any transport a call fails with a text', async () => {
  window.__zorvSetTransport(null);
  await assert.rejects(invoke('load_data'), (error) => error === 'the native bridge is not available');
});
