// The key a keydown names, as `KeyboardEvent.key` names it. WebKitGTK leaves `key` "Unidentified"
// for some presses (Shift+Tab among them) while `code` and `keyCode` still tell the key, so every
// key handler of the page reads the key through keyOf.
const BY_CODE = {
  Tab: 'Tab',
  Enter: 'Enter',
  NumpadEnter: 'Enter',
  Escape: 'Escape',
  Space: ' ',
  Backspace: 'Backspace',
  Delete: 'Delete',
  Home: 'Home',
  End: 'End',
  PageUp: 'PageUp',
  PageDown: 'PageDown',
  ArrowUp: 'ArrowUp',
  ArrowDown: 'ArrowDown',
  ArrowLeft: 'ArrowLeft',
  ArrowRight: 'ArrowRight',
  Equal: '=',
  Minus: '-',
  NumpadAdd: '+',
  NumpadSubtract: '-',
};

const BY_KEY_CODE = {
  8: 'Backspace',
  9: 'Tab',
  13: 'Enter',
  27: 'Escape',
  32: ' ',
  33: 'PageUp',
  34: 'PageDown',
  35: 'End',
  36: 'Home',
  37: 'ArrowLeft',
  38: 'ArrowUp',
  39: 'ArrowRight',
  40: 'ArrowDown',
  46: 'Delete',
  107: '+',
  109: '-',
  187: '=',
  189: '-',
};

function fromCode(code, shift) {
  if (BY_CODE[code]) return BY_CODE[code];
  const letter = /^Key([A-Z])$/.exec(code ?? '');
  if (letter) return shift ? letter[1] : letter[1].toLowerCase();
  const digit = /^(?:Digit|Numpad)(\d)$/.exec(code ?? '');
  return digit ? digit[1] : null;
}

function fromKeyCode(keyCode, shift) {
  if (BY_KEY_CODE[keyCode]) return BY_KEY_CODE[keyCode];
  if (keyCode >= 65 && keyCode <= 90) {
    const letter = String.fromCharCode(keyCode);
    return shift ? letter : letter.toLowerCase();
  }
  if (keyCode >= 48 && keyCode <= 57) return String.fromCharCode(keyCode);
  return null;
}

export function keyOf(event) {
  const key = event?.key;
  if (key && key !== 'Unidentified') return key;
  return fromCode(event?.code, event?.shiftKey) ?? fromKeyCode(event?.keyCode, event?.shiftKey) ?? key ?? 'Unidentified';
}
