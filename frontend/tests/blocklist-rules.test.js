import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  isProtectedDomain,
  isProtectedApp,
  normalizeOverrideDifficulty,
  getNextCopyName,
  normalizeScreenTimeSelection,
  screenTimeLabel,
  captureScheduleDraft,
  storeScheduleDraft,
  websitesWithinBrowserLimit,
  BROWSER_MESSAGE_LIMIT,
} from '../src/blocklists/rules.js';
import { buildExchangeText, readImportEntry, exchangeEntries } from '../src/blocklists/exchange.js';
import { classifyDomains, domainsFromTextFile, domainsToAdd, isValidDomain } from '../src/editor/domains.js';
import { WEBSITE_PRESETS } from '../src/editor/presets.js';
import { generateChallengeText } from '../src/challenges/generate.js';

test('protected names match after trimming and lower-casing, by equality only', () => {
  for (const [text, expected] of [
    [' LocalHost ', true],
    ['::1', true],
    ['rarazivid.com', true],
    ['www.rarazivid.com', true],
    ['static.rarazivid.com', true],
    ['shop.rarazivid.com', false],
    ['', false],
  ])
    assert.equal(isProtectedDomain(text), expected, text);
  assert.equal(isProtectedApp(' Zorv-Block '), true);
  assert.equal(isProtectedApp('Zorv Block Helper'), false);
});

test('challenge settings take their normal form', () => {
  for (const [source, defaultCount, expected] of [
    [undefined, 50, { type: 'random-words', count: 50, maxDifficulty: false }],
    [undefined, 10, { type: 'random-words', count: 10, maxDifficulty: false }],
    [{ type: 'gibberish', count: 9999 }, 50, { type: 'gibberish', count: 5000, maxDifficulty: false, customText: '' }],
    [{ type: 'random-words', count: 3 }, 50, { type: 'random-words', count: 5, maxDifficulty: false, customText: '' }],
    [{ type: 'random-words', count: '120.9' }, 50, { type: 'random-words', count: 120, maxDifficulty: false, customText: '' }],
    [{ type: 'random-words', count: 'abc' }, 50, { type: 'random-words', count: 10, maxDifficulty: false, customText: '' }],
    [{ type: 'custom', customText: 'x'.repeat(8000) }, 50, { type: 'custom', count: 50, maxDifficulty: false, customText: 'x'.repeat(7500) }],
    [
      { type: 'custom', count: 7500, maxDifficulty: true, typeBeforeMax: 'random-words', countBeforeMax: 99999 },
      50,
      { type: 'random-words', count: 7500, maxDifficulty: true, customText: '', typeBeforeMax: 'random-words', countBeforeMax: 7500 },
    ],
    [
      { type: 'gibberish', maxDifficulty: true },
      50,
      { type: 'gibberish', count: 5000, maxDifficulty: true, customText: '', typeBeforeMax: 'gibberish', countBeforeMax: 50 },
    ],
  ]) {
    const normal = normalizeOverrideDifficulty(source, defaultCount);
    assert.deepEqual(normal, expected, JSON.stringify(source));
    assert.deepEqual(Object.keys(normal), Object.keys(expected), 'key order');
  }
});

test('copy names count up, recognise a copy that still equals its original and cut at 60', () => {
  const work = { id: 'w', name: 'Work', websites: ['a.com'], apps: ['Slack'] };
  const copy = (id, name, websites = ['a.com']) => ({ id, name, websites, apps: ['Slack'] });
  assert.equal(getNextCopyName(work, [work], 'copy'), 'Work copy');
  assert.equal(getNextCopyName(work, [work, copy('c1', 'Work copy')], 'copy'), 'Work copy 2');
  const three = [work, copy('c1', 'Work copy'), copy('c2', 'Work copy 2')];
  assert.equal(getNextCopyName(three[1], three, 'copy'), 'Work copy 3');
  const changed = copy('c1', 'Work copy', ['b.com']);
  assert.equal(getNextCopyName(changed, [work, changed], 'copy'), 'Work copy copy');
  // A Danish copy in any case is recognised; an English " Copy" is not a copy.
  assert.equal(getNextCopyName(work, [work, copy('d', 'Work KOPI')], 'kopi'), 'Work kopi 2');
  const capital = copy('c3', 'Work Copy');
  assert.equal(getNextCopyName(capital, [work, capital], 'copy'), 'Work Copy copy');
  // Special characters of the name are literal.
  const odd = { id: 'o', name: 'a.b (c)+', websites: [], apps: [] };
  assert.equal(getNextCopyName(odd, [odd, { id: 'x', name: 'aXb (c)+ copy' }], 'copy'), 'a.b (c)+ copy');
  const long = { id: 'l', name: 'n'.repeat(58), websites: [], apps: [] };
  assert.equal(getNextCopyName(long, [long], 'copy').length, 60);
});

