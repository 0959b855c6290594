// The pre-made website lists of the editor's import menu, keyed by preset name.
export const WEBSITE_PRESETS = Object.freeze({
  email: [
    'mail.google.com', 'mail.yahoo.com', 'mail.aol.com', 'mail.zoho.com', 'mail.proton.me',
    'gmail.com', 'outlook.com', 'hotmail.com', 'live.com', 'icloud.com',
    'proton.me', 'fastmail.com', 'tuta.com', 'gmx.com', 'mail.com',
  ],
  gambling: [
    'bet365.com', 'williamhill.com', 'paddypower.com', 'betfair.com', 'draftkings.com',
    'fanduel.com', 'pokerstars.com', 'ggpoker.com', '888poker.com', '888casino.com',
    'unibet.com', 'betway.com', 'bwin.com', 'partypoker.com', 'ladbrokes.com',
  ],
  news: [
    'cnn.com', 'bbc.com', 'bbc.co.uk', 'nytimes.com', 'theguardian.com', 'washingtonpost.com',
    'foxnews.com', 'nbcnews.com', 'reuters.com', 'apnews.com', 'bloomberg.com', 'wsj.com',
    'usatoday.com', 'npr.org', 'aljazeera.com', 'news.google.com', 'news.ycombinator.com',
    'theverge.com', 'techcrunch.com', 'wired.com', 'arstechnica.com', 'engadget.com',
  ],
  porn: [
    'pornhub.com', 'xvideos.com', 'xnxx.com', 'xhamster.com', 'redtube.com',
    'youporn.com', 'spankbang.com', 'chaturbate.com', 'onlyfans.com', 'stripchat.com',
    'tube8.com', 'eporner.com', 'txxx.com', 'beeg.com', 'motherless.com',
  ],
  'search-engines': [
    'google.com', 'bing.com', 'duckduckgo.com', 'yahoo.com', 'baidu.com', 'yandex.com',
    'ecosia.org', 'startpage.com', 'search.brave.com', 'ask.com', 'qwant.com', 'kagi.com',
  ],
  shopping: [
    'amazon.com', 'ebay.com', 'etsy.com', 'walmart.com', 'target.com', 'aliexpress.com',
    'temu.com', 'shein.com', 'bestbuy.com', 'wayfair.com', 'zalando.com', 'asos.com',
    'ikea.com', 'costco.com', 'homedepot.com', 'alibaba.com', 'rakuten.com', 'wish.com',
    'newegg.com',
  ],
  'social-media': [
    'facebook.com', 'instagram.com', 'twitter.com', 'x.com', 'tiktok.com', 'reddit.com',
    'snapchat.com', 'pinterest.com', 'linkedin.com', 'tumblr.com', 'threads.net', 'bsky.app',
    'discord.com', 'web.whatsapp.com', 'telegram.org', 'messenger.com', 'mastodon.social',
    'twitch.tv',
  ],
});

// Menu order with the dictionary key of each item.
export const PRESET_MENU = Object.freeze([
  ['email', 'importPresetEmail'],
  ['gambling', 'importPresetGambling'],
  ['news', 'importPresetNews'],
  ['porn', 'importPresetPorn'],
  ['search-engines', 'importPresetSearchEngines'],
  ['shopping', 'importPresetShopping'],
  ['social-media', 'importPresetSocialMedia'],
]);
