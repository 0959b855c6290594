// Challenge texts: what the user must type to stop or pause a block. Pure, so the block-list
// editor's preview can use it too.
import { CHALLENGE_WORDS } from './words.js';

export const DEFAULT_DIFFICULTY = Object.freeze({ type: 'random-words', count: 50 });
export const GIBBERISH_ALPHABET = 'abcdefghijklmnopqrstuvwxyz0123456789';

const MIN_CHARS = 5;
const NOT_A_NUMBER_COUNT = 10;

export function getMaxOverrideCharsForType(type) {
  return type === 'gibberish' ? 5000 : 7500;
}

// The count as a decimal whole number held within the type's limits; "custom" without text counts
// as random words.
export function clampChallengeCount(type, count) {
  const parsed = Number.parseInt(String(count ?? ''), 10);
  if (Number.isNaN(parsed)) return NOT_A_NUMBER_COUNT;
  const max = getMaxOverrideCharsForType(type === 'gibberish' ? 'gibberish' : 'random-words');
  return Math.min(max, Math.max(MIN_CHARS, parsed));
}

const defaultRandom = () => {
  const buffer = new Uint32Array(1);
  globalThis.crypto.getRandomValues(buffer);
  return buffer[0] / 2 ** 32;
};
const pick = (n, random) => Math.min(n - 1, Math.floor(random() * n));

// Words sorted by length, so "every word no longer than k" is a prefix.
const WORDS_BY_LENGTH = [...CHALLENGE_WORDS].sort((a, b) => a.length - b.length);
const EXACT = new Map();
for (const word of CHALLENGE_WORDS) {
  if (!EXACT.has(word.length)) EXACT.set(word.length, []);
  EXACT.get(word.length).push(word);
}
const upToLength = (k) => {
  let count = 0;
  while (count < WORDS_BY_LENGTH.length && WORDS_BY_LENGTH[count].length <= k) count += 1;
  return count;
};
const PREFIX = Array.from({ length: 8 }, (_, k) => upToLength(k));
const wordsUpTo = (k) => (k >= 7 ? WORDS_BY_LENGTH.length : PREFIX[Math.max(0, k)]);

// Words joined by single spaces, exactly n characters long. A word that does not finish the text
// leaves at least two characters, and every length from 1 to 6 exists, so the last step always
// fits exactly.
export function randomWordsOfLength(n, random = defaultRandom) {
  const words = [];
  let length = 0;
  while (length < n) {
    const separator = words.length === 0 ? 0 : 1;
    const rest = n - length - separator;
    if (rest <= 0) break;
    const exact = EXACT.get(rest);
    if (exact) {
      words.push(exact[pick(exact.length, random)]);
      length += separator + rest;
      break;
    }
    const choices = wordsUpTo(rest - 2);
    if (choices === 0) break;
    const word = WORDS_BY_LENGTH[pick(choices, random)];
    words.push(word);
    length += separator + word.length;
  }
  return words.join(' ');
}

export function generateChallengeText(type, count, customText, random = defaultRandom) {
  if (type === 'custom' && typeof customText === 'string' && customText !== '') return customText;
  const n = clampChallengeCount(type, count);
  if (type === 'gibberish') {
    let text = '';
    for (let i = 0; i < n; i += 1) text += GIBBERISH_ALPHABET[pick(GIBBERISH_ALPHABET.length, random)];
    return text;
  }
  return randomWordsOfLength(n, random);
}

// What must be typed: line breaks and runs of white space become single spaces, ends trimmed.
export function normalizeChallengeText(text) {
  return String(text ?? '')
    .replace(/[\r\n]+/g, ' ')
    .replace(/\s{2,}/g, ' ')
    .trim();
}

// The challenge of a difficulty, ready to type. A custom text that is only white space would be
// typed as nothing at all, so it gives way to random words of the stored count.
export function challengeFor(difficulty, random = defaultRandom) {
  const d = difficulty ?? DEFAULT_DIFFICULTY;
  const text = normalizeChallengeText(generateChallengeText(d.type, d.count, d.customText, random));
  if (text !== '') return text;
  return normalizeChallengeText(generateChallengeText('random-words', d.count, undefined, random));
}

const TYPE_RANK = { custom: 3, gibberish: 2, 'random-words': 1 };

export function difficultyWeight(d) {
  if (d.type === 'custom') return typeof d.customText === 'string' ? d.customText.length : 0;
  if (d.maxDifficulty === true) return getMaxOverrideCharsForType(d.type);
  if (typeof d.count === 'number' && d.count > 0) return d.count;
  return 50;
}

// The hardest of the given difficulties (lists without one are left out by the caller).
export function hardestDifficulty(candidates) {
  if (candidates.length === 0) return { ...DEFAULT_DIFFICULTY };
  let kept = { ...candidates[0] };
  if (candidates.length === 1) {
    if (kept.maxDifficulty === true && (kept.count === undefined || kept.count === null)) {
      kept.count = getMaxOverrideCharsForType(kept.type);
    }
    return kept;
  }
  for (const candidate of candidates.slice(1)) {
    const a = difficultyWeight(candidate);
    const b = difficultyWeight(kept);
    const rank = (d) => TYPE_RANK[d.type] ?? 0;
    if (a > b || (a === b && rank(candidate) > rank(kept))) kept = { ...candidate };
    if (kept.maxDifficulty === true) kept.count = getMaxOverrideCharsForType(kept.type);
  }
  return kept;
}