test('Screen Time summaries of the mobile edition become a selection', () => {
  const fromLegacy = normalizeScreenTimeSelection({ apps: ['Slack', '3 apps, 1 category selected (Screen Time)'] });
  assert.deepEqual(fromLegacy, {
    applicationTokens: [],
    categoryTokens: [],
    applicationCount: 3,
    categoryCount: 1,
    summaryLabel: '3 apps, 1 category selected (Screen Time)',
    requiresReselection: true,
  });
  assert.equal(normalizeScreenTimeSelection({ apps: ['Slack'], iosScreenTimeSelection: { summaryLabel: '' } }), null);
  const counted = normalizeScreenTimeSelection({ iosScreenTimeSelection: { applicationCount: 2, categoryCount: 0 } });
  assert.equal(counted.requiresReselection, true);
  assert.equal(screenTimeLabel(counted), '2 apps selected (Screen Time)');
});

test('a schedule, else the unsaved draft, is captured and stored as a draft', () => {
  const segment = { startHour: 9, startMinute: 0, endHour: 17, endMinute: 0, days: [0, 1], extra: 1 };
  const data = {
    schedules: [{ id: 's', blocklistId: 'a', segments: [segment], repeatType: 'date', repeatDate: '2026-04-01T21:59:59.999Z' }],
    settings: { pendingScheduleSegments: { b: [segment] } },
  };
  assert.deepEqual(captureScheduleDraft(data, 'a'), {
    segments: [{ startHour: 9, startMinute: 0, endHour: 17, endMinute: 0, days: [0, 1] }],
    repeatType: 'date',
    repeatDate: Date.parse('2026-04-01T21:59:59.999Z'),
  });
  assert.equal(captureScheduleDraft(data, 'b').repeatType, 'forever');
  assert.equal(captureScheduleDraft(data, 'c'), null);
  const settings = {};
  storeScheduleDraft(settings, 'n', captureScheduleDraft(data, 'b'));
  assert.deepEqual(settings.pendingScheduleRepeatOptions, { n: { repeatType: 'forever', repeatDate: null } });
  assert.deepEqual(Object.keys(settings.pendingScheduleSegments.n[0]), ['startHour', 'startMinute', 'endHour', 'endMinute', 'days']);
});

test('the exchange file holds the lists in order without identifiers, and reads back', () => {
  const data = {
    blocklists: [
      { id: 'a', name: 'Work', mode: '', websites: ['HTTP://A.com/x'], apps: ['Slack', '1 app selected (Screen Time)'], overrideDifficulty: { type: 'gibberish', count: 80 } },
      { id: 'b', name: 'Play', mode: 'blocklist', color: '#B8D1DE', emoji: '🎮', websites: [], apps: [], showItemDetails: false },
    ],
    schedules: [{ blocklistId: 'b', segments: [{ startHour: 8, startMinute: 0, endHour: 9, endMinute: 0, days: [2] }], repeatType: 'forever' }],
    settings: {},
  };
  const text = buildExchangeText(data, new Date('2026-03-02T09:00:00Z'));
  assert.ok(text.endsWith('}\n'));
  const file = JSON.parse(text);
  assert.deepEqual(Object.keys(file), ['format', 'formatVersion', 'exportedAt', 'blocklists']);
  assert.equal(file.exportedAt, '2026-03-02T09:00:00.000Z');
  const [work, play] = file.blocklists;
  assert.deepEqual(Object.keys(work), [
    'name', 'mode', 'color', 'emoji', 'websites', 'apps', 'iosScreenTimeSelection', 'showItemDetails', 'alwaysShowInSchedule', 'overrideDifficulty',
  ]);
  assert.equal(work.mode, 'blocklist');
  assert.equal(work.emoji, '🚫');
  assert.deepEqual(work.apps, ['Slack']);
  assert.equal(work.iosScreenTimeSelection.applicationCount, 1);
  assert.deepEqual(play.schedule, { segments: data.schedules[0].segments, repeatType: 'forever', repeatDate: null });

  const back = exchangeEntries(file).map((entry) => readImportEntry(entry, 'Imported blocklist'));
  assert.deepEqual(back[0].record.websites, ['a.com'], 'imported websites take the typed form');
  assert.equal(back[1].record.showItemDetails, false);
  assert.equal(back[1].schedule.segments.length, 1);
});

test('import entries: what yields nothing, and which schedule segments are readable', () => {
  assert.equal(exchangeEntries({ blocklists: {} }), null);
  assert.equal(readImportEntry([{ name: 'x' }], 'D'), null);
  assert.equal(readImportEntry({ websites: ['  '], apps: [] }, 'D'), null);
  assert.equal(readImportEntry({ name: '' }, 'D').record.name, '');
  assert.equal(readImportEntry({ websites: ['a.com'] }, 'D').record.name, 'D');
  const entry = readImportEntry(
    {
      name: 'S',
      schedule: {
        segments: [
          { startHour: '8', startMinute: null, endHour: 9, endMinute: 0, days: [7, 1, 'x'] },
          { startHour: 8, startMinute: 0, endHour: 9, days: [1] },
          { startHour: 8, startMinute: 0, endHour: 9, endMinute: 0, days: [7] },
        ],
        repeatType: 'date',
        repeatDate: 'not a date',
      },
    },
    'D',
  );
  assert.deepEqual(entry.schedule, {
    segments: [{ startHour: 8, startMinute: 0, endHour: 9, endMinute: 0, days: [1] }],
    repeatType: 'date',
    repeatDate: null,
  });
});

