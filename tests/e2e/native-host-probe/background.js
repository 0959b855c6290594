// Forwards every message of the native host, in order, to the test's loopback server, whose
// port the test writes into config.json.
const config = fetch(chrome.runtime.getURL('config.json')).then((response) => response.json());

let queue = Promise.resolve();
function report(kind, body) {
  queue = queue
    .then(() => config)
    .then(({ port }) => fetch(`http://127.0.0.1:${port}/${kind}`, { method: 'POST', body }))
    .catch(() => {});
}

const host = chrome.runtime.connectNative('com.yarrowfell.calmgarden');
host.onMessage.addListener((message) => report('message', JSON.stringify(message)));
host.onDisconnect.addListener(() => report('disconnect', chrome.runtime.lastError?.message ?? ''));
