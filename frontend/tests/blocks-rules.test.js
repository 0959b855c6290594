import { test } from 'node:test';
import assert from 'node:assert/strict';

// Local times below are Copenhagen's; the modules read the zone when they load.
process.env.TZ = 'Europe/Copenhagen';
const model = await import('../src/blocks/model.js');
const texts = await import('../src/now-row/texts.js');
const pauseRules = await import('../src/challenges/pause-rules.js');
const { bindLanguageSources } = await import('../src/i18n/index.js');

let language = 'en';
bindLanguageSources({ settings: () => ({ language }), systemLanguage: () => 'en-US' });
const local = (...parts) => new Date(...parts).getTime();
const MIN = 60000;

test('the end of always-on blocks is the last moment of year 9999 in local time', () => {
  assert.equal(model.alwaysOnEndTime, local(9999, 11, 31, 23, 59, 59, 999));
  assert.equal(model.alwaysOnEndTime, 253402300799999 - 3600000);
  assert.equal(model.isAlwaysOnBlock({ endTime: model.alwaysOnEndTime }), true, 'no flag, end far enough');
  assert.equal(model.isAlwaysOnBlock({ endTime: model.alwaysOnEndTime - 1 }), false);
  assert.equal(model.isAlwaysOnBlock({ endTime: 5, isAlwaysOn: true }), true);
});

test('the Now tab end: duration from the start minute, or a clock time today or tomorrow', () => {
  const start = model.startMinute(local(2025, 11, 17, 10, 20, 45, 500));
  assert.equal(start, local(2025, 11, 17, 10, 20));
  const byDuration = (durationMinutes) => model.nowTabEnd({ durationMinutes, endTimeSetByHand: false }, start);
  const byHand = (endHour, endMinute) => model.nowTabEnd({ endTimeSetByHand: true, endHour, endMinute }, start);
  assert.equal(byDuration(1440) - start, 86400000);
  assert.equal(byDuration(3000) - start, 180000000);
  assert.equal(byHand(10, 20), local(2025, 11, 18, 10, 20), 'the current minute gives a whole day');
  assert.equal(byHand(9, 0), local(2025, 11, 18, 9, 0), 'an earlier time ends tomorrow');
  assert.equal(byHand(23, 5), local(2025, 11, 17, 23, 5));
  for (const [minutes, text, badge] of [
    [60, '1 hour', null],
    [1440, '24 hours', 'tomorrow'],
    [3000, '50 hours', '19 Dec'],
    [90, '1h 30m', null],
    [1, '1 minute', null],
    [45, '45 minutes', null],
  ]) {
    assert.equal(model.durationText(minutes), text);
    assert.equal(model.nextDayBadgeText(start, byDuration(minutes), 'en-US'), badge, `${minutes} minutes`);
  }
});

test('a summer-time change does not move a clock-time end or the badge', () => {
  // 29 March 2026: the clocks go forward at 02:00.
  const start = model.startMinute(local(2026, 2, 28, 22, 0));
  assert.equal(model.clockTimeEnd(start, 9, 0), local(2026, 2, 29, 9, 0));
  assert.equal(model.nextDayBadgeText(start, local(2026, 2, 29, 9, 0), 'en-US'), 'tomorrow');
});

test('remaining time, dragged widths and minute marks', () => {
  const now = local(2026, 2, 2, 10, 0, 0);
  assert.equal(model.remainingText(now + 90 * MIN + 30000, now), '1h 30m remaining');
  assert.equal(model.remainingText(now + 30000, now), '1 minute remaining');
  assert.equal(model.remainingText(now + 120 * MIN, now), '2 hours remaining');
  for (const [minutes, expected] of [[37, 30], [7, 5], [8, 15], [1440, 1440], [2, 5]]) {
    assert.equal(model.dragMinutes(minutes / 1440), expected, `${minutes}`);
  }
  for (const [minute, mark] of [[52, 50], [53, 55], [58, 55], [0, 0], [2, 0], [3, 5]]) {
    assert.equal(model.minuteMark(minute), mark, `${minute}`);
  }
  assert.equal(model.websiteDisplay('https://www.news.example/'), 'news.example');
  assert.equal(model.websiteDisplay('http://sub.www.example.org'), 'sub.www.example.org');
});

