import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  DICTIONARY,
  bindLanguageSources,
  currentLanguage,
  translate,
  translateFormat,
  joinList,
} from '../src/i18n/index.js';

let settings = {};
let system = 'en-US';
bindLanguageSources({ settings: () => settings, systemLanguage: () => system });

function withLanguage(chosen, systemLanguage, fn) {
  settings = chosen === undefined ? {} : { language: chosen };
  system = systemLanguage;
  try {
    fn();
  } finally {
    settings = {};
    system = 'en-US';
  }
}

test('the chosen language wins, then a Danish system language, then English', () => {
  for (const [chosen, systemLanguage, expected] of [
    ['da', 'en-US', 'da'],
    ['en', 'da-DK', 'en'],
    [undefined, 'da-DK', 'da'],
    [undefined, 'DA', 'da'],
    [undefined, 'de-DE', 'en'],
    ['fr', 'da', 'da'],
    [undefined, undefined, 'en'],
  ]) {
    withLanguage(chosen, systemLanguage, () => assert.equal(currentLanguage(), expected, `${chosen} / ${systemLanguage}`));
  }
});

test('a missing or empty Danish text falls back to English, a missing key to the key itself', () => {
  DICTIONARY.en.onlyEnglishForTest = 'Only English';
  DICTIONARY.da.emptyDanishForTest = '';
  DICTIONARY.en.emptyDanishForTest = 'English instead';
  withLanguage('da', 'da', () => {
    assert.equal(translate('welcomeOnboardingContinueBtn'), 'Kom i gang');
    assert.equal(translate('onlyEnglishForTest'), 'Only English');
    assert.equal(translate('emptyDanishForTest'), 'English instead');
    assert.equal(translate('noSuchKeyAnywhere'), 'noSuchKeyAnywhere');
  });
  delete DICTIONARY.en.onlyEnglishForTest;
  delete DICTIONARY.en.emptyDanishForTest;
  delete DICTIONARY.da.emptyDanishForTest;
});

test('every Danish key has an English text, and both languages fill the same placeholders', () => {
  for (const key of Object.keys(DICTIONARY.da)) {
    assert.ok(key in DICTIONARY.en, `${key} has no English text`);
    const names = (text) => (Array.isArray(text) ? [] : [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort());
    assert.deepEqual(names(DICTIONARY.da[key]), names(DICTIONARY.en[key]), key);
  }
});

test('formats replace the names they are given and keep the others', () => {
  DICTIONARY.en.fmtForTest = '{count} of {total} at {count}, {missing}';
  assert.equal(translateFormat('fmtForTest', { count: 2, total: '5' }), '2 of 5 at 2, {missing}');
  delete DICTIONARY.en.fmtForTest;
});

test('lists are joined with the and-word of the language', () => {
  for (const [language, items, expected] of [
    ['en', [], ''],
    ['en', ['A'], 'A'],
    ['en', ['A', 'B'], 'A and B'],
    ['en', ['A', 'B', 'C'], 'A, B, and C'],
    ['da', ['A', 'B'], 'A og B'],
    ['da', ['A', 'B', 'C'], 'A, B og C'],
    ['da', ['A', 'B', 'C', 'D'], 'A, B, C og D'],
  ]) {
    withLanguage(language, 'en', () => assert.equal(joinList(items), expected));
  }
});