test('typed websites are split, normalised and sorted into invalid, refused and accepted', () => {
  assert.deepEqual(classifyDomains('HTTPS://Sub.Example.org/path?q=1#top').accepted, ['sub.example.org']);
  const mixed = classifyDomains('example.org, bad_site example.net www.rarazivid.com localhost');
  assert.deepEqual(mixed.accepted, ['example.org', 'example.net']);
  assert.deepEqual(mixed.refused, ['www.rarazivid.com']);
  assert.equal(mixed.remaining, 'bad_site localhost');
  for (const [text, valid] of [
    ['example.org:8080', false],
    ['127.0.0.1', false],
    ['localhost', false],
    ['a.b', false],
    ['www.example.org', true],
    ['x.com', true],
    ['xn--e1afmkfd.xn--p1ai', true],
    ['xn--bcher-kva.de', true],
    ['shop.xn--80asehdb', true],
    ['example.xn--', false],
    ['example.xn--p1ai-', false],
  ])
    assert.equal(isValidDomain(text), valid, text);
});

test('a list fits the browser while the host message that names its websites once does', () => {
  const list = (websites) => ({ id: 'lx1f0abc9', name: 'Big', emoji: '🚫', color: null, websites });
  const sites = Array.from({ length: 30000 }, (_, i) => `s${String(i).padStart(5, '0')}-xx.example.com`);
  const max = websitesWithinBrowserLimit(list(sites), 1_700_000_000_000);
  assert.equal(max, 30000, '30,000 websites of 21 characters fit once');

  const many = [...sites, ...sites.map((s) => `m${s}`)];
  const most = websitesWithinBrowserLimit(list(many), 1_700_000_000_000);
  assert.ok(most > 30000 && most < many.length, String(most));
  // The measure is the host's own message: the most that fit, and one more would not.
  const message = (n) =>
    JSON.stringify({
      blocklist: many.slice(0, n),
      blocks: [{ blocklistId: 'lx1f0abc9', name: 'Big', emoji: '🚫', domains: [], source: 'activeBlock', endsAt: 253402300799999, startedAt: 1_700_000_000_000 }],
    });
  const size = (n) => new TextEncoder().encode(message(n)).length;
  assert.ok(size(most) <= BROWSER_MESSAGE_LIMIT && size(most + 1) > BROWSER_MESSAGE_LIMIT, `${size(most)}`);

  // Repeats cost nothing; non-ASCII websites count in the ASCII form the browser reports.
  assert.equal(websitesWithinBrowserLimit(list(['a.example', 'A.example', 'a.example'])), 3);
  const unicode = Array.from({ length: 60000 }, (_, i) => ` ${i}.Bücher.de. `);
  const ascii = Array.from({ length: 60000 }, (_, i) => `${i}.xn--bcher-kva.de`);
  const fit = websitesWithinBrowserLimit(list(unicode));
  assert.ok(fit < 60000);
  assert.equal(fit, websitesWithinBrowserLimit(list(ascii)));
});

test('a text file of websites: comments, line ends and repeats', () => {
  const pieces = domainsFromTextFile('example.org # work, example.net\r\n\r\nEXAMPLE.org\nfoo.com,bar.com\n');
  assert.deepEqual(domainsToAdd(pieces, ['foo.com']), ['example.org', 'bar.com']);
});

test('the pre-made lists hold 116 distinct valid lower-case domains of the given sizes', () => {
  const sizes = Object.fromEntries(Object.entries(WEBSITE_PRESETS).map(([k, v]) => [k, v.length]));
  assert.deepEqual(sizes, { email: 15, gambling: 15, news: 22, porn: 15, 'search-engines': 12, shopping: 19, 'social-media': 18 });
  const all = Object.values(WEBSITE_PRESETS).flat();
  assert.equal(new Set(all).size, 116);
  for (const domain of all) {
    assert.ok(isValidDomain(domain) && domain === domain.toLowerCase(), domain);
    assert.equal(isProtectedDomain(domain), false, domain);
  }
});

test('preview samples have exactly the asked length', () => {
  for (const n of [5, 7, 50, 333]) {
    const words = generateChallengeText('random-words', n);
    assert.equal(words.length, n);
    assert.match(words, /^[a-z]+( [a-z]+)*$/);
    assert.match(generateChallengeText('gibberish', n), new RegExp(`^[a-z0-9]{${n}}$`));
  }
  assert.equal(generateChallengeText('random-words', 'x').length, 10);
});
