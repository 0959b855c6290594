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
  websitesLeftOutOfBrowser,
  blockOfList,
  BROWSER_MESSAGE_LIMIT,
} from '../src/blocklists/rules.js';
import { buildExchangeText, readImportEntry, exchangeEntries, EMOJI_MAX } from '../src/blocklists/exchange.js';
import { classifyDomains, domainsFromTextFile, domainsToAdd, isValidDomain } from '../src/editor/domains.js';
import { WEBSITE_PRESETS } from '../src/editor/presets.js';
import { generateChallengeText } from '../src/challenges/generate.js';

test('protected names match in the form the core matches, by equality only', () => {
  for (const [text, expected] of [
    [' LocalHost ', true],
    ['::1', true],
    ['rarazivid.com', true],
    ['www.rarazivid.com', true],
    ['static.rarazivid.com', true],
    ['RaraZivid.COM', true],
    ['rarazivid.com.', true],
    ['ｒａｒａｚｉｖｉｄ.com', true],
    ['www.rarazivid．com', true],
    ['rarazivid\u00ad.com', true],
    ['127.0.0.1.', true],
    ['shop.rarazivid.com', false],
    ['rarazivid.com..', false],
    ['rarazivid.com:443', false],
    ['', false],
    ['.', false],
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

test('imported websites: what typing refuses is dropped, the rest takes the typed form', () => {
  const websites = [
    'HTTPS://WWW.Example.COM/Path',
    'Blåbær.DK',
    'two.example three.example',
    'www.example.com',
    // the host of a URL only where typing takes it: a port or user information blocks nothing
    'https://youtube.com:443/',
    'example.org:8080',
    'user@example.com',
    // no name a browser could report
    '.com',
    '*.com',
    'com..',
    '0.1',
    `${'a'.repeat(64)}.example`,
    // protected, in every form typing would refuse
    'rarazivid.com',
    'https://www.rarazivid.com/download',
    'rarazivid.com.',
    'ｒａｒａｚｉｖｉｄ.com',
    'STATIC.rarazivid.com',
    'localhost',
    // nothing, or a whole top-level domain
    'com.',
    'com．',
    '.',
    '．',
    '。',
    '\u00ad',
    '\u200b',
    'com.\u0085',
    'dk.\u0085\u0085',
    'bad_site',
    'localhost:8080',
  ];
  assert.deepEqual(readImportEntry({ name: 'L', websites }, 'D').record.websites, [
    'www.example.com',
    'blåbær.dk',
    'two.example',
    'three.example',
  ]);
  assert.equal(readImportEntry({ websites: ['com.', 'rarazivid.com'] }, 'D'), null, 'nothing is left to import');
});

test('an imported emoji or colour longer than the editor offers is not taken', () => {
  const kiss = '👩🏻‍❤️‍💋‍👨🏼';
  assert.ok(kiss.length <= EMOJI_MAX);
  for (const [emoji, color, expected] of [
    [kiss, '#b8d1de', { emoji: kiss, color: '#b8d1de' }],
    ['🎮'.repeat(500000), `#${'0'.repeat(1 << 20)}`, { emoji: '🚫', color: null }],
    ['🎮🎮🎮🎮🎮🎮🎮🎮🎮', '#B8D1DE0', { emoji: '🚫', color: null }],
  ]) {
    const { record } = readImportEntry({ name: 'L', emoji, color }, 'D');
    assert.deepEqual({ emoji: record.emoji, color: record.color }, expected, `${emoji.length} / ${color.length}`);
  }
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
          // times the panel cannot show nor the core read
          { startHour: 9.5, startMinute: 0, endHour: 17, endMinute: 0, days: [1] },
          { startHour: 10, startMinute: -30, endHour: 17, endMinute: 0, days: [1] },
          { startHour: 24, startMinute: 0, endHour: 1, endMinute: 0, days: [1] },
          { startHour: 8, startMinute: 0, endHour: 9, endMinute: 60, days: [1] },
          { startHour: '8.5', startMinute: 0, endHour: 9, endMinute: 0, days: [1] },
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
    // any script, valid by the ASCII form browsers give it
    ['blåbær.dk', true],
    ['Bücher.de', true],
    ['例え.テスト', true],
    ['пример.рф', true],
    ['blåbær', false],
    ['blåbær.dk:80', false],
    ['ü%41.com', false],
    ['blå bær.dk', false],
    ['blåbær．', false],
  ])
    assert.equal(isValidDomain(text), valid, text);
  const typed = classifyDomains('Blåbær.DK ｒａｒａｚｉｖｉｄ.com');
  assert.deepEqual(typed.accepted, ['blåbær.dk'], 'stored in Unicode, lower case');
  assert.deepEqual(typed.refused, ['ｒａｒａｚｉｖｉｄ.com']);
});

test('typed websites: case as IDNA maps it, Unicode white space and ignorable code points, DNS lengths', () => {
  const label = (n) => 'a'.repeat(n);
  for (const [text, accepted, remaining = ''] of [
    // a capital sigma is "σ" wherever it stands, as browsers map it
    ['ΑΣ-1.gr', ['ασ-1.gr']],
    ['ΚΑΣ1.gr', ['κασ1.gr']],
    ['Ⴚ.Σ ς.gr', ['ⴚ.σ', 'ς.gr']],
    // U+FEFF and U+200B are no white space: IDNA maps them to nothing inside a name
    ['goo\ufeffgle.com', ['google.com']],
    ['\ufeffexample.org\u200b', ['example.org']],
    // U+0085 and the other White_Space part and trim; a bare top-level domain is left
    ['a.com\u0085b.com\u3000c.com\u2028', ['a.com', 'b.com', 'c.com']],
    ['com.\u0085', [], 'com.'],
    // labels of 63 bytes and names of 253 bytes in ASCII form at most
    [`${label(63)}.com`, [`${label(63)}.com`]],
    [`${label(64)}.com`, [], `${label(64)}.com`],
    [`${label(63)}.${label(63)}.${label(63)}.${label(57)}.com`, [`${label(63)}.${label(63)}.${label(63)}.${label(57)}.com`]],
    [`${label(63)}.${label(63)}.${label(63)}.${label(58)}.com`, [], `${label(63)}.${label(63)}.${label(63)}.${label(58)}.com`],
    [`ü${label(59)}.de`, [], `ü${label(59)}.de`],
  ]) {
    const classified = classifyDomains(text);
    assert.deepEqual(classified.accepted, accepted, JSON.stringify(text));
    assert.equal(classified.remaining, remaining, JSON.stringify(text));
  }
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

test('lists that block together: how many of their sites the host message leaves out', () => {
  const sites = (prefix, n) => Array.from({ length: n }, (_, i) => `${prefix}${String(i).padStart(5, '0')}-xx.example.com`);
  const list = (id, websites) => ({ id, name: id, emoji: '🚫', websites });
  const a = list('a', sites('a', 25000));
  const b = list('b', sites('b', 25000));
  assert.equal(websitesWithinBrowserLimit(a), 25000, 'each list alone fits');
  const leftOut = (...lists) => websitesLeftOutOfBrowser(lists.map((l) => blockOfList(l)));
  const both = leftOut(a, b);
  assert.equal(both.total, 50000);
  // Each site costs its 21 characters, two quotes and a comma; the two blocks take under 400 bytes.
  const sent = both.total - both.leftOut;
  assert.ok(sent * 24 <= BROWSER_MESSAGE_LIMIT && (sent + 1) * 24 + 400 > BROWSER_MESSAGE_LIMIT, String(both.leftOut));
  assert.deepEqual(leftOut(a, list('a2', a.websites.map((s) => s.toUpperCase()))), { total: 25000, leftOut: 0 });
  // What the host never sends counts for nothing: names longer than DNS allows, single labels,
  // protected and empty entries.
  const never = [`0${'x'.repeat(1_100_000)}.example`, `${'x'.repeat(64)}.example`, `${'x.'.repeat(127)}com`, 'com.\u0085', 'com..',
    'rarazivid.com', ' ', 'com', 'com.', 'COM', 'ｃｏｍ', 'com。', 'localdomain', '1'];
  const junk = list('j', [...never, ...sites('j', 100)]);
  assert.deepEqual(leftOut(junk), { total: 100, leftOut: 0 });
  assert.deepEqual(leftOut(), { total: 0, leftOut: 0 });

  // Blocks take a few KiB at most: a name of a megabyte goes, and so do the blocks beyond those.
  const named = { ...a, name: 'n'.repeat(1_000_000) };
  assert.ok(leftOut(named, b).leftOut <= both.leftOut, 'the blocks go bare');
  const runs = Array.from({ length: 10000 }, (_, i) => list(`l${i}`, []));
  const crowded = leftOut(a, b, ...runs);
  assert.ok(crowded.leftOut - both.leftOut <= 4096 / 24 + 1, String(crowded.leftOut));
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
