import { test } from 'node:test';
import assert from 'node:assert/strict';

globalThis.window = globalThis;
window.__zorvTransport = () => Promise.resolve({ ok: true, value: null });
const { bindLanguageSources } = await import('../src/i18n/index.js');
const { displayNames, formatAppList, pickBlocklist, warningView, closedownText } = await import('../src/app-blocking/texts.js');

let language = 'en';
bindLanguageSources({ settings: () => ({ language }), systemLanguage: () => 'en-US' });

const plain = (html) => html.replace(/<br>/g, '\n').replace(/<[^>]+>/g, '').replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&');
const INSTALLED = [
  { display_name: 'Visual Studio Code', process_name: 'Code' },
  { display_name: 'Slack', process_name: 'Slack' },
];

test('display names: one per application, the installed name first, blanks read the fallback', () => {
  for (const [names, installed, expected] of [
    [['Slack', 'slack.exe', 'Mail'], [], ['Slack', 'Mail']],
    [[' SLACK.EXE ', 'Slack'], [], ['Slack']],
    [['code'], INSTALLED, ['Visual Studio Code']],
    [['code.exe'], [], ['Code']],
    [['', '   ', 'Mail'], [], ['Unknown app', 'Mail']],
    [['Unknown app', ''], [], ['Unknown app']],
    [[], INSTALLED, []],
  ]) {
    const shown = displayNames(names, 'Unknown app', installed).map((entry) => entry.name);
    assert.deepEqual(shown, expected, JSON.stringify(names));
  }
});

test('list format: bold names, at most three, no comma before the "and" word', () => {
  for (const [lang, names, expected] of [
    ['en', ['A'], '<strong>A</strong>'],
    ['en', ['A', 'B'], '<strong>A</strong> and <strong>B</strong>'],
    ['en', ['A', 'B', 'C'], '<strong>A</strong>, <strong>B</strong> and <strong>C</strong>'],
    ['en', ['A', 'B', 'C', 'D'], '<strong>A</strong>, <strong>B</strong> and <strong>2 more</strong>'],
    ['en', ['A', 'B', 'C', 'D', 'E'], '<strong>A</strong>, <strong>B</strong> and <strong>3 more</strong>'],
    ['da', ['A', 'B', 'C', 'D', 'E'], '<strong>A</strong>, <strong>B</strong> og <strong>3 mere</strong>'],
    ['en', ['<b>&'], '<strong>&lt;b&gt;&amp;</strong>'],
    ['en', [], ''],
  ]) {
    language = lang;
    assert.equal(formatAppList(names), expected, `${lang} ${names}`);
  }
  language = 'en';
});

test('the block list: the first displayed name some list holds picks the first list holding it', () => {
  const lists = [
    { id: 'a', name: 'Mornings', apps: ['Mail'] },
    { id: 'b', name: 'Work', apps: [' slack '] },
    { id: 'c', name: 'Deep', apps: ['Slack', 'Mail'] },
    { id: 'd', name: 'Windows', apps: ['teams.exe'] },
    { id: 'e', name: 'Editors', apps: ['Code'] },
  ];
  for (const [names, expected] of [
    [['Slack', 'Mail'], 'b'],
    [['Mail', 'Slack'], 'a'],
    [['Zoom', 'Mail'], 'a'],
    [['Teams'], 'd'],
    // Shown as "Visual Studio Code", still the list that holds its process name.
    [['code'], 'e'],
    [['Zoom'], null],
  ]) {
    const entries = displayNames(names, 'Unknown app', INSTALLED);
    assert.equal(pickBlocklist(entries, lists)?.id ?? null, expected, names.join());
  }
});

test('the warning view: heading, emoji and summary for one app and for several', () => {
  const lists = [{ id: 'w', name: 'Work & <Play>', emoji: '💼', apps: ['Slack'] }];
  const one = warningView(['Slack'], lists, []);
  assert.equal(one.emoji, '💼');
  assert.equal(one.headingHtml, '<strong>Work &amp; &lt;Play&gt;</strong> is starting');
  assert.equal(
    plain(one.summaryHtml),
    'Work & <Play> is starting — time to wrap up.\nWhen you click Let’s go!, we’ll give you 30 seconds to save your work in Slack, then we’ll close it for you.',
  );
  const many = warningView(['Slack', 'slack.exe', 'Mail', 'Zoom', 'Notes', 'Music'], lists, []);
  assert.match(plain(many.summaryHtml), /save your work in Slack, Mail and 3 more, then we’ll close them for you\.$/);
  // No list holds it, and a list without name or emoji.
  for (const blocklists of [[], [{ id: 'x', name: '  ', emoji: '', apps: ['Zoom'] }]]) {
    const none = warningView(['Zoom'], blocklists, []);
    assert.equal(none.emoji, '🎯');
    assert.equal(plain(none.headingHtml), 'this block is starting');
  }
  assert.equal(warningView([], lists, []), null);
});

test('the close-down banner: seconds from the earliest deadline, then the closing-now texts', () => {
  const now = 1_000_000;
  const acked = (name, ms) => ({ name, acknowledgedDeadline: now + ms });
  for (const [apps, expected] of [
    [[acked('Slack', 30000)], 'Closing Slack in 30s — save your work now.'],
    [[acked('Slack', 29001)], 'Closing Slack in 30s — save your work now.'],
    [[acked('Slack', 1)], 'Closing Slack in 1s — save your work now.'],
    [[acked('Slack', 20000), acked('Mail', 5000)], 'Closing Slack and Mail in 5s — save your work now.'],
    [[acked('Slack', 0)], 'Closing Slack now…'],
    [[acked('', -5000)], 'Closing an app now…'],
    [[acked('Slack', -1), acked('Mail', 2000)], 'Closing Slack and Mail now — saving any pending dialogs in them…'],
    [[acked('Slack', -1), acked('slack.exe', -1)], 'Closing Slack now…'],
  ]) {
    assert.equal(plain(closedownText(apps, now, [])), expected);
  }
  assert.equal(closedownText([], now, []), null);
});
