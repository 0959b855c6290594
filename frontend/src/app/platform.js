// Which platform the page runs on and whether the development server served it.
export function isMacPlatform(nav = navigator) {
  const platform = String(nav.platform ?? '').toUpperCase();
  const touch = Number(nav.maxTouchPoints ?? 0) > 1;
  return platform.includes('MAC') && !touch;
}

// The page's rules are macOS's on every platform: the desktop window reports its own system
// (WebKitGTK says "Linux x86_64"), and there the window manager draws the real window buttons.
// Only the title bar's room for macOS's own buttons follows the real platform.
export function detectPlatform() {
  const mac = isMacPlatform();
  if (mac) document.body.classList.add('mac');
  document.getElementById('window-controls')?.classList.add('hidden');
  document.getElementById('settings-manage-section')?.classList.remove('hidden');
  return mac;
}

const LOOPBACK_HOSTS = new Set(['localhost', '127.0.0.1']);

export function isServedFromDevServer(loc = window.location) {
  return (loc.protocol === 'http:' || loc.protocol === 'https:') && LOOPBACK_HOSTS.has(loc.hostname);
}
