import { test } from 'node:test';
import assert from 'node:assert/strict';

globalThis.window = globalThis;
let reply = () => Promise.resolve([]);
window.__zorvTransport = (message) => reply(message);
const { bindLanguageSources } = await import('../src/i18n/index.js');
const browsers = await import('../src/setup/browsers.js');
const texts = await import('../src/enforcement/texts.js');
const shots = await import('../src/setup/screenshot-rules.js');
const { setAppData, emptyAppData } = await import('../src/app/state.js');

let language = 'en';
bindLanguageSources({ settings: () => ({ language }), systemLanguage: () => 'en-US' });
const withData = (settings) => setAppData({ ...emptyAppData(), settings });
const resetAutomation = (fetched = false, states = {}) =>
  Object.assign(browsers.automation, { states, fetched, fetchedAt: 0, started: 0, applied: 0 });

const profile = (fields) => ({ isDefault: false, installed: true, enabled: true, privateBrowsing: true, websiteAccessAll: true, ...fields });

test('browser setup status over the extension and automation rules', () => {
  withData({ blockingMethods: { chrome: 'extension', safari: 'extension', edge: 'extension' } });
  resetAutomation();
  for (const [key, entry, expected, why] of [
    ['chrome', undefined, 'needs-install', 'no scan entry'],
    ['chrome', { installed: false }, 'needs-install', 'browser not installed'],
    ['chrome', { installed: true, profiles: [] }, 'needs-install', 'no profile'],
    ['chrome', { installed: true, profiles: [profile({ enabled: null, privateBrowsing: true })] }, 'compliant', 'null enabled is fine outside Safari'],
    ['chrome', { installed: true, profiles: [profile({ privateBrowsing: null })] }, 'needs-private', 'null private is not allowed outside Safari'],
    ['chrome', { installed: true, profiles: [profile({ enabled: false })] }, 'needs-enable', ''],
    ['chrome', { installed: true, profiles: [profile({ privateBrowsing: false }), profile({ isDefault: true })] }, 'compliant', 'the default profile decides'],
    ['chrome', { installed: true, profiles: [profile({ websiteAccessAll: false })] }, 'compliant', 'website access is Safari only'],
    ['firefox', { installed: true, nativeHostReady: false, profiles: [profile({})] }, 'needs-native-host', ''],
    ['firefox', { installed: true, nativeHostReady: true, profiles: [profile({})] }, 'compliant', ''],
    ['safari', { installed: true, profiles: [profile({ privateBrowsing: null }), profile({})] }, 'compliant', 'null private is fine in Safari'],
    ['safari', { installed: true, profiles: [profile({ enabled: null })] }, 'needs-enable', 'null enabled is not enabled in Safari'],
    ['safari', { installed: true, profiles: [profile({}), profile({ installed: false })] }, 'needs-install', 'every profile counts'],
    ['safari', { installed: true, profiles: [profile({ note: 'Needs FULL DISK ACCESS to read' })] }, 'needs-fda', 'note in any case'],
    ['safari', { installed: true, needsFdaAccess: true, profiles: [] }, 'needs-fda', ''],
    ['safari', { installed: true, duplicateExtensions: { detected: true }, needsFdaAccess: true, profiles: [] }, 'needs-deduplicate', 'first match wins'],
    ['safari', { installed: true, profiles: [profile({ websiteAccessAll: false })] }, 'needs-website-access', ''],
  ])
    assert.equal(browsers.browserSetupStatus(key, { [key]: entry }), expected, `${key}: ${why}`);

  withData({});
  assert.equal(browsers.browserSetupStatus('chrome', {}), 'compliant', 'automation before the first fetch');
  resetAutomation(true, { chrome: 'granted', edge: 'denied' });
  assert.equal(browsers.browserSetupStatus('chrome', {}), 'compliant');
  assert.equal(browsers.browserSetupStatus('edge', {}), 'needs-automation');
  assert.equal(browsers.browserSetupStatus('brave', {}), 'needs-automation', 'a missing state is unknown');
  assert.deepEqual(browsers.shownSetupBrowsers({ browsers: {} }), ['chrome']);
  assert.deepEqual(
    browsers.shownSetupBrowsers({ browsers: { firefox: { installed: true }, safari: { installed: true } } }),
    ['safari', 'firefox'],
  );
});

