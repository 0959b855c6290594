import { test } from 'node:test';
import assert from 'node:assert/strict';

// Local times below are Copenhagen's: summer time starts 29 March 2026 and ends 25 October 2026.
process.env.TZ = 'Europe/Copenhagen';
const rules = await import('../src/schedules/rules.js');

const local = (...parts) => new Date(...parts).getTime();
// The week of 2 March 2026: Monday 2 to Sunday 8.
const mar = (day, hour = 0, minute = 0, second = 0, ms = 0) => local(2026, 2, day, hour, minute, second, ms);
const seg = (startHour, startMinute, endHour, endMinute, days) => ({ startHour, startMinute, endHour, endMinute, days });
const weekly = (segments, fields = {}) => ({ id: 'w', blocklistId: 'l', repeatType: 'forever', segments, ...fields });
const oneOff = (createdAt, segments, fields = {}) => ({ id: 'o', blocklistId: 'l', repeatType: 'no', createdAt, segments, ...fields });

test('a weekly overnight segment and a whole-day segment: active, window end and next start', () => {
  const friday = weekly([seg(22, 0, 2, 0, [4])]);
  for (const [t, active, end] of [
    [mar(6, 21, 59), false, null],
    [mar(6, 22, 0), true, mar(7, 2, 0)],
    [mar(7, 1, 0), true, mar(7, 2, 0)],
    [mar(7, 2, 0), false, null],
  ]) {
    assert.equal(rules.isScheduleActive(friday, t), active, new Date(t).toString());
    assert.equal(rules.scheduleWindowEnd(friday, t), end);
  }
  assert.equal(rules.nextScheduleStart(friday, mar(2, 10)), mar(6, 22, 0));

  const monday = weekly([seg(9, 0, 9, 0, [0])]);
  assert.equal(rules.isScheduleActive(monday, mar(2, 0, 0)), true, 'the whole Monday');
  assert.equal(rules.isScheduleActive(monday, mar(2, 23, 59)), true);
  assert.equal(rules.isScheduleActive(monday, mar(3, 0, 0)), false);
  assert.equal(rules.scheduleWindowEnd(monday, mar(2, 12)), mar(2, 23, 59));
  assert.equal(rules.nextScheduleStart(monday, mar(8, 12)), mar(9, 0, 0), 'seen from Sunday: Monday 00:00');
  assert.equal(rules.isScheduleAlive(monday, mar(8, 12)), true);
});

test('one-off schedules occur once in the seven days from their creation and then expire', () => {
  // Started on Wednesday 10:00 with Wednesday 09:00-11:00 and Monday 09:00-17:00.
  const wednesday = oneOff(mar(4, 10), [seg(9, 0, 11, 0, [2]), seg(9, 0, 17, 0, [0])]);
  assert.deepEqual(
    rules.oneOffOccurrences(wednesday, mar(4, 10)).map((o) => [o.segmentIndex, o.dayIndex, o.start, o.end]),
    [
      [0, 2, mar(4, 9), mar(4, 11)],
      [1, 0, mar(9, 9), mar(9, 17)],
    ],
  );
  assert.equal(rules.isScheduleActive(wednesday, mar(4, 10)), true);
  assert.equal(rules.scheduleWindowEnd(wednesday, mar(4, 10)), mar(4, 11));
  assert.equal(rules.isScheduleActive(wednesday, mar(2, 10)), false, 'not on the Monday before');
  assert.equal(rules.nextScheduleStart(wednesday, mar(4, 12)), mar(9, 9));
  assert.equal(rules.isScheduleExpired(wednesday, mar(9, 16, 59)), false);
  assert.equal(rules.isScheduleExpired(wednesday, mar(9, 17, 0, 0, 1)), true);
  assert.equal(rules.isScheduleAlive(wednesday, mar(9, 17, 0, 0, 1)), false);

  // Started on Monday 21:00 with Monday 22:00 -> 02:00: kept until Tuesday 02:00.
  const overnight = oneOff(mar(2, 21), [seg(22, 0, 2, 0, [0])]);
  assert.equal(rules.isScheduleExpired(overnight, mar(3, 1, 59)), false);
  assert.equal(rules.isScheduleActive(overnight, mar(3, 1, 59)), true);
  assert.equal(rules.isScheduleExpired(overnight, mar(3, 2, 0, 0, 1)), true);

  // Started on Wednesday 12:00 with only Wednesday 09:00-11:00: over at once.
  assert.equal(rules.isScheduleExpired(oneOff(mar(4, 12), [seg(9, 0, 11, 0, [2])]), mar(4, 12, 0, 1)), true);
  // Equal times run 24 hours from the start on a one-off.
  const [whole] = rules.oneOffOccurrences(oneOff(mar(2, 8), [seg(9, 0, 9, 0, [0])]));
  assert.equal(whole.end - whole.start, 24 * 3600000);
});

