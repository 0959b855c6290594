import { test } from 'node:test';
import assert from 'node:assert/strict';
import { CHALLENGE_WORDS } from '../src/challenges/words.js';
import {
  generateChallengeText,
  randomWordsOfLength,
  normalizeChallengeText,
  challengeFor,
  clampChallengeCount,
  getMaxOverrideCharsForType,
  hardestDifficulty,
} from '../src/challenges/generate.js';

test('the word list has 977 entries of a to z, 974 distinct, in the stated numbers per length', () => {
  assert.equal(CHALLENGE_WORDS.length, 977);
  assert.equal(new Set(CHALLENGE_WORDS).size, 974);
  assert.ok(CHALLENGE_WORDS.every((w) => /^[a-z]{1,6}$/.test(w)));
  const perLength = {};
  for (const w of CHALLENGE_WORDS) perLength[w.length] = (perLength[w.length] ?? 0) + 1;
  assert.deepEqual(perLength, { 1: 1, 2: 26, 3: 129, 4: 484, 5: 250, 6: 87 });
});

test('random words fill exactly n characters with single spaces, whatever the draws', () => {
  // Always the first choice, always the last, and a fixed mix: each must land exactly.
  const sources = [() => 0, () => 0.999999, Math.random];
  for (const random of sources) {
    for (let n = 1; n <= 300; n += 1) {
      const text = randomWordsOfLength(n, random);
      assert.equal(text.length, n, `n=${n}: ${JSON.stringify(text)}`);
      assert.match(text, /^[a-z]+( [a-z]+)*$/);
    }
  }
  const long = randomWordsOfLength(7500);
  assert.equal(long.length, 7500);
  assert.equal(long, long.trim());
  assert.doesNotMatch(long, / {2}/);
});

test('counts are read as whole numbers and held within the limits of their type', () => {
  for (const [type, count, length] of [
    ['random-words', 3, 5],
    ['random-words', 'abc', 10],
    ['random-words', undefined, 10],
    ['random-words', 12.9, 12],
    ['random-words', '40 chars', 40],
    ['random-words', 99999, 7500],
    ['unknown-type', 20, 20],
    ['gibberish', 9999, 5000],
    ['gibberish', 2, 5],
    ['custom', 9000, 7500],
  ]) {
    const text = generateChallengeText(type, count, '');
    assert.equal(text.length, length, `${type} ${count}`);
    assert.equal(clampChallengeCount(type, count), length);
  }
  assert.match(generateChallengeText('gibberish', 9999), /^[a-z0-9]{5000}$/);
  assert.equal(getMaxOverrideCharsForType('gibberish'), 5000);
  assert.equal(getMaxOverrideCharsForType('custom'), 7500);
});

test('a custom text is typed with its white space normalised, and a blank one falls back to random words', () => {
  const custom = { type: 'custom', count: 30, customText: '  Stay\n\nfocused,   my\r\nfriend. ' };
  assert.equal(challengeFor(custom), 'Stay focused, my friend.');
  assert.equal(normalizeChallengeText('a\tb'), 'a\tb', 'a single tab is kept');
  for (const customText of ['', '   ', '\n\n', undefined]) {
    const text = challengeFor({ type: 'custom', count: 30, customText });
    assert.equal(text.length, 30, JSON.stringify(customText));
    assert.match(text, /^[a-z ]+$/);
  }
  assert.equal(challengeFor(undefined).length, 50, 'a list without settings types 50 characters');
});

test('the hardest difficulty: weight, then type rank, then the one met first', () => {
  const cases = [
    [[], { type: 'random-words', count: 50 }],
    [[{ type: 'custom', customText: 'x'.repeat(40) }, { type: 'random-words', count: 200 }], { type: 'random-words', count: 200 }],
    [[{ type: 'random-words', count: 200 }, { type: 'gibberish', count: 200 }], { type: 'gibberish', count: 200 }],
    [[{ type: 'gibberish', count: 200 }, { type: 'random-words', count: 200 }], { type: 'gibberish', count: 200 }],
    [[{ type: 'random-words', count: 100 }, { type: 'random-words', count: 100, note: 'second' }], { type: 'random-words', count: 100 }],
    [[{ type: 'random-words', count: 300 }, { type: 'gibberish', count: 10, maxDifficulty: true }], { type: 'gibberish', count: 5000, maxDifficulty: true }],
    [[{ type: 'random-words', maxDifficulty: true }], { type: 'random-words', maxDifficulty: true, count: 7500 }],
    [[{ type: 'random-words' }, { type: 'random-words', count: 49 }], { type: 'random-words' }],
  ];
  for (const [candidates, expected] of cases) {
    assert.deepEqual(hardestDifficulty(candidates), expected, JSON.stringify(candidates));
  }
  const list = { type: 'gibberish', count: 10, maxDifficulty: true };
  hardestDifficulty([{ type: 'random-words', count: 1 }, list]);
  assert.equal(list.count, 10, "the lists' own settings are left alone");
});
