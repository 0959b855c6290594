import { test } from 'node:test';
import assert from 'node:assert/strict';

globalThis.window = globalThis;
const { normalizeAppData, normalizeEulaSettings, recordedEulaRevision } = await import('../src/app/normalize.js');
const { generateId } = await import('../src/app/ids.js');
const { isNewerVersion } = await import('../src/app/update-check.js');

const list = (id, extra = {}) => ({ id, name: id, mode: 'blocklist', websites: [], apps: [], ...extra });

test('a reply without block lists becomes the default list and a change; lists without schedules do not', () => {
  for (const reply of [null, undefined, {}, { blocklists: 'no' }]) {
    const { data, changed } = normalizeAppData(reply, () => 'fixed');
    assert.equal(changed, true);
    assert.equal(data.blocklists.length, 1);
    assert.deepEqual(data.blocklists[0], {
      id: 'fixed',
      name: 'Distractions',
      mode: 'blocklist',
      color: '#B8D1DE',
      emoji: '🚫',
      websites: ['instagram.com', 'youtube.com', 'reddit.com'],
      apps: [],
      iosScreenTimeSelection: null,
      overrideDifficulty: { type: 'random-words', count: 50 },
    });
    assert.deepEqual([data.activeBlocks, data.schedules, data.settings], [[], [], {}]);
  }
  const { data, changed } = normalizeAppData({ blocklists: [list('a')], settings: {} });
  assert.equal(changed, false);
  assert.deepEqual(data.schedules, []);
});

test('one schedule per list: the one with most segments, the first at equal counts, in first-seen order', () => {
  const seg = { startHour: 9, startMinute: 0, endHour: 10, endMinute: 0, days: [0] };
  const reply = {
    blocklists: [list('a'), list('b')],
    schedules: [
      { id: 's1', blocklistId: 'a', segments: [seg, seg] },
      { id: 's2', blocklistId: 'b', segments: [seg] },
      { id: 's3', blocklistId: 'a', segments: [seg, seg, seg] },
      { id: 's4', blocklistId: 'b' },
      { id: 's5', blocklistId: 'b', segments: [seg] },
    ],
    settings: {},
  };
  const { data, changed } = normalizeAppData(reply);
  assert.equal(changed, true);
  assert.deepEqual(data.schedules.map((s) => s.id), ['s3', 's2']);
});

test('agreement keys: accepted forms, removals, and the null keys the core writes count as no change', () => {
  for (const [settings, expected, changed] of [
    [{ eulaAcceptedRevision: 1, eulaAcceptedAt: 5 }, { eulaAcceptedRevision: 1, eulaAcceptedAt: 5 }, false],
    [{ eulaAcceptedRevision: '1' }, { eulaAcceptedRevision: 1 }, true],
    [{ eulaAccepted: true }, { eulaAcceptedRevision: 1 }, true],
    [{ eulaAccepted: true, eulaAcceptedRevision: 2 }, { eulaAcceptedRevision: 2 }, true],
    [{ eulaAccepted: false }, {}, true],
    [{ eulaAcceptedRevision: 0, eulaAcceptedAt: 0 }, {}, true],
    [{ eulaAcceptedRevision: 'x', eulaAcceptedAt: -3 }, {}, true],
    [{ eulaAcceptedAt: '1700000000000' }, { eulaAcceptedAt: 1700000000000 }, true],
    [{ eulaAcceptedRevision: null, eulaAcceptedAt: null }, {}, false],
    [{}, {}, false],
  ]) {
    const copy = { ...settings };
    assert.equal(normalizeEulaSettings(copy), changed, JSON.stringify(settings));
    assert.deepEqual(copy, expected, JSON.stringify(settings));
  }
  assert.equal(recordedEulaRevision({ eulaAcceptedRevision: '2' }), 2);
  assert.equal(recordedEulaRevision({ eulaAcceptedRevision: 1.5 }), null);
});

test('block lists lose the mobile edition descriptions and carry iosScreenTimeSelection', () => {
  const selection = { token: 'kept' };
  const { data } = normalizeAppData({
    blocklists: [list('a', { apps: ['Mail', '3 apps selected (Screen Time)'] }), list('b', { iosScreenTimeSelection: selection })],
    settings: {},
  });
  assert.deepEqual(data.blocklists[0].apps, ['Mail']);
  assert.equal(data.blocklists[0].iosScreenTimeSelection, null);
  assert.equal(data.blocklists[1].iosScreenTimeSelection, selection);
});

test('ids are the time in base 36 followed by the digits of the random fraction', () => {
  assert.equal(generateId(1700000000000, 0.5), `${(1700000000000).toString(36)}i`);
  assert.match(generateId(), /^[0-9a-z]+$/);
  assert.notEqual(generateId(), generateId());
});

test('a version is newer when the first differing part is larger', () => {
  for (const [latest, current, newer] of [
    ['3.2', '3.1.9', true],
    ['3.1.9', '3.1.9', false],
    ['3.1', '3.1.9', false],
    ['3.1.10', '3.1.9', true],
    ['4', '3.9.9', true],
    ['3.x.1', '3.1.0', true],
    ['3.1.9.1', '3.1.9', true],
  ]) {
    assert.equal(isNewerVersion(latest, current), newer, `${latest} vs ${current}`);
  }
});