test('records that break the rules give no occurrence and never throw', () => {
  const t = mar(4, 10);
  for (const [name, schedule, expired] of [
    ['no segments', { repeatType: 'no', createdAt: t }, true],
    ['empty segments', oneOff(t, []), true],
    ['bad createdAt', oneOff('not a time', [seg(9, 0, 17, 0, [2])]), true],
    ['createdAt of another kind', oneOff({}, [seg(9, 0, 17, 0, [2])]), true],
    ['days outside the week', oneOff(t, [seg(9, 0, 17, 0, [7, -1, 2.5, '2'])]), true],
    ['a missing segment', oneOff(t, [null, seg(9, 0, 17, 0, [2])]), false],
    ['days not a list', weekly([{ startHour: 9, startMinute: 0, endHour: 17, endMinute: 0, days: 'all' }]), false],
    ['forever without segments', { repeatType: 'forever' }, false],
  ]) {
    assert.equal(rules.isScheduleExpired(schedule, t), expired, name);
    assert.doesNotThrow(() => {
      rules.isScheduleActive(schedule, t);
      rules.isScheduleAlive(schedule, t);
      rules.scheduleWindowEnd(schedule, t);
      rules.nextScheduleStart(schedule, t);
    }, name);
  }
  // A missing or 0 "createdAt" counts as now.
  assert.equal(rules.isScheduleActive(oneOff(0, [seg(9, 0, 17, 0, [2])]), t), true);
  assert.equal(rules.isScheduleActive(oneOff(undefined, [seg(9, 0, 17, 0, [2])]), t), true);
  // "date" without a date is a one-off.
  assert.equal(rules.isOneOffSchedule({ repeatType: 'date', repeatDate: null }), true);
  assert.equal(rules.isOneOffSchedule({ repeatType: 'date', repeatDate: '2026-03-06T22:59:59.000Z' }), false);
});

test('dated schedules, pauses and the state signature', () => {
  // Until Friday 6 March: ISO text in the record, read back with the date parser.
  const dated = weekly([seg(9, 0, 17, 0, [0, 1, 2, 3, 4, 5, 6])], {
    repeatType: 'date',
    repeatDate: new Date(mar(6, 23, 59, 59)).toISOString(),
  });
  assert.equal(rules.isScheduleExpired(dated, mar(6, 23, 59, 59, 999)), false);
  assert.equal(rules.isScheduleExpired(dated, mar(7, 0, 0)), true);
  assert.equal(rules.nextScheduleStart(dated, mar(6, 18)), null, 'no start after the last day');
  assert.equal(rules.isScheduleAlive(dated, mar(6, 18)), false);
  assert.equal(rules.nextScheduleStart(dated, mar(5, 18)), mar(6, 9));
  const passed = { ...dated, repeatDate: new Date(mar(1, 12)).toISOString() };
  assert.equal(rules.nextScheduleStart(passed, mar(2, 8)), null);
  assert.equal(rules.isScheduleExpired(passed, mar(2, 8)), true);

  // Paused until 15:00: the next start is looked for from 15:00 on, and it does not block.
  const paused = weekly([seg(9, 0, 17, 0, [0]), seg(16, 0, 18, 0, [0])], { isPaused: true, pauseEndTime: mar(2, 15) });
  assert.equal(rules.isScheduleActive(paused, mar(2, 10)), false);
  assert.equal(rules.nextScheduleStart(paused, mar(2, 10)), mar(2, 16));
  assert.equal(rules.isScheduleActive(paused, mar(2, 15)), true, 'the pause ends at its end');

  const active = weekly([seg(9, 0, 17, 0, [0])], { id: 'b' });
  const pausedA = weekly([seg(9, 0, 17, 0, [0])], { id: 'a', isPaused: true, pauseEndTime: mar(2, 12) });
  assert.equal(rules.scheduleStateSignature([active, pausedA], mar(2, 10)), 'a:1:0|b:0:1');
  assert.equal(rules.scheduleStateSignature([], mar(2, 10)), '');
  assert.equal(rules.scheduleStateSignature([{ blocklistId: 'x', segments: [] }], mar(2, 10)), 'x:0:0');
});

test('the weeks of the clock changes keep local days and times', () => {
  // Spring: Sunday 29 March 2026 has 23 hours.
  const wholeMonday = weekly([seg(0, 0, 0, 0, [0])]);
  assert.equal(rules.nextScheduleStart(wholeMonday, local(2026, 2, 28, 12)), local(2026, 2, 30, 0, 0));
  const thursday = oneOff(local(2026, 2, 26, 10), [seg(9, 0, 10, 0, [0])]);
  const [monday] = rules.oneOffOccurrences(thursday);
  assert.equal(monday.start, local(2026, 2, 30, 9, 0));
  assert.equal(monday.end, local(2026, 2, 30, 10, 0));
  // A dated schedule ends at the last moment of its local day on both change days.
  for (const day of [local(2026, 2, 29, 12), local(2026, 9, 25, 12)]) {
    const dated = weekly([seg(9, 0, 17, 0, [6])], { repeatType: 'date', repeatDate: new Date(day).toISOString() });
    const last = rules.lastMomentOfDay(day);
    assert.equal(new Date(last).getHours(), 23);
    assert.equal(new Date(last).getMinutes(), 59);
    assert.equal(rules.isScheduleExpired(dated, last), false);
    assert.equal(rules.isScheduleExpired(dated, last + 1), true);
  }
  // Autumn: an overnight Saturday segment still ends at 02:00 local on the 25-hour Sunday.
  const saturday = weekly([seg(22, 0, 2, 0, [5])]);
  assert.equal(rules.scheduleWindowEnd(saturday, local(2026, 9, 24, 23)), local(2026, 9, 25, 2, 0));
});

