// The only module that knows how the page reaches the core. Page code calls `invoke` and
// `listen`; which transport carries the calls is decided here alone.
//
// A transport takes {cmd, args} and returns (a promise of) {ok: true, value} or
// {ok: false, error: "text"}. The native one is the web view's script message handler "zorv".
// Tests install their own with `window.__zorvSetTransport(fn)`, or, to be in place before this
// module runs, by setting `window.__zorvTransport = fn` from a script that runs first.

function nativeTransport(message) {
  const handler = window.webkit?.messageHandlers?.zorv;
  if (!handler) {
    return Promise.reject(new Error('the native bridge is not available'));
  }
  // As JSON text both ways: the web view's conversion of objects does not keep member order.
  return handler.postMessage(JSON.stringify(message)).then((reply) => JSON.parse(reply));
}

let transport = typeof window.__zorvTransport === 'function' ? window.__zorvTransport : nativeTransport;

function errorText(error) {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  if (error === undefined || error === null) return 'unknown error';
  try {
    return JSON.stringify(error);
  } catch {
    return String(error);
  }
}

// Resolves with the command's value; rejects with the error text.
export async function invoke(cmd, args = {}) {
  let reply;
  try {
    reply = await transport({ cmd, args: args ?? {} });
  } catch (error) {
    throw errorText(error);
  }
  if (reply !== null && typeof reply === 'object') {
    if (reply.ok === true) return reply.value === undefined ? null : reply.value;
    if (reply.ok === false) throw errorText(reply.error);
  }
  throw `malformed reply to ${cmd}`;
}

const listeners = new Map();

// The handler gets {event, payload}; the returned function removes it (calling it again is harmless).
export function listen(name, handler) {
  const entry = { handler };
  let entries = listeners.get(name);
  if (!entries) {
    entries = new Set();
    listeners.set(name, entries);
  }
  entries.add(entry);
  return () => {
    const current = listeners.get(name);
    if (!current) return;
    current.delete(entry);
    if (current.size === 0) listeners.delete(name);
  };
}

// The core evaluates this with JSON-serialised arguments. A throwing handler must not keep the
// event from the others.
function emit(name, payload) {
  const entries = listeners.get(name);
  if (!entries) return;
  for (const entry of [...entries]) {
    try {
      entry.handler({ event: name, payload });
    } catch (error) {
      console.error(`listener of ${name} failed:`, error);
    }
  }
}

Object.defineProperty(window, '__zorvEmit', { value: emit, configurable: false, writable: false });

window.__zorvSetTransport = (fn) => {
  transport = typeof fn === 'function' ? fn : nativeTransport;
};

let firstScreenReported = false;

// Marks a step of the start sequence; the first-screen report carries the marks, so the shell's
// log says where start-up time went.
export function markStartStep(name) {
  performance.mark?.(name);
}

// The page's own timings: the document's load and the marks, in ms since the page began.
function startSteps() {
  const [load] = performance.getEntriesByType?.('navigation') ?? [];
  const steps = load
    ? [
        ['document-fetched', load.responseEnd],
        ['document-parsed', load.domInteractive],
      ]
    : [];
  for (const mark of performance.getEntriesByType?.('mark') ?? [])
    steps.push([mark.name, mark.startTime]);
  return steps;
}

// Tells the shell, once, that the first screen is on the display: the callback of the frame after
// the one that drew it. That screen is the welcome screen when it comes up first, so the user's
// time on it is not counted as start-up. Nothing depends on the answer.
export function reportFirstScreen() {
  if (firstScreenReported) return;
  firstScreenReported = true;
  requestAnimationFrame(() =>
    requestAnimationFrame(() => {
      Promise.resolve()
        .then(() => {
          const args = { now: performance.now(), steps: startSteps() };
          return transport({ cmd: 'shell:first_screen_drawn', args });
        })
        .catch(() => {});
    }),
  );
}