test('the latest-started permission fetch wins over a stale reply that finishes later', async () => {
  withData({});
  resetAutomation();
  const pending = [];
  reply = (message) => new Promise((resolve) => pending.push({ message, resolve }));
  const first = browsers.refreshAutomationStates(true);
  const second = browsers.refreshAutomationStates(true);
  const answer = (state) => ({ ok: true, value: [{ browser: 'Chrome', label: 'Chrome', state }] });
  pending[1].resolve(answer('granted'));
  await second;
  pending[0].resolve(answer('denied'));
  await first;
  assert.equal(browsers.automation.states.chrome, 'granted');

  // A resolved-permission event outranks fetches already under way.
  const third = browsers.refreshAutomationStates(true);
  browsers.markAutomationGranted('edge');
  pending[2].resolve({ ok: true, value: [{ label: 'Edge', state: 'denied' }] });
  await third;
  assert.equal(browsers.automation.states.edge, 'granted');
  reply = () => Promise.resolve({ ok: true, value: [] });
});

test('the action phrase groups by status in order and joins with the language\'s and', () => {
  const statuses = {
    chrome: 'needs-automation',
    edge: 'needs-automation',
    brave: 'needs-automation',
    firefox: 'needs-install',
    safari: 'needs-private',
  };
  for (const [lang, expected] of [
    ['en', 'Install in Firefox · Allow Automation for Chrome, Brave, and Edge · Allow in private browsing in Safari'],
    ['da', 'Installér i Firefox · Tillad automatisering for Chrome, Brave og Edge · Tillad i privat browsing i Safari'],
  ]) {
    language = lang;
    assert.equal(texts.actionPhrase(statuses), expected);
  }
  language = 'en';
  assert.equal(texts.actionPhrase({ chrome: 'needs-automation', edge: 'needs-automation' }), 'Allow Automation for Chrome and Edge');
  assert.equal(texts.actionPhrase({ safari: 'needs-deduplicate' }), '', 'two Safari copies give no phrase');
  assert.equal(
    texts.actionPhrase({ firefox: 'needs-native-host', safari: 'needs-fda', edge: 'needs-website-access' }),
    'Grant Full Disk Access in Safari · Set up in Firefox · Allow on all websites in Edge',
  );
});

test('the countdown shows minutes and seconds, a bar, and follows the browser with more time', () => {
  const chrome = { payload: { browser: 'Chrome', label: 'Chrome', remainingSecs: 125, totalSecs: 300, issue: 'missing' }, deadline: 125000, closing: false };
  let view = texts.countdownView([chrome], 0);
  assert.equal(view.timer, '2:05');
  assert.equal(view.barPercent.toFixed(2), '41.67');
  assert.equal(view.headline, 'Browser enforcement is closing Chrome soon');
  assert.equal(view.instruction, 'Zorv Focus is not installed. Install it to stop the countdown ');
  assert.equal(texts.countdownView([chrome], 1000).timer, '2:04');

  const edge = { payload: { browser: 'Edge', label: 'Edge', remaining_secs: 40, total_secs: 60, issue: 'private' }, deadline: 40000, closing: false };
  view = texts.countdownView([edge, chrome], 0);
  assert.equal(view.headline, 'Browser enforcement is closing Edge and Chrome soon');
  assert.equal(view.instruction, 'Fix Zorv Focus in each browser below to stop the countdown ');
  assert.equal(view.lead.payload.browser, 'Chrome');
  assert.equal(view.timer, '2:05');

  view = texts.countdownView([{ ...chrome, closing: true }], 0);
  assert.equal(view.headline, 'Closing Chrome…');
  assert.equal(view.timer, null);
  assert.equal(texts.countdownView([{ ...chrome, deadline: 0 }], 0), null, 'zero left but not closing is dropped');

  for (const [payload, remaining] of [
    [{ remaining_secs: 'soon' }, 0],
    [{ remainingSecs: -4 }, 0],
    [{ remainingSecs: 7 }, 7],
    [{}, 0],
  ])
    assert.equal(texts.remainingOf(payload), remaining, JSON.stringify(payload));
  assert.equal(texts.issueOf({ issue: 'weird' }), 'unknown');
  assert.equal(texts.displayNameOf({}), 'Chrome');
  assert.deepEqual(
    [1, 2, 3].map((n) => texts.joinEnglish(['A', 'B', 'C'].slice(0, n))),
    ['A', 'A and B', 'A, B, and C'],
  );
});