test('time left on a chip, in English and Danish', () => {
  for (const [minutes, en, da] of [
    [0, '0m left', '0m endnu'],
    [1, '1m left', '1m endnu'],
    [59, '59m left', '59m endnu'],
    [60, '1h left', '1t endnu'],
    [61, '1h 1m left', '1t 1m endnu'],
    [120, '2h left', '2t endnu'],
    [-5, '0m left', '0m endnu'],
  ]) {
    assert.equal(texts.leftText(minutes, 'en'), en);
    assert.equal(texts.leftText(minutes, 'da'), da);
  }
});

test('when the next schedule starts', () => {
  const t = local(2025, 11, 17, 15, 0);
  const time = (ms) => new Intl.DateTimeFormat(undefined, { hour: '2-digit', minute: '2-digit' }).format(new Date(ms));
  const at = (...parts) => [local(...parts), time(local(...parts))];
  language = 'en';
  let [start, shown] = at(2025, 11, 17, 18, 0);
  assert.equal(texts.startsWhenText(start, t), `today at ${shown}`);
  [start, shown] = at(2025, 11, 18, 9, 0);
  assert.equal(texts.startsWhenText(start, t), `tomorrow at ${shown}`);
  language = 'da';
  assert.equal(texts.startsWhenText(start, t), `i morgen kl. ${shown}`);
  language = 'en';
  [start, shown] = at(2025, 11, 20, 9, 0);
  assert.equal(texts.startsWhenText(start, t), `20 Dec 2025 · ${shown}`);
});

test('the pause cap and its fields', () => {
  const now = local(2026, 2, 2, 10, 0, 0);
  assert.equal(pauseRules.pauseCapFor({ endTime: now + 10 * MIN + 30000 }, now), 8);
  assert.equal(pauseRules.pauseCapFor({ endTime: now + 90000 }, now), 1);
  assert.equal(pauseRules.pauseCapFor({ endTime: model.alwaysOnEndTime }, now), null);
  const cap = pauseRules.pauseCapFor({ endTime: now + 180 * MIN + 20000 }, now);
  assert.equal(cap, 178);
  assert.deepEqual(pauseRules.pauseDuration({ days: 0, hours: 5, minutes: 0 }, cap), {
    fields: { days: 0, hours: 2, minutes: 58 },
    total: 178,
    capped: true,
  });
  assert.deepEqual(pauseRules.pauseDuration({ days: 1, hours: 30, minutes: -4 }, null), {
    fields: { days: 1, hours: 23, minutes: 0 },
    total: 1440 + 23 * 60,
    capped: false,
  });
  assert.equal(pauseRules.blockEndsInText(10), 'Block ends in 10m');
  assert.equal(pauseRules.blockEndsInText(1440 + 60), 'Block ends in 1d 1h');
  assert.equal(pauseRules.blockEndsInText(0), 'Block ends in 0m');
});

test('a picked restart time: the minute just begun means tomorrow; the cap holds', () => {
  const now = local(2026, 2, 2, 10, 0, 20);
  const total = pauseRules.minutesUntilPicked('minute', 0, now, 15, null);
  assert.equal(total, 1440);
  assert.equal(pauseRules.restartDayBadge(now, total), '+1 day');
  assert.equal(pauseRules.minutesUntilPicked('hour', 12, now, 15, null), 135, 'hour 12 keeps the shown minute 15');
  assert.equal(pauseRules.minutesUntilPicked('hour', 12, now, 15, 60), 60);
  assert.equal(pauseRules.restartDayBadge(now, 15), null);
  assert.equal(pauseRules.restartDayBadge(now, 3 * 1440), '+3 days');
});
