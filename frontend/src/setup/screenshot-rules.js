// The "Show me how" screenshot sets and their caption and alternative-text rules.
import { translate, translateFormat } from '../i18n/index.js';

// A step is {image, labelKey} or {image, captionKey}, optionally {hideCaption} and {textKey}.
export const SCREENSHOT_SETS = {
  chrome: [
    { image: 'chrome1', labelKey: 'migrationShotChromeStep1' },
    { image: 'chrome2', labelKey: 'migrationShotChromeStep2' },
  ],
  edge: [
    { image: 'edge1', labelKey: 'migrationShotEdgeStep1' },
    { image: 'edge2', labelKey: 'migrationShotEdgeStep2' },
  ],
  firefox: [
    { image: 'firefox1', labelKey: 'migrationShotFirefoxStep1' },
    { image: 'firefox2', labelKey: 'migrationShotFirefoxStep2' },
  ],
  safari: [
    { image: 'safari1', captionKey: 'migrationShotSafariCap1' },
    { image: 'safari2', captionKey: 'migrationShotSafariCap2' },
  ],
  automation: [{ image: 'automation', hideCaption: true, textKey: 'migrationShotAutomationStep1', plain: true }],
};

export const screenshotSetOf = (name) => SCREENSHOT_SETS[name] ?? null;

// n counts from 1.
export function captionOf(step, n) {
  if (step.hideCaption) return null;
  if (step.captionKey) return translate(step.captionKey);
  if (step.labelKey) return translateFormat('migrationScreenshotCaptionStep', { n, label: translate(step.labelKey) });
  return translateFormat('migrationScreenshotStepOnly', { n });
}

export function altTextOf(step, n) {
  if (step.textKey) return translate(step.textKey);
  return captionOf(step, n) ?? translateFormat('migrationScreenshotStepOnly', { n });
}

export function panelClassesOf(name, steps) {
  const classes = ['setup-screenshots', steps.length >= 3 ? 'screenshots-grid' : 'screenshots-row'];
  if (steps.length === 1 && steps[0].plain) classes.push('screenshots-plain');
  if (name === 'safari' && steps.length === 2) classes.push('safari-screenshots-asymmetric');
  return classes;
}

