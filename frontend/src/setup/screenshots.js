// The panels that show the screenshot sets.
import { screenshotSetOf, captionOf, altTextOf, panelClassesOf } from './screenshot-rules.js';
import chrome1 from '../assets/shots/chrome-1.svg';
import chrome2 from '../assets/shots/chrome-2.svg';
import edge1 from '../assets/shots/edge-1.svg';
import edge2 from '../assets/shots/edge-2.svg';
import firefox1 from '../assets/shots/firefox-1.svg';
import firefox2 from '../assets/shots/firefox-2.svg';
import safari1 from '../assets/shots/safari-1.svg';
import safari2 from '../assets/shots/safari-2.svg';
import automation from '../assets/shots/automation.svg';

const IMAGES = { chrome1, chrome2, edge1, edge2, firefox1, firefox2, safari1, safari2, automation };

export { screenshotSetOf };

// Fills `panel` with a set; the checklist puts arrows between fewer than three images.
export function fillScreenshotPanel(panel, name, { arrows = false, onImageLoad } = {}) {
  const steps = screenshotSetOf(name) ?? [];
  panel.replaceChildren();
  panel.className = [...panelClassesOf(name, steps), panel.classList.contains('hidden') ? 'hidden' : ''].join(' ').trim();
  panel.dataset.set = name;
  steps.forEach((step, index) => {
    if (arrows && index > 0 && steps.length < 3) {
      const arrow = document.createElement('span');
      arrow.className = 'screenshot-arrow';
      arrow.setAttribute('aria-hidden', 'true');
      arrow.textContent = '→';
      panel.append(arrow);
    }
    const figure = document.createElement('figure');
    figure.className = 'screenshot-step';
    const img = document.createElement('img');
    img.src = IMAGES[step.image];
    img.alt = altTextOf(step, index + 1);
    if (onImageLoad) img.addEventListener('load', onImageLoad);
    figure.append(img);
    const caption = captionOf(step, index + 1);
    if (caption !== null) {
      const figcaption = document.createElement('figcaption');
      figcaption.textContent = caption;
      figure.append(figcaption);
    }
    panel.append(figure);
  });
}