test('closed notices: single headline, combined headline of the shared issue, else the default', () => {
  const notice = (label, issue) => ({ payload: { browser: label, label, issue }, closedAt: 0 });
  let view = texts.closedView([notice('Chrome', 'missing')]);
  assert.equal(view.headline, 'Chrome was closed to support your block—Zorv Focus wasn’t installed yet.');
  assert.equal(view.instruction, 'Reopen Chrome — Zorv Focus will install automatically. (Or click Install below to add it manually.)');
  assert.equal(view.iconKey, 'chrome');
  view = texts.closedView([notice('Chrome', 'private'), notice('Firefox', 'missing')]);
  assert.equal(view.headline, 'Chrome and Firefox were closed to support your block—Zorv Focus wasn’t fully ready.');
  assert.equal(view.instruction, 'Fix Zorv Focus in each browser below before reopening them.');
  assert.equal(view.iconKey, null);
  view = texts.closedView([notice('Chrome', 'automation'), notice('Edge', 'automation')]);
  assert.equal(view.headline, 'Chrome and Edge were closed because Zorv Block couldn’t control them.');

  const row = texts.actionRowOf({ label: 'Safari', issue: 'access' }, true);
  assert.equal(row.actionText, 'Open Extension Settings');
  assert.equal(texts.actionRowOf({ label: 'Edge', issue: 'access' }).actionText, 'Open Edge settings');
  assert.equal(texts.actionRowOf({ label: 'Chrome', issue: 'automation' }).chip, false);
  assert.equal(texts.actionRowOf({ label: 'Chrome', issue: 'private' }).shots, 'chrome');
});

test('screenshot captions and alternative texts', () => {
  const set = (name) => shots.screenshotSetOf(name);
  assert.equal(shots.captionOf(set('chrome')[0], 1), 'Step 1: In Chrome extension settings, open details for Zorv Focus');
  assert.equal(shots.captionOf(set('safari')[1], 2), 'Then i) enable Zorv Focus, ii) allow in private browsing, iii) allow it to block on all websites');
  assert.equal(shots.captionOf(set('automation')[0], 1), null);
  assert.equal(shots.altTextOf(set('automation')[0], 1), 'System Settings → Automation');
  assert.equal(shots.captionOf({}, 3), 'Step 3');
  assert.equal(shots.altTextOf({ hideCaption: true }, 2), 'Step 2');
  assert.equal(shots.altTextOf(set('firefox')[1], 2), 'Step 2: Allow in Private Windows');
  assert.equal(set('brave'), null);
  assert.deepEqual(shots.panelClassesOf('automation', set('automation')), ['setup-screenshots', 'screenshots-row', 'screenshots-plain']);
  assert.deepEqual(shots.panelClassesOf('safari', set('safari')), ['setup-screenshots', 'screenshots-row', 'safari-screenshots-asymmetric']);
  assert.deepEqual(shots.panelClassesOf('x', [{}, {}, {}]), ['setup-screenshots', 'screenshots-grid']);
});

test('"Show me how" offers a set only where one exists', () => {
  for (const [label, issue, closed, expected] of [
    ['Brave', 'disabled', false, null],
    ['Brave', 'private', true, null],
    ['Brave', 'automation', false, 'automation'],
    ['Edge', 'disabled', true, 'edge'],
    ['Firefox', 'private', false, 'firefox'],
    ['Safari', 'disabled', false, 'safari'],
    ['Chrome', 'missing', false, null],
  ]) {
    assert.equal(texts.actionRowOf({ label, issue }, closed).shots, expected, `${label}, ${issue}, ${closed ? 'closed' : 'countdown'}`);
  }
});