test('the segment editor rules: Add times, fields, days and drags', () => {
  assert.deepEqual(rules.nextSegmentAfter(seg(9, 30, 17, 45, [1, 3])), seg(19, 0, 21, 0, [1, 3]));
  assert.deepEqual(rules.nextSegmentAfter(seg(22, 0, 23, 0, [])), seg(0, 0, 2, 0, [0, 1, 2, 3, 4, 5, 6]));
  assert.deepEqual(rules.nextSegmentAfter(undefined), seg(14, 0, 16, 0, [0, 1, 2, 3, 4, 5, 6]));
  for (const [text, max, previous, value] of [
    ['99', 23, 5, 23],
    ['7', 59, 5, 7],
    ['', 59, 5, 5],
    ['a1b', 23, 5, 1],
  ]) {
    assert.equal(rules.timeFieldValue(text, max, previous), value, JSON.stringify(text));
  }
  assert.deepEqual(rules.toggleDay([0, 4], 2), [0, 2, 4]);
  assert.deepEqual(rules.toggleDay([0, 2, 4], 2), [0, 4]);
  assert.deepEqual(rules.shiftDays([0, 6], 1), [1, 0], 'Monday and Sunday one row down');
  assert.deepEqual(rules.shiftDays([0, 3], -1), [6, 2]);
  assert.deepEqual(rules.draggedMinutes(0, 100), { start: 0, end: 1439 }, 'the far right is 23:59');
  assert.deepEqual(rules.draggedMinutes((9 * 60 + 7) / 14.4, 60 / 14.4), { start: 540, end: 600 });
  assert.deepEqual(rules.draggedMinutes((9 * 60 + 8) / 14.4, 60 / 14.4), { start: 555, end: 615 });
  // Locked rows stay first; the others sort by start, equal starts in their order.
  const locked = seg(18, 0, 19, 0, [0]);
  const a = seg(8, 0, 9, 0, [1]);
  const b = seg(8, 0, 10, 0, [2]);
  assert.deepEqual(rules.sortSegments([locked, b, a], 1), [locked, b, a]);
  assert.deepEqual(rules.sortSegments([locked, b, a], 0), [b, a, locked]);
  assert.equal(rules.segmentsEqual(seg(1, 0, 2, 0, [3, 1]), seg(1, 0, 2, 0, [1, 3])), true);
  assert.equal(rules.dateOverlayText(mar(6, 23, 59, 59)), '6 Mar 2026');
  assert.equal(rules.dateInputValue(rules.defaultRepeatUntil(mar(2, 10, 30))), '2026-03-08');
  assert.equal(rules.pickedDate('2026-03-29'), local(2026, 2, 29, 23, 59, 59));
  assert.equal(rules.pickedDate(''), null);
});

test('the challenge figures of the start and the edit confirmation', () => {
  for (const [difficulty, layout, figures] of [
    [{ type: 'custom', customText: '  two  words ' }, 'start', { sentence: 'custom', count: 9, minutes: 1 }],
    [{ type: 'random-words', count: 250 }, 'start', { sentence: 'random', count: 250, minutes: 3 }],
    [{ type: 'gibberish', count: 9000 }, 'start', { sentence: 'gibberish', count: 9000, minutes: 90 }],
    [{ type: 'random-words' }, 'start', { sentence: 'random', count: 50, minutes: 1 }],
    [undefined, 'start', { sentence: 'random', count: 50, minutes: 1 }],
    [{ type: 'gibberish', count: 9000 }, 'edit', { sentence: 'gibberish', count: 5000, minutes: 50 }],
    [{ type: 'random-words', count: 2 }, 'edit', { sentence: 'random', count: 5, minutes: 1 }],
    [{ type: 'random-words', count: 'many' }, 'edit', { sentence: 'random', count: 10, minutes: 1 }],
    [{ type: 'custom', count: 9000 }, 'edit', { sentence: 'random', count: 9000, minutes: 90 }],
  ]) {
    assert.deepEqual(rules.scheduleChallengeFigures(difficulty, layout), figures, `${JSON.stringify(difficulty)} ${layout}`);
  }
});
