// Action buttons act once per activation. A click that comes while the button's action is still
// running is dropped, and so is the rest of a double click that started on it: the dialog the
// first click opened, or the page under a button its action redrew, never takes that tail.
let tailOfAction = false;

// The second and later clicks of a multi-click (keyboard activations have a detail of 0).
export const isRepeatClick = (event) => event.detail > 1;

function swallowTail(event) {
  if (!isRepeatClick(event)) {
    tailOfAction = false;
    return;
  }
  if (!tailOfAction) return;
  event.stopImmediatePropagation();
  event.preventDefault();
}

let wired = false;
function wireTailGuard() {
  if (wired) return;
  wired = true;
  // Capture on the window: ahead of every listener on the document and below it.
  window.addEventListener('click', swallowTail, true);
}

// Runs `action` on a click of `button`; a second activation while its promise is pending is ignored.
export function onAction(button, action, tag = 'action') {
  if (!button) return;
  wireTailGuard();
  let running = false;
  button.addEventListener('click', (event) => {
    tailOfAction = true;
    if (running) return;
    running = true;
    let result;
    try {
      // Called at once, so a dialog it opens is up before the click's other listeners run.
      result = action(event);
    } catch (error) {
      result = Promise.reject(error);
    }
    Promise.resolve(result)
      .catch((error) => console.warn(`[${tag}] failed:`, error))
      .finally(() => {
        running = false;
      });
  });
}
