// Which platform the page runs on and whether the development server served it.
export function isMacPlatform(nav = navigator) {
  const platform = String(nav.platform ?? '').toUpperCase();
  const touch = Number(nav.maxTouchPoints ?? 0) > 1;
  return platform.includes('MAC') && !touch;
}

export function detectPlatform() {
  const mac = isMacPlatform();
  if (mac) document.body.classList.add('mac');
  document.getElementById('window-controls')?.classList.toggle('hidden', mac);
  document.getElementById('settings-manage-section')?.classList.toggle('hidden', !mac);
  return mac;
}

const LOOPBACK_HOSTS = new Set(['localhost', '127.0.0.1']);

export function isServedFromDevServer(loc = window.location) {
  return (loc.protocol === 'http:' || loc.protocol === 'https:') && LOOPBACK_HOSTS.has(loc.hostname);
}
