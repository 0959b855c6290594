// The editor's challenge fields: type, count, custom text, maximum difficulty, warnings, preview.
import { byId, setShown, setText } from '../app/dom.js';
import { translateFormat } from '../i18n/index.js';
import {
  CUSTOM_TEXT_MAX,
  clampOverrideCount,
  getMaxOverrideCharsForType,
  normalizeOverrideDifficulty,
} from '../blocklists/rules.js';
import { editor, recordUndo } from './state.js';
import { generateChallengeText } from '../challenges/generate.js';
import { keyOf } from '../app/keys.js';

// Characters per minute a person types each kind of challenge.
const TYPING_SPEED = { gibberish: 150, custom: 250, 'random-words': 200 };
const SAMPLE_CACHE_FROM = 50;

const typeSelect = () => byId('editor-override-type');
const countInput = () => byId('editor-override-count');
const customInput = () => byId('editor-custom-text');
const maxBox = () => byId('editor-max-difficulty');
const currentType = () => typeSelect()?.value || 'random-words';

function maxWarning(type) {
  const max = getMaxOverrideCharsForType(type);
  const minutes = Math.ceil(max / TYPING_SPEED[type]);
  return `Max is ${max} characters so it's still possible to override in case of emergency (takes you ~${minutes} minutes to type).`;
}

function showWarning(text) {
  const warning = byId('editor-override-warning');
  setText(warning, text ?? '');
  setShown(warning, Boolean(text));
}

function renderPreview() {
  const type = currentType();
  const shown = type !== 'custom';
  setShown(byId('editor-preview'), shown);
  if (!shown) return;
  const raw = countInput().value;
  const count = Number.parseInt(raw, 10);
  const minutes = Number.isNaN(count) ? 0 : Math.ceil(count / TYPING_SPEED[type]);
  setText(
    byId('editor-preview-line'),
    translateFormat('overridePreviewTimeLine', { minutes, minuteSuffix: minutes === 1 ? '' : 's' }),
  );
  const sampleCount = Number.isNaN(count) ? 10 : count;
  let sample;
  if (sampleCount >= SAMPLE_CACHE_FROM) {
    editor.samples[type] ??= generateChallengeText(type, sampleCount).slice(0, SAMPLE_CACHE_FROM);
    sample = editor.samples[type];
  } else sample = generateChallengeText(type, sampleCount);
  setText(byId('editor-preview-sample'), sample);
}

// Shows the fields of the type in force and the count's state under maximum difficulty.
function layoutFields() {
  const type = currentType();
  const custom = type === 'custom';
  setShown(byId('editor-count-wrap'), !custom);
  setShown(customInput(), custom);
  setShown(byId('editor-max-wrap'), !custom);
  const count = countInput();
  count.max = String(getMaxOverrideCharsForType(type));
  count.readOnly = maxBox().checked;
  count.classList.toggle('locked', maxBox().checked);
  renderPreview();
}

function setCount(value) {
  countInput().value = String(value);
  editor.previous.count = countInput().value;
}

function applyType(type) {
  typeSelect().value = type;
  editor.previous.type = type;
  editor.samples = {};
  showWarning(null);
  if (maxBox().checked && type !== 'custom') setCount(getMaxOverrideCharsForType(type));
  else if (type !== 'custom') setCount(clampOverrideCount(countInput().value, type));
  layoutFields();
}

export function loadChallenge(list, locked) {
  const normal = normalizeOverrideDifficulty(list?.overrideDifficulty, 10);
  typeSelect().value = normal.type;
  countInput().value = String(normal.count);
  customInput().value = normal.customText ?? '';
  maxBox().checked = normal.maxDifficulty;
  editor.previous = { ...editor.previous, type: normal.type, count: String(normal.count), customText: customInput().value };
  editor.beforeMax = normal.maxDifficulty
    ? { type: normal.typeBeforeMax ?? 'random-words', count: normal.countBeforeMax ?? 50 }
    : { type: 'random-words', count: 50 };
  editor.samples = {};
  for (const field of [typeSelect(), countInput(), customInput(), maxBox()]) field.disabled = locked;
  showWarning(null);
  layoutFields();
}

// The settings as the record stores them, keys in their normal order.
export function challengeForSave() {
  const type = currentType();
  const max = maxBox().checked;
  const settings = {
    type,
    count: max ? getMaxOverrideCharsForType(type) : clampOverrideCount(countInput().value, type),
    maxDifficulty: max,
    customText: customInput().value.slice(0, CUSTOM_TEXT_MAX),
  };
  if (max) {
    settings.typeBeforeMax = editor.beforeMax.type;
    settings.countBeforeMax = clampOverrideCount(editor.beforeMax.count, editor.beforeMax.type);
  }
  return settings;
}

export function wireChallengeFields() {
  typeSelect().addEventListener('change', () => {
    const previous = editor.previous.type;
    const next = currentType();
    recordUndo('override-type', () => applyType(previous));
    applyType(next);
  });

  countInput().addEventListener('input', () => {
    const input = countInput();
    const type = currentType();
    const max = getMaxOverrideCharsForType(type);
    if (input.value === '') showWarning(null);
    else if (Number(input.value) > max) {
      input.value = String(max);
      showWarning(maxWarning(type));
    } else showWarning(null);
    const previous = editor.previous.count;
    if (input.value !== previous) {
      editor.previous.count = input.value;
      recordUndo('override-count', () => {
        countInput().value = previous;
        editor.previous.count = previous;
        renderPreview();
      });
    }
    renderPreview();
  });
  const clampCount = () => {
    const input = countInput();
    if (input.readOnly || currentType() === 'custom') return;
    const clamped = String(clampOverrideCount(input.value, currentType()));
    if (clamped !== input.value) {
      input.value = clamped;
      editor.previous.count = clamped;
    }
    renderPreview();
  };
  countInput().addEventListener('blur', clampCount);
  countInput().addEventListener('change', clampCount);
  countInput().addEventListener('keydown', (event) => {
    if (keyOf(event) === 'Enter') {
      event.preventDefault();
      countInput().blur();
    }
  });

  customInput().addEventListener('input', () => {
    const input = customInput();
    if (input.value.length > CUSTOM_TEXT_MAX) input.value = input.value.slice(0, CUSTOM_TEXT_MAX);
    showWarning(input.value.length >= CUSTOM_TEXT_MAX ? maxWarning('custom') : null);
    const previous = editor.previous.customText;
    editor.previous.customText = input.value;
    recordUndo('custom-override-text', () => {
      customInput().value = previous;
      editor.previous.customText = previous;
    });
  });

  maxBox().addEventListener('change', () => {
    const type = currentType();
    if (maxBox().checked) {
      const count = countInput().value;
      editor.beforeMax = { type, count: count === '' ? editor.beforeMax.count : count };
      if (type !== 'custom') setCount(getMaxOverrideCharsForType(type));
    } else {
      const { type: before, count } = editor.beforeMax;
      typeSelect().value = before;
      editor.previous.type = before;
      editor.samples = {};
      setCount(clampOverrideCount(count, before));
    }
    showWarning(null);
    layoutFields();
  });
}
