// Browser profile files and installed applications under a test host's root and home.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';

export const FIREFOX_ADDON = 'calm-garden@yarrowfell.com';
export const SUPPORT = ['Library', 'Application Support'];

export function installApp(host, bundle) {
  mkdirSync(join(host.root, 'Applications', bundle), { recursive: true });
}

// A default Firefox profile; with the add-on, allowed in private windows unless told otherwise.
export function firefoxProfile(host, { withAddon, privateWindows = withAddon }) {
  const dir = [...SUPPORT, 'Firefox'];
  host.writeHomeFile([...dir, 'profiles.ini'], '[Profile0]\nName=default\nIsRelative=1\nPath=Profiles/p.default\nDefault=1\n\n[General]\nVersion=2\n');
  const addons = withAddon ? [{ id: FIREFOX_ADDON, type: 'extension', active: true, userDisabled: false, appDisabled: false, location: 'app-profile' }] : [];
  host.writeHomeFile([...dir, 'Profiles', 'p.default', 'extensions.json'], JSON.stringify({ schemaVersion: 36, addons }));
  if (withAddon && privateWindows)
    host.writeHomeFile(
      [...dir, 'Profiles', 'p.default', 'extension-preferences.json'],
      JSON.stringify({ [FIREFOX_ADDON]: { permissions: ['internal:privateBrowsingAllowed'], origins: ['<all_urls>'] } }),
    );
}
