// The welcome screen's demo panel: toggle, play button, single and double clicks, enlarged view.
import { byId, hide, show, setShown } from '../app/dom.js';
import { translate } from '../i18n/index.js';
import demoVideoUrl from '../assets/demo.webm';
import { keyOf } from '../app/keys.js';

const SINGLE_CLICK_DELAY_MS = 220;
const EXPANDED_CLASS = 'welcome-demo-video-wrap--expanded';

const els = () => ({
  toggle: byId('welcome-demo-toggle'),
  panel: byId('welcome-demo-panel'),
  wrap: byId('welcome-demo-video-wrap'),
  video: byId('welcome-demo-video'),
  play: byId('welcome-demo-play'),
  fullscreen: byId('welcome-demo-fullscreen'),
  close: byId('welcome-demo-close'),
  caption: byId('welcome-demo-caption'),
});

let clickTimer = null;

const isExpanded = () => Boolean(els().wrap?.classList.contains(EXPANDED_CLASS));

export function renderDemoLabels() {
  const { video, play, fullscreen, close } = els();
  if (!video) return;
  let key = 'welcomeDemoPlayAriaLabel';
  if (!video.paused && !video.ended) key = 'welcomeDemoPauseAriaLabel';
  else if (video.currentTime > 0) key = 'welcomeDemoResumeAriaLabel';
  play?.setAttribute('aria-label', translate(key));
  play?.setAttribute('title', translate(key));
  const fsKey = isExpanded() ? 'welcomeDemoFullscreenExitAriaLabel' : 'welcomeDemoFullscreenEnterAriaLabel';
  fullscreen?.setAttribute('aria-label', translate(fsKey));
  fullscreen?.setAttribute('title', translate(fsKey));
  close?.setAttribute('aria-label', translate('welcomeDemoCloseLabel'));
}

function setExpanded(expanded) {
  const { wrap, fullscreen, close } = els();
  if (!wrap) return;
  wrap.classList.toggle(EXPANDED_CLASS, expanded);
  setShown(fullscreen, !expanded);
  setShown(close, expanded);
  renderDemoLabels();
}

// The video is fetched when its panel first opens: a media pipeline costs the page memory even
// when nobody plays it.
function attachSource(video) {
  if (video && !video.getAttribute('src')) video.src = demoVideoUrl;
}

function togglePlay() {
  const { video } = els();
  if (!video) return;
  attachSource(video);
  if (video.paused || video.ended) {
    video.play().catch((error) => console.warn('[welcome-onboarding] demo video did not play:', error));
  } else {
    video.pause();
  }
}

function rewind() {
  const { video, play, caption } = els();
  if (!video) return;
  video.pause();
  try {
    video.currentTime = 0;
  } catch {
    // Not loaded yet: it starts at 0 anyway.
  }
  show(play);
  show(caption);
  renderDemoLabels();
}

export function resetDemoPanel() {
  const { toggle, panel } = els();
  setExpanded(false);
  panel?.classList.remove('open');
  toggle?.classList.remove('open');
  toggle?.setAttribute('aria-expanded', 'false');
  rewind();
}

export function wireDemoVideo() {
  const { toggle, panel, wrap, video, play, fullscreen, close, caption } = els();
  if (!video || !panel) return;

  toggle?.addEventListener('click', () => {
    const open = !panel.classList.contains('open');
    if (open) attachSource(video);
    panel.classList.toggle('open', open);
    toggle.classList.toggle('open', open);
    toggle.setAttribute('aria-expanded', String(open));
    if (!open) {
      setExpanded(false);
      rewind();
    }
  });
  play?.addEventListener('click', (event) => {
    event.stopPropagation();
    togglePlay();
  });
  video.addEventListener('click', (event) => {
    event.stopPropagation();
    if (clickTimer !== null) return;
    clickTimer = setTimeout(() => {
      clickTimer = null;
      togglePlay();
    }, SINGLE_CLICK_DELAY_MS);
  });
  video.addEventListener('dblclick', (event) => {
    event.stopPropagation();
    if (clickTimer !== null) {
      clearTimeout(clickTimer);
      clickTimer = null;
    }
    setExpanded(!isExpanded());
  });
  fullscreen?.addEventListener('click', (event) => {
    event.stopPropagation();
    setExpanded(true);
  });
  close?.addEventListener('click', (event) => {
    event.stopPropagation();
    setExpanded(false);
  });
  // The dark area around the video leaves the enlarged view.
  wrap?.addEventListener('click', (event) => {
    if (event.target === wrap && isExpanded()) setExpanded(false);
  });
  // Caught before every other handler, so the page's own Escape rules never see it.
  document.addEventListener(
    'keydown',
    (event) => {
      if (keyOf(event) !== 'Escape' || !isExpanded()) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      setExpanded(false);
    },
    true,
  );

  video.addEventListener('play', () => {
    hide(play);
    hide(caption);
    renderDemoLabels();
  });
  video.addEventListener('pause', () => {
    if (!video.ended) {
      show(play);
      show(caption);
    }
    renderDemoLabels();
  });
  video.addEventListener('ended', () => {
    show(play);
    show(caption);
    try {
      video.currentTime = 0;
    } catch {
      // As in rewind.
    }
    renderDemoLabels();
  });
  renderDemoLabels();
}
