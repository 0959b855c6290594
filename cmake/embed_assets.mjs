// Turns the built front end (dist/) and the default window icon into C++ that the core compiles
// in: every file Brotli-compressed under "/" + its path, the hash of every JavaScript file for
// the policy of every page, and the hashes of each page's inline scripts.
//
// usage: node embed_assets.mjs <dist folder> <32x32 PNG> <output .cpp>
import { createHash } from 'node:crypto';
import { readFileSync, readdirSync, writeFileSync, existsSync, renameSync } from 'node:fs';
import { join, relative, sep, extname, dirname, basename } from 'node:path';
import { brotliCompressSync, inflateSync, constants } from 'node:zlib';

const [distDir, iconPath, outPath] = process.argv.slice(2);
if (!distDir || !iconPath || !outPath) {
  console.error('usage: embed_assets.mjs <dist folder> <32x32 PNG> <output .cpp>');
  process.exit(2);
}

const CONTENT_TYPES = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.css': 'text/css',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.jpeg': 'image/jpeg',
  '.gif': 'image/gif',
  '.webp': 'image/webp',
  '.ico': 'image/x-icon',
  '.woff': 'font/woff',
  '.woff2': 'font/woff2',
  '.ttf': 'font/ttf',
  '.mp4': 'video/mp4',
  '.webm': 'video/webm',
  '.txt': 'text/plain',
  '.wasm': 'application/wasm',
};
const TEXT_TYPES = new Set([
  'text/html',
  'text/javascript',
  'text/css',
  'application/json',
  'image/svg+xml',
  'text/plain',
]);

function listFiles(dir) {
  const found = [];
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const full = join(dir, entry.name);
    if (entry.isDirectory()) found.push(...listFiles(full));
    else if (entry.isFile()) found.push(full);
    else throw new Error(`not a plain file: ${full}`);
  }
  return found;
}

const sha256Source = (bytes) => `'sha256-${createHash('sha256').update(bytes).digest('base64')}'`;

// Only elements that carry their script inline; with a src attribute the body is never run.
function inlineScriptHashes(html) {
  const hashes = [];
  for (const match of html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script\s*>/gi)) {
    if (/\bsrc\s*=/i.test(match[1])) continue;
    hashes.push(sha256Source(Buffer.from(match[2], 'utf8')));
  }
  return hashes;
}

function decodeRgbaPng(bytes) {
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  if (!bytes.subarray(0, 8).equals(signature)) throw new Error(`${iconPath}: not a PNG file`);
  let offset = 8;
  let header = null;
  const data = [];
  while (offset + 8 <= bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.toString('latin1', offset + 4, offset + 8);
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    offset += 12 + length;
    if (type === 'IHDR') {
      header = {
        width: body.readUInt32BE(0),
        height: body.readUInt32BE(4),
        depth: body[8],
        colour: body[9],
        interlace: body[12],
      };
    } else if (type === 'IDAT') {
      data.push(body);
    } else if (type === 'IEND') {
      break;
    }
  }
  if (!header || header.depth !== 8 || header.colour !== 6 || header.interlace !== 0) {
    throw new Error(`${iconPath}: expected a non-interlaced 8-bit RGBA PNG`);
  }
  const { width, height } = header;
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * 4;
  if (raw.length !== height * (stride + 1)) throw new Error(`${iconPath}: image data has the wrong size`);
  const out = Buffer.alloc(height * stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= 4 ? out[y * stride + x - 4] : 0;
      const b = y > 0 ? out[(y - 1) * stride + x] : 0;
      const c = x >= 4 && y > 0 ? out[(y - 1) * stride + x - 4] : 0;
      let predictor;
      switch (filter) {
        case 0:
          predictor = 0;
          break;
        case 1:
          predictor = a;
          break;
        case 2:
          predictor = b;
          break;
        case 3:
          predictor = (a + b) >> 1;
          break;
        case 4: {
          const p = a + b - c;
          const pa = Math.abs(p - a);
          const pb = Math.abs(p - b);
          const pc = Math.abs(p - c);
          predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default:
          throw new Error(`${iconPath}: unknown PNG filter ${filter}`);
      }
      out[y * stride + x] = (line[x] + predictor) & 0xff;
    }
  }
  return { width, height, rgba: out };
}

