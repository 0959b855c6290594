// Configuration values of the front end: the maker's addresses and the default block list.
export const CONFIG = Object.freeze({
  siteUrl: 'https://rarazivid.com/',
  sourceUrl: 'https://rarazivid.com/zorv-block/source',
  eulaUrl: 'https://rarazivid.com/zorv-block/eula',
  privacyUrl: 'https://rarazivid.com/zorv-block/privacy',
  downloadUrl: 'https://rarazivid.com/zorv-block/download',
  issueTrackerUrl: 'https://rarazivid.com/zorv-block/issues',
  contactUrl: 'mailto:hello@rarazivid.com',
  contactAddress: 'hello@rarazivid.com',
  // The service that hosts the source repository and its issue tracker, as the feedback line names it.
  codeHostName: 'rarazivid.com',
  teamUrl: 'https://rarazivid.com/who-we-are',
  // Also named in the content security policy of the application configuration.
  updateHost: 'https://static.rarazivid.com',
  versionFilePath: '/zorv-block/latest-versions.json',
  defaultWebsites: Object.freeze(['instagram.com', 'youtube.com', 'reddit.com']),
  webviewLabel: 'main',
  // Where "Install" sends each browser for the extension.
  storePages: Object.freeze({
    chrome: 'https://chromewebstore.google.com/detail/zorv-focus/kpegnkndbeadnhdjhdpdgccpggejpmcp',
    brave: 'https://chromewebstore.google.com/detail/zorv-focus/kpegnkndbeadnhdjhdpdgccpggejpmcp',
    edge: 'https://microsoftedge.microsoft.com/addons/detail/zorv-focus/hoblhpgmnfedjdkcbiopmfgeaiganjlk',
    firefox: 'https://addons.mozilla.org/firefox/addon/zorv-focus/',
    safari: 'macappstore://apps.apple.com/app/zorv-focus-hide-distractions/id6479135520',
  }),
});
