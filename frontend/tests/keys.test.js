import { test } from 'node:test';
import assert from 'node:assert/strict';
import { keyOf } from '../src/app/keys.js';

test('a key WebKitGTK leaves unidentified is told by its code, else its key code', () => {
  for (const [event, expected] of [
    [{ key: 'Tab', code: 'Tab', keyCode: 9 }, 'Tab'],
    [{ key: 'Unidentified', code: 'Tab', keyCode: 9, shiftKey: true }, 'Tab'],
    [{ key: 'Unidentified', code: '', keyCode: 9, shiftKey: true }, 'Tab'],
    [{ key: 'Unidentified', code: 'Space', keyCode: 32 }, ' '],
    [{ key: 'Unidentified', code: 'NumpadEnter', keyCode: 13 }, 'Enter'],
    [{ key: 'Unidentified', code: 'ArrowLeft', keyCode: 37 }, 'ArrowLeft'],
    [{ key: 'Unidentified', code: 'KeyZ', keyCode: 90 }, 'z'],
    [{ key: 'Unidentified', code: '', keyCode: 65, shiftKey: true }, 'A'],
    [{ key: 'Unidentified', code: 'Digit0', keyCode: 48 }, '0'],
    [{ key: 'Unidentified', code: 'Equal', keyCode: 187 }, '='],
    // What it cannot tell stays unidentified, so that no handler takes it for another key.
    [{ key: 'Unidentified', code: 'F13', keyCode: 124 }, 'Unidentified'],
    [{ key: 'a', code: 'KeyQ', keyCode: 81 }, 'a'],
  ]) {
    assert.equal(keyOf(event), expected, JSON.stringify(event));
  }
});