// Octal escapes always take three digits, so a following digit never joins an escape; '?' is
// escaped so that no trigraph can form.
function cppString(bytes) {
  const lines = [];
  let line = '';
  for (const byte of bytes) {
    const printable = byte >= 0x20 && byte < 0x7f && byte !== 0x22 && byte !== 0x5c && byte !== 0x3f;
    line += printable ? String.fromCharCode(byte) : `\\${byte.toString(8).padStart(3, '0')}`;
    if (line.length >= 100) {
      lines.push(`"${line}"`);
      line = '';
    }
  }
  if (line.length > 0 || lines.length === 0) lines.push(`"${line}"`);
  return lines.join('\n    ');
}

const cppText = (text) => cppString(Buffer.from(text, 'utf8'));
const cppList = (name, items) =>
  `constexpr std::string_view ${name}[] = {\n${items.map((item) => `    ${cppText(item)},\n`).join('')}};\n\n`;

const files = listFiles(distDir)
  .map((full) => ({ full, path: '/' + relative(distDir, full).split(sep).join('/') }))
  .sort((x, y) => Buffer.compare(Buffer.from(x.path), Buffer.from(y.path)));
if (!files.some((file) => file.path === '/index.html')) throw new Error(`${distDir} holds no index.html`);

const assets = [];
const scriptHashes = [];
const pages = [];
for (const { full, path } of files) {
  const bytes = readFileSync(full);
  const contentType = CONTENT_TYPES[extname(path).toLowerCase()] ?? 'application/octet-stream';
  if (contentType === 'text/javascript') scriptHashes.push(sha256Source(bytes));
  if (contentType === 'text/html') pages.push({ path, hashes: inlineScriptHashes(bytes.toString('utf8')) });
  const body = brotliCompressSync(bytes, {
    params: {
      [constants.BROTLI_PARAM_QUALITY]: constants.BROTLI_MAX_QUALITY,
      [constants.BROTLI_PARAM_MODE]: TEXT_TYPES.has(contentType)
        ? constants.BROTLI_MODE_TEXT
        : constants.BROTLI_MODE_GENERIC,
      [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
    },
  });
  assets.push({ path, contentType, body });
}

const icon = decodeRgbaPng(readFileSync(iconPath));

let out = `// Generated by cmake/embed_assets.mjs from the built front end; edits are overwritten.
#include "app_config/asset_table.h"

namespace zorv::app_config {
namespace {

`;
assets.forEach((asset, index) => {
  out += `// ${asset.path.replace(/[^\w./@+-]/g, '_')}\nconstexpr char kBody${index}[] =\n    ${cppString(asset.body)};\n\n`;
});
out += 'constexpr Asset kAssets[] = {\n';
assets.forEach((asset, index) => {
  out += `    {${cppText(asset.path)}, ${cppText(asset.contentType)}, {kBody${index}, sizeof(kBody${index}) - 1}},\n`;
});
out += '};\n\n';
if (scriptHashes.length > 0) out += cppList('kScriptHashes', scriptHashes);
pages.forEach((page, index) => {
  if (page.hashes.length > 0) out += cppList(`kPageHashes${index}`, page.hashes);
});
out += 'constexpr PageScriptHashes kPages[] = {\n';
pages.forEach((page, index) => {
  out += `    {${cppText(page.path)}, ${page.hashes.length > 0 ? `kPageHashes${index}` : '{}'}},\n`;
});
out += '};\n\n';
out += `constexpr char kWindowIconRgba[] =\n    ${cppString(icon.rgba)};\n\n`;
out += `constexpr AssetTable kTable{kAssets, ${scriptHashes.length > 0 ? 'kScriptHashes' : '{}'}, kPages};
constexpr RgbaImage kWindowIcon{${icon.width}, ${icon.height}, {kWindowIconRgba, sizeof(kWindowIconRgba) - 1}};

}  // namespace

const AssetTable& asset_table() { return kTable; }
const RgbaImage& default_window_icon_image() { return kWindowIcon; }

}  // namespace zorv::app_config
`;

// Unchanged output keeps its time stamp, so rebuilding identical pages recompiles nothing.
if (!existsSync(outPath) || readFileSync(outPath, 'utf8') !== out) {
  const temp = join(dirname(outPath), `.${basename(outPath)}.tmp`);
  writeFileSync(temp, out);
  renameSync(temp, outPath);
}
