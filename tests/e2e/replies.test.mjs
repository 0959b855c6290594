// Replies reach the page with their members in record order, as the core wrote them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from './support/browser.mjs';
import { startApp, assertClean, visible, until } from './support/roads.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// Records the member order of the first reply to each command, as the page's bridge gets it. The
// transport may be installed before or after this script runs; either way it is wrapped.
function recordReplyKeys() {
  const seen = (window.__zorvReplyKeys = {});
  const wrap = (transport) => async (message) => {
    const reply = await transport(message);
    const value = reply?.ok ? reply.value : null;
    if (value && typeof value === 'object' && !(message.cmd in seen)) {
      seen[message.cmd] = Object.keys(value);
      if (message.cmd === 'load_data') seen['load_data.settings'] = Object.keys(value.settings);
      if (message.cmd === 'onboarding_state') seen['onboarding_state.browsers'] = Object.keys(value.browsers);
    }
    return reply;
  };
  let current = typeof window.__zorvTransport === 'function' ? wrap(window.__zorvTransport) : undefined;
  Object.defineProperty(window, '__zorvTransport', {
    configurable: true,
    get: () => current,
    set: (transport) => {
      current = wrap(transport);
    },
  });
}

test('the page receives "load_data" and "onboarding_state" in record order', async (t) => {
  const { app, page } = await startApp(browser, t, {
    prepare: (h) =>
      h.writeDataFile({
        settings: {
          zeta: 1,
          welcomeOnboardingShown: true,
          onboardingComplete: true,
          macAutomationIntroShown: true,
          eulaAcceptedAt: 1700000000000,
          eulaAcceptedRevision: 1,
        },
        schedules: [],
        activeBlocks: [],
        blocklists: [],
      }),
  });
  await page.context().addInitScript(recordReplyKeys);
  await page.reload();
  await visible(page, '#main-content');
  const keys = await until(() =>
    page.evaluate(() => (window.__zorvReplyKeys?.onboarding_state ? window.__zorvReplyKeys : null)),
  );
  assert.deepEqual(keys.load_data, ['blocklists', 'activeBlocks', 'schedules', 'settings']);
  // The named keys first, then the kept ones in byte order (the page's first load may have added some).
  const settings = keys['load_data.settings'];
  assert.deepEqual(settings.slice(0, 3), ['onboardingComplete', 'eulaAcceptedRevision', 'eulaAcceptedAt']);
  assert.deepEqual(settings.slice(3), [...settings.slice(3)].sort());
  assert.equal(settings.at(-1), 'zeta');
  assert.deepEqual(keys.onboarding_state, [
    'migrated_this_launch',
    'migration_pending',
    'show_upgrade_welcome',
    'extension_compliant',
    'browsers',
  ]);
  assert.deepEqual(keys['onboarding_state.browsers'], ['firefox', 'chrome', 'brave', 'edge', 'safari']);
  assertClean(app);
});
