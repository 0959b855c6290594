// The editor's preview sample of a challenge. The challenge screens own the real generator; this
// small one follows the same rules (exact length, words of 1 to 6 letters, gibberish of [a-z0-9])
// until the editor is pointed at theirs.
import { getMaxOverrideCharsForType } from '../blocklists/rules.js';

const WORDS = [
  'a', 'an', 'at', 'be', 'do', 'go', 'if', 'in', 'is', 'it', 'me', 'no', 'of', 'on', 'so', 'to', 'up', 'we',
  'act', 'air', 'and', 'ask', 'big', 'box', 'can', 'day', 'end', 'few', 'fix', 'get', 'job', 'key', 'let',
  'map', 'new', 'now', 'old', 'put', 'run', 'see', 'sun', 'the', 'top', 'use', 'way', 'yes',
  'also', 'bank', 'book', 'cash', 'city', 'come', 'door', 'easy', 'face', 'fact', 'fine', 'game', 'good',
  'hand', 'idea', 'just', 'keep', 'kind', 'life', 'line', 'long', 'make', 'mind', 'name', 'near', 'open',
  'page', 'plan', 'read', 'rest', 'road', 'show', 'slow', 'talk', 'time', 'walk', 'word', 'work', 'year',
  'allow', 'begin', 'bring', 'carry', 'clear', 'early', 'focus', 'guess', 'happy', 'learn', 'light',
  'money', 'never', 'paper', 'place', 'quiet', 'quite', 'river', 'small', 'start', 'still', 'think',
  'water', 'world', 'write', 'choose', 'family', 'follow', 'garden', 'letter', 'little', 'minute',
  'number', 'people', 'simple', 'spring', 'summer', 'window',
];
const ALPHABET = 'abcdefghijklmnopqrstuvwxyz0123456789';

const pick = (items, random) => items[Math.floor(random() * items.length)];

function wordsOfLength(n, random) {
  const words = [];
  let length = 0;
  while (length < n) {
    const separator = words.length === 0 ? 0 : 1;
    const rest = n - length - separator;
    if (rest <= 0) break;
    const exact = WORDS.filter((w) => w.length === rest);
    if (exact.length > 0) {
      words.push(pick(exact, random));
      break;
    }
    const fitting = WORDS.filter((w) => rest - w.length >= 2);
    if (fitting.length === 0) break;
    const word = pick(fitting, random);
    words.push(word);
    length += separator + word.length;
  }
  return words.join(' ');
}

export function generateChallengeText(type, count, customText = '', random = Math.random) {
  if (type === 'custom' && customText) return customText;
  const limitType = type === 'gibberish' ? 'gibberish' : 'random-words';
  const parsed = Number.parseInt(String(count ?? ''), 10);
  const n = Number.isNaN(parsed) ? 10 : Math.min(Math.max(parsed, 5), getMaxOverrideCharsForType(limitType));
  if (type === 'gibberish') return Array.from({ length: n }, () => pick(ALPHABET, random)).join('');
  return wordsOfLength(n, random);
}
