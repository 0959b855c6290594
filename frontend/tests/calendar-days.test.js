import { test } from 'node:test';
import assert from 'node:assert/strict';

process.env.TZ = 'Europe/Copenhagen';
const { shownDays } = await import('../src/calendar/geometry.js');

const at = (text) => new Date(text).getTime();
// Saturday 28 March 2026, 20:00; the clocks go forward on Sunday night.
const NOW = at('2026-03-28T20:00:00+01:00');
const HOUR = 3600000;

test('the calendar walks only the days of the week it shows', () => {
  const days = (from, to) => shownDays(from, to, NOW).map(({ dayStart, dayEnd }) => [new Date(dayStart).toISOString(), new Date(dayEnd + 1).toISOString()]);
  for (const [name, from, to, expected] of [
    ['a block of two days', NOW - HOUR, at('2026-03-30T10:00:00+02:00'), [
      ['2026-03-27T23:00:00.000Z', '2026-03-28T23:00:00.000Z'],
      ['2026-03-28T23:00:00.000Z', '2026-03-29T22:00:00.000Z'],
      ['2026-03-29T22:00:00.000Z', '2026-03-30T22:00:00.000Z'],
    ]],
    ['a block started a week ago begins today', NOW - 7 * 24 * HOUR, NOW + HOUR, [['2026-03-27T23:00:00.000Z', '2026-03-28T23:00:00.000Z']]],
    ['a block starting in ten days is not walked', NOW + 240 * HOUR, NOW + 250 * HOUR, []],
  ])
    assert.deepEqual(days(from, to), expected, name);

  // Ending in the year 5138 (not always-on): seven days, from today to the Friday after.
  const far = days(NOW - HOUR, at('5138-01-01T00:00:00Z'));
  assert.equal(far.length, 7);
  assert.deepEqual([far[0][0], far[6][1]], ['2026-03-27T23:00:00.000Z', '2026-04-03T22:00:00.000Z']);
});
