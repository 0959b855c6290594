// axe-core over the page as it stands: the violations a screen-reader or keyboard user meets.
// Evaluated rather than added as a script tag, which the page's content security policy refuses.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const axeSource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

// The violations axe finds, whatever their impact: of its default rules, or of `rules` alone when
// given (say ['color-contrast']), `skip` left out. Each is reduced to its rule id and nodes.
export async function axeViolations(page, { rules, skip = [], include } = {}) {
  if (!(await page.evaluate(() => Boolean(window.axe)))) await page.evaluate(axeSource);
  const results = await page.evaluate(
    async ({ rules, skip, include }) => {
      const options = { resultTypes: ['violations'] };
      if (rules) options.runOnly = { type: 'rule', values: rules };
      if (skip.length) options.rules = Object.fromEntries(skip.map((id) => [id, { enabled: false }]));
      return window.axe.run(include ?? document, options);
    },
    { rules, skip, include },
  );
  return results.violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.map((n) => `${n.target.join(' ')}: ${n.failureSummary}`) }));
}

// Text for an assertion message: each rule id with the nodes it names.
export function describeViolations(violations) {
  return violations.map((v) => `${v.id} (${v.impact})\n  ${v.nodes.join('\n  ')}`).join('\n');
}
