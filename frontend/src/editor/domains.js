// The website rule of the editor: how typed or imported text becomes site domains. Pure.
import { idnaAscii, isProtectedDomain } from '../blocklists/rules.js';

// Scheme, path, query and fragment go; a port, user information or "www." stay.
function stripUrlParts(text) {
  return String(text)
    .replace(/^https?:\/\//i, '')
    .split('/')[0]
    .split('?')[0]
    .split('#')[0];
}

export const normalizeDomain = (text) => stripUrlParts(text).toLowerCase().trim();

// The last label is letters, or an ASCII-encoded (punycode) label as browsers show one.
const DOMAIN_PATTERN = /^([a-z0-9]([a-z0-9-]*[a-z0-9])?\.)+([a-z]{2,}|xn--[a-z0-9]([a-z0-9-]*[a-z0-9])?)$/i;

// A name in any script is valid by its ASCII form, the one browsers match.
export function isValidDomain(text) {
  const ascii = idnaAscii(stripUrlParts(text));
  return ascii !== null && DOMAIN_PATTERN.test(ascii);
}

export function splitDomains(text) {
  if (typeof text !== 'string' || text.trim() === '') return [];
  return text
    .split(/[\s,]+/)
    .map(normalizeDomain)
    .filter((piece) => piece !== '');
}

// Typed text in three groups; `remaining` is what the field keeps.
export function classifyDomains(text) {
  const invalid = [];
  const refused = [];
  const accepted = [];
  for (const piece of splitDomains(text)) {
    if (!isValidDomain(piece)) invalid.push(piece);
    else if (isProtectedDomain(piece)) refused.push(piece);
    else accepted.push(piece);
  }
  return { invalid, refused, accepted, remaining: invalid.join(' ') };
}

// An imported website as the editor would have stored it when typed; what the rule does not
// accept stays as written.
export function typedFormOf(text) {
  const domain = normalizeDomain(text);
  return isValidDomain(domain) && !isProtectedDomain(domain) ? domain : text;
}

// Lines of a text file: everything from the first "#" on is a comment.
export function domainsFromTextFile(text) {
  const pieces = [];
  for (const rawLine of String(text).split('\n')) {
    const line = rawLine.replace(/\r$/, '');
    const hash = line.indexOf('#');
    const content = hash === -1 ? line : line.slice(0, hash);
    if (content.trim() === '') continue;
    pieces.push(...splitDomains(content));
  }
  return pieces;
}

// What `addDomainsToModal` appends: valid, not protected, not yet present, each once.
export function domainsToAdd(texts, existing) {
  const seen = new Set(existing);
  const added = [];
  for (const text of texts) {
    const domain = normalizeDomain(text);
    if (!isValidDomain(domain) || isProtectedDomain(domain) || seen.has(domain)) continue;
    seen.add(domain);
    added.push(domain);
  }
  return added;
}
