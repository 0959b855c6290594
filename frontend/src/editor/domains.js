// The website rule of the editor: how typed or imported text becomes site domains. Pure.
import { idnaAscii, isProtectedDomain, trimWhiteSpace, withinDnsLengths } from '../blocklists/rules.js';

// Scheme, path, query and fragment go; a port, user information or "www." stay.
function stripUrlParts(text) {
  return String(text)
    .replace(/^https?:\/\//i, '')
    .split('/')[0]
    .split('?')[0]
    .split('#')[0];
}

// Lower case as IDNA maps it, one code point at a time: JavaScript's toLowerCase() turns a capital
// sigma at the end of a word into "ς", which IDNA keeps apart from the "σ" browsers map it to.
const lowerCase = (text) => Array.from(text, (c) => c.toLowerCase()).join('');

// Default-ignorable code points that IDNA maps to nothing (U+FEFF, U+200B, the soft hyphen, ...)
// leave the name, as a browser reads it; the others (the joiners) stay for IDNA to judge.
const IGNORABLE = /\p{Default_Ignorable_Code_Point}/gu;
const dropIgnored = (text) => text.replace(IGNORABLE, (c) => (idnaAscii(`a${c}a`) === 'aa' ? '' : c));

export const normalizeDomain = (text) => trimWhiteSpace(dropIgnored(lowerCase(stripUrlParts(text))));

// The last label is letters, or an ASCII-encoded (punycode) label as browsers show one.
const DOMAIN_PATTERN = /^([a-z0-9]([a-z0-9-]*[a-z0-9])?\.)+([a-z]{2,}|xn--[a-z0-9]([a-z0-9-]*[a-z0-9])?)$/i;

// A name in any script is valid by its ASCII form, the one browsers match, within the DNS lengths
// the core sends.
export function isValidDomain(text) {
  const ascii = idnaAscii(stripUrlParts(text));
  return ascii !== null && DOMAIN_PATTERN.test(ascii) && withinDnsLengths(ascii);
}

// Pieces are parted by commas and Unicode's White_Space.
export function splitDomains(text) {
  if (typeof text !== 'string') return [];
  return text
    .split(/[\p{White_Space},]+/u)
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

// Lines of a text file: everything from the first "#" on is a comment.
export function domainsFromTextFile(text) {
  const pieces = [];
  for (const rawLine of String(text).split('\n')) {
    const line = rawLine.replace(/\r$/, '');
    const hash = line.indexOf('#');
    pieces.push(...splitDomains(hash === -1 ? line : line.slice(0, hash)));
  }
  return pieces;
}

// What typing appends: valid, not protected, not yet present, each once.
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
