import { test } from 'node:test';
import assert from 'node:assert/strict';

const sent = [];
globalThis.window = globalThis;
window.webkit = {
  messageHandlers: {
    zorv: {
      // The native handler takes and answers JSON text.
      postMessage(text) {
        const message = JSON.parse(text);
        sent.push(message);
        const value = message.cmd === 'ordered' ? { zeta: 1, alpha: 2 } : `native:${message.cmd}`;
        return Promise.resolve(JSON.stringify({ ok: true, value }));
      },
    },
  },
};
const { invoke, listen } = await import('../src/bridge.js');

test('calls go through the web view message handler with the command and its arguments', async () => {
  assert.equal(await invoke('get_app_version'), 'native:get_app_version');
  await invoke('save_data', { data: { blocklists: [] } });
  assert.deepEqual(sent, [
    { cmd: 'get_app_version', args: {} },
    { cmd: 'save_data', args: { data: { blocklists: [] } } },
  ]);
});

test('the native transport keeps the members in the order the core wrote them', async () => {
  assert.deepEqual(Object.keys(await invoke('ordered')), ['zeta', 'alpha']);
  sent.length = 0;
});

test('a test transport answers instead, and the native one comes back', async () => {
  const seen = [];
  window.__zorvSetTransport(async (message) => {
    seen.push(message);
    return { ok: true, value: 42 };
  });
  assert.equal(await invoke('get_extension_grace_seconds'), 42);
  assert.deepEqual(seen, [{ cmd: 'get_extension_grace_seconds', args: {} }]);
  window.__zorvSetTransport(null);
  assert.equal(await invoke('load_data'), 'native:load_data');
});

test('invoke resolves with the value and rejects with the error text', async (t) => {
  t.after(() => window.__zorvSetTransport(null));
  const replies = {
    value: { ok: true, value: { a: 1 } },
    none: { ok: true },
    failed: { ok: false, error: 'Command nope not found' },
    objectError: { ok: false, error: { code: 3 } },
    malformed: { value: 1 },
  };
  window.__zorvSetTransport(({ cmd }) => {
    if (cmd === 'throws') throw new Error('transport down');
    if (cmd === 'rejects') return Promise.reject('refused');
    return replies[cmd];
  });
  assert.deepEqual(await invoke('value'), { a: 1 });
  assert.equal(await invoke('none'), null);
  await assert.rejects(invoke('failed'), (error) => error === 'Command nope not found');
  await assert.rejects(invoke('objectError'), (error) => error === '{"code":3}');
  await assert.rejects(invoke('malformed'), (error) => error === 'malformed reply to malformed');
  await assert.rejects(invoke('throws'), (error) => error === 'transport down');
  await assert.rejects(invoke('rejects'), (error) => error === 'refused');
});

test('events reach every listener of their name until it unlistens', () => {
  const got = [];
  const unlistenA = listen('menu-zoom-in', (event) => got.push(['a', event]));
  listen('menu-zoom-in', () => {
    throw new Error('one broken listener');
  });
  const unlistenC = listen('menu-zoom-in', (event) => got.push(['c', event.payload]));
  listen('menu-zoom-out', () => got.push(['other']));

  const originalError = console.error;
  console.error = () => {};
  try {
    window.__zorvEmit('menu-zoom-in', { step: 1 });
    unlistenA();
    unlistenA();
    window.__zorvEmit('menu-zoom-in', null);
    unlistenC();
    window.__zorvEmit('menu-zoom-in', 3);
    window.__zorvEmit('nobody-listens', {});
  } finally {
    console.error = originalError;
  }
  assert.deepEqual(got, [
    ['a', { event: 'menu-zoom-in', payload: { step: 1 } }],
    ['c', { step: 1 }],
    ['c', null],
  ]);
});

test('page code cannot replace the event entry point', () => {
  assert.throws(() => {
    window.__zorvEmit = () => {};
  }, TypeError);
});
