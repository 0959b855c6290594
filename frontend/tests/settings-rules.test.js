import { test } from 'node:test';
import assert from 'node:assert/strict';
globalThis.window = globalThis;
window.__zorvTransport = () => Promise.resolve(null);
const { automationStateOf, automationTableRows, consideredProfiles, extensionTableCells, extensionTableRows, summariseCell } =
  await import('../src/settings/diagnostics-rules.js');

const installed = (profiles = []) => ({ installed: true, profiles });
const absent = { installed: false, profiles: [] };

test('the diagnostics tables list installed browsers by their blocking method', () => {
  const everyInstalled = {
    browsers: { firefox: installed(), safari: installed(), chrome: installed(), brave: installed(), edge: installed() },
  };
  for (const [why, report, methods, automation, extension] of [
    ['all on Automation: Firefox only on the extension', everyInstalled, {}, ['safari', 'chrome', 'brave', 'edge'], ['firefox']],
    [
      'Chrome and Safari on the extension: Safari stays in the Automation table',
      everyInstalled,
      { chrome: 'extension', safari: 'extension' },
      ['safari', 'brave', 'edge'],
      ['firefox', 'safari', 'chrome'],
    ],
    ['table orders differ', everyInstalled, { safari: 'extension', chrome: 'extension', edge: 'extension', brave: 'extension' }, ['safari'], ['firefox', 'safari', 'chrome', 'edge', 'brave']],
    [
      'browsers not installed are in neither',
      { browsers: { firefox: absent, safari: absent, chrome: installed(), brave: { profiles: [] }, edge: absent } },
      { edge: 'extension' },
      ['chrome'],
      [],
    ],
    ['no scan in the report', {}, {}, [], []],
  ]) {
    const settings = { blockingMethods: methods };
    assert.deepEqual(automationTableRows(report, settings), automation, why);
    assert.deepEqual(extensionTableRows(report, settings), extension, why);
  }
});

test('the Automation state comes from the entry whose label names the browser', () => {
  const report = { automation: { browsers: [{ label: 'Chrome', state: 'granted' }, { label: 'SAFARI', state: 'denied' }, { label: 'Edge', state: 'odd' }] } };
  assert.deepEqual(
    ['chrome', 'safari', 'edge', 'brave'].map((key) => automationStateOf(report, key)),
    ['granted', 'denied', 'unknown', 'unknown'],
  );
  assert.equal(automationStateOf({ automation: { applicable: true } }, 'chrome'), 'unknown');
});

test('extension cells summarise the profiles considered', () => {
  for (const [why, values, expected] of [
    ['no profile', [], 'no'],
    ['all true', [true, true], 'yes'],
    ['any false wins over missing', [true, null, false], 'no'],
    ['missing or null', [true, null], 'unknown'],
    ['undefined', [undefined], 'unknown'],
  ]) {
    const profiles = values.map((enabled) => ({ enabled }));
    assert.equal(summariseCell(profiles, 'enabled'), expected, why);
  }
  // Outside Safari only the default profile (else the first) counts; Safari counts every one.
  const profiles = [
    { name: 'a', installed: true, enabled: false, privateBrowsing: false },
    { name: 'b', isDefault: true, installed: true, enabled: true, privateBrowsing: null },
  ];
  const report = { browsers: { chrome: installed(profiles), safari: installed(profiles), edge: installed([profiles[0]]), brave: installed() } };
  assert.deepEqual(consideredProfiles(report, 'chrome').map((p) => p.name), ['b']);
  assert.deepEqual(extensionTableCells(report, 'chrome'), ['yes', 'yes', 'unknown']);
  assert.deepEqual(extensionTableCells(report, 'safari'), ['yes', 'no', 'no']);
  assert.deepEqual(extensionTableCells(report, 'edge'), ['yes', 'no', 'no']);
  assert.deepEqual(extensionTableCells(report, 'brave'), ['no', 'no', 'no']);
});
