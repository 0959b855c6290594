// axe-core over the page as it stands: the violations a screen-reader or keyboard user meets.
// Evaluated rather than added as a script tag, which the page's content security policy refuses.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const axeSource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

// The violations axe finds, whatever their impact: of its default rules, or of `rules` alone when
// given (say ['color-contrast']), `skip` left out; over `include` (default the page), `exclude`
// left out. Each is reduced to its rule id and nodes.
export async function axeViolations(page, { rules, skip = [], include, exclude } = {}) {
  if (!(await page.evaluate(() => Boolean(window.axe)))) await page.evaluate(axeSource);
  const results = await page.evaluate(
    async ({ rules, skip, include, exclude }) => {
      const options = { resultTypes: ['violations'] };
      if (rules) options.runOnly = { type: 'rule', values: rules };
      if (skip.length) options.rules = Object.fromEntries(skip.map((id) => [id, { enabled: false }]));
      const context = exclude ? { include: include ?? [[document]], exclude } : (include ?? document);
      return window.axe.run(context, options);
    },
    { rules, skip, include, exclude },
  );
  return results.violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.map((n) => `${n.target.join(' ')}: ${n.failureSummary}`) }));
}

// Text for an assertion message: each rule id with the nodes it names.
export function describeViolations(violations) {
  return violations.map((v) => `${v.id} (${v.impact})\n  ${v.nodes.join('\n  ')}`).join('\n');
}

// Texts WebKitGTK leaves out of its accessibility tree: a role-less <span> that is a flex or grid
// item of a role-less, unnamed <div> or <span> goes, with its text, unless a control or heading
// around it takes its name from that text. Chromium keeps them, so axe cannot see it. Each is
// given as its container's id or class with the text.
export function treeDroppedTexts(page) {
  return page.evaluate(() => {
    const namedByText =
      'button, a[href], label, summary, h1, h2, h3, h4, h5, h6, [role="button"], [role="link"], [role="option"], [role="tab"], [role^="menuitem"], [role="checkbox"], [role="radio"], [role="switch"], [role="heading"], [role="tooltip"], [aria-hidden="true"]';
    const generic = (el) => ['DIV', 'SPAN'].includes(el.tagName) && !el.hasAttribute('role') && !el.hasAttribute('aria-label') && !el.hasAttribute('aria-labelledby');
    const laidOut = (el) => /(^|-)(flex|grid)$/.test(getComputedStyle(el).display);
    // Its own text: what a form control or an element with a role inside it shows is theirs.
    const ownText = (span) => {
      const walker = document.createTreeWalker(span, NodeFilter.SHOW_TEXT);
      let text = '';
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        let el = node.parentElement;
        while (el !== span && !el.matches('select, textarea, button, [role], [aria-hidden="true"]')) el = el.parentElement;
        if (el === span) text += node.data;
      }
      return text.trim();
    };
    const where = (el) => (el.id ? `#${el.id}` : `${el.tagName.toLowerCase()}.${[...el.classList].join('.')}`);
    return [...document.querySelectorAll('span:not([role])')]
      .filter((span) => span.getClientRects().length > 0 && span.parentElement && generic(span.parentElement) && laidOut(span.parentElement))
      .filter((span) => !span.closest(namedByText) && ownText(span))
      .map((span) => `${where(span.parentElement)} > ${where(span)}: ${ownText(span).slice(0, 40)}`);
  });
}
