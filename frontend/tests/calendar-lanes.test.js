import { test } from 'node:test';
import assert from 'node:assert/strict';
import { assignLanes } from '../src/calendar/lanes.js';

const at = (from, to, group) => ({ left: (from / 24) * 100, right: (to / 24) * 100, group });

test('overlapping items of different groups share the track in lanes; the others keep it whole', () => {
  for (const [name, items, lanes] of [
    ['09:00-10:00 and 09:30-11:00, and 15:00-16:00 alone', [at(9, 10, 'a'), at(9.5, 11, 'b'), at(15, 16, 'c')], [[1, 2], [2, 2], [1, 1]]],
    ['touching edges do not overlap', [at(9, 10, 'a'), at(10, 11, 'b')], [[1, 1], [1, 1]]],
    ['a group keeps its lane for the rest of the track', [at(9, 10, 'a'), at(9, 12, 'b'), at(11, 13, 'a')], [[1, 2], [2, 2], [1, 2]]],
    ['pieces of one group do not push each other', [at(9, 11, 'p'), at(10, 12, 'p')], [[1, 1], [1, 1]]],
    ['items without a group', [at(9, 11, null), at(10, 12, null)], [[1, 2], [2, 2]]],
  ]) {
    assert.deepEqual(
      assignLanes(items).map(({ lane, count }) => [lane, count]),
      lanes,
      name,
    );
  }
});
