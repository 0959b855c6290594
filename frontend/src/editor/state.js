// The editor's state, made when the dialog opens and dropped when it closes, and its undo history.
function freshEditorState() {
  return {
    open: false,
    editingId: null,
    showDetailsAtOpen: true,
    websites: [],
    apps: [],
    screenTime: null,
    lockedWebsites: new Set(),
    lockedApps: new Set(),
    selected: { websites: new Set(), apps: new Set() },
    // The entry whose remove button is its row's one Tab stop.
    removeStop: { websites: null, apps: null },
    undo: [],
    recording: true,
    previous: { name: '', count: '', customText: '', type: 'random-words' },
    beforeMax: { type: 'random-words', count: 50 },
    samples: {},
    saving: false,
  };
}

export const editor = freshEditorState();

export function resetEditorState() {
  Object.assign(editor, freshEditorState());
}

export function recordUndo(kind, restore) {
  if (!editor.open || !editor.recording) return;
  editor.undo.push({ kind, restore });
}

// Runs the newest entry with recording suspended; answers whether there was one.
export function runUndo() {
  const entry = editor.undo.pop();
  if (!entry) return false;
  editor.recording = false;
  try {
    entry.restore();
  } finally {
    editor.recording = true;
  }
  return true;
}
