import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

const { hooks, installHooks } = await import('../src/app/hooks.js');

test('under the tests a hook throws until installed, and each is installed once', (t) => {
  t.mock.method(console, 'error', () => {});
  assert.throws(() => hooks.renderCalendar(), /hooks\.renderCalendar was called before its feature installed it/);
  assert.equal(console.error.mock.callCount(), 1, 'a caller that catches the throw still leaves an error');

  const drawn = [];
  installHooks({ renderCalendar: () => drawn.push('calendar') });
  hooks.renderCalendar();
  assert.deepEqual(drawn, ['calendar']);

  assert.throws(() => installHooks({ renderCalendar: () => {} }), /hooks\.renderCalendar is installed twice/);
  assert.throws(() => installHooks({ renderCalender: () => {} }), /hooks\.renderCalender is not a declared hook/);
});

test('the feature named beside each hook installs it', () => {
  const source = (path) => readFileSync(new URL(`../src/${path}`, import.meta.url), 'utf8');
  const declared = [...source('app/hooks.js').matchAll(/^ {2}(\w+): .*, \/\/ ([\w-]+)$/gm)];
  assert.equal(declared.length, Object.keys(hooks).length, 'every hook names its feature');
  for (const [, name, feature] of declared)
    assert.match(source(`${feature}/index.js`), new RegExp(`[{\\s]${name}[:,\\s]`), `${name} in ${feature}/index.js`);
});
