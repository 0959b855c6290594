// Our own pictures; small ones are inlined as data URLs by the build.
import productLogo from '../assets/logo-zorv-block.svg';
import appIcon from '../assets/app-icon.svg';
import makerLogo from '../assets/logo-orvel.svg';
import focusLogo from '../assets/logo-zorv-focus.svg';
import appleLogo from '../assets/logo-apple.svg';
import checkIcon from '../assets/icon-check.svg';
import chromeIcon from '../assets/icon-chrome.svg';
import braveIcon from '../assets/icon-brave.svg';
import edgeIcon from '../assets/icon-edge.svg';
import firefoxIcon from '../assets/icon-firefox.svg';
import safariIcon from '../assets/icon-safari.svg';
import fdaPane from '../assets/shots/full-disk-access.svg';
import flagEn from '../assets/flag-en.svg';
import flagDa from '../assets/flag-da.svg';

export const images = { productLogo, appIcon, makerLogo, focusLogo, appleLogo, checkIcon, fdaPane };
export const browserIcons = { chrome: chromeIcon, brave: braveIcon, edge: edgeIcon, firefox: firefoxIcon, safari: safariIcon };
export const flags = { en: flagEn, da: flagDa };

// Tokens of dictionary markup that stand for inline pictures.
export const inlineImages = () => ({
  APPLE: { src: appleLogo, className: 'welcome-apple-inline-logo' },
  LOGO: { src: focusLogo, className: 'welcome-orvel-inline-logo' },
  FOCUS: { src: focusLogo, className: 'focus-inline-logo' },
});

// Every <img data-image="name"> gets its picture.
export function fillImages(root = document) {
  for (const img of root.querySelectorAll('img[data-image]')) {
    const name = img.dataset.image;
    const src = images[name] ?? browserIcons[name] ?? flags[name];
    if (src) img.src = src;
  }
}
