// Draws the welcome screen's demo video frame by frame and encodes it as WebM (VP9).
// Needs rsvg-convert and ffmpeg; the result is committed, so builds never run this.
//
// usage: node tools/make-demo-video.mjs [output.webm]
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { execFileSync } from 'node:child_process';

const out = process.argv[2] ?? new URL('../src/assets/demo.webm', import.meta.url).pathname;
const W = 640;
const H = 400;
const FPS = 10;
const SECONDS = 30;

const esc = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;');
const typed = (text, t, start, cps = 12) => text.slice(0, Math.max(0, Math.floor((t - start) * cps)));
const ease = (x) => (x <= 0 ? 0 : x >= 1 ? 1 : x * x * (3 - 2 * x));

function windowFrame(body) {
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${W}" height="${H}" viewBox="0 0 ${W} ${H}">
<rect width="${W}" height="${H}" fill="#dfe6f3"/>
<rect x="30" y="24" width="580" height="352" rx="14" fill="#ffffff" stroke="#c5cedf"/>
<rect x="30" y="24" width="580" height="34" rx="14" fill="#f1f4fa"/>
<rect x="30" y="44" width="580" height="14" fill="#f1f4fa"/>
<circle cx="52" cy="41" r="6" fill="#ff5f57"/><circle cx="72" cy="41" r="6" fill="#febc2e"/><circle cx="92" cy="41" r="6" fill="#28c840"/>
<text x="320" y="46" font-family="sans-serif" font-size="13" fill="#5b6475" text-anchor="middle">Zorv Block</text>
${body}</svg>`;
}

function listCard(x, y, name, sites, highlight) {
  const rows = sites
    .map((s, i) => `<text x="${x + 20}" y="${y + 62 + i * 22}" font-family="sans-serif" font-size="14" fill="#1d2433">• ${esc(s)}</text>`)
    .join('');
  return `<rect x="${x}" y="${y}" width="250" height="${50 + Math.max(1, sites.length) * 22}" rx="10" fill="#b8d1de" stroke="${highlight ? '#3a4fc4' : '#9fb8c6'}" stroke-width="${highlight ? 3 : 1}"/>
<text x="${x + 16}" y="${y + 30}" font-family="sans-serif" font-size="17" font-weight="bold" fill="#1d2433">🚫 ${esc(name)}</text>${rows}`;
}

function frame(t) {
  const sites = ['instagram.com', 'youtube.com', 'reddit.com', 'news.example'];
  if (t < 10) {
    // Creating a block list: name, then websites typed in one after the other.
    const name = typed('Distractions', t, 0.5);
    const shown = sites.filter((_, i) => t > 3 + i * 1.6).map((s, i) => (t < 3 + (i + 1) * 1.6 ? typed(s, t, 3 + i * 1.6, 14) : s));
    return windowFrame(`<text x="60" y="95" font-family="sans-serif" font-size="20" font-weight="bold" fill="#1d2433">Create a blocklist</text>
<rect x="60" y="110" width="250" height="32" rx="7" fill="#f7f9fc" stroke="#c5cedf"/>
<text x="72" y="132" font-family="sans-serif" font-size="15" fill="#1d2433">${esc(name)}${t % 1 < 0.5 ? '|' : ''}</text>
${listCard(340, 100, name || 'New list', shown, true)}`);
  }
  if (t < 20) {
    // Starting a block: the duration slider moves, then the button is pressed.
    const p = ease((t - 11) / 4);
    const minutes = Math.round(15 + p * 45);
    const pressed = t > 16.5 && t < 17.2;
    const started = t >= 17.2;
    return windowFrame(`${listCard(60, 90, 'Distractions', sites, false)}
<text x="350" y="110" font-family="sans-serif" font-size="18" font-weight="bold" fill="#1d2433">Start a block</text>
<rect x="350" y="140" width="220" height="6" rx="3" fill="#d5dceb"/>
<rect x="350" y="140" width="${220 * (minutes - 5) / 115}" height="6" rx="3" fill="#3a4fc4"/>
<circle cx="${350 + (220 * (minutes - 5)) / 115}" cy="143" r="9" fill="#3a4fc4"/>
<text x="350" y="180" font-family="sans-serif" font-size="15" fill="#5b6475">Duration: ${minutes} min</text>
<rect x="350" y="205" width="220" height="42" rx="10" fill="${started ? '#2f9e77' : pressed ? '#2b3c9e' : '#3a4fc4'}"/>
<text x="460" y="232" font-family="sans-serif" font-size="16" font-weight="bold" fill="#fff" text-anchor="middle">${started ? 'Blocking ✓' : 'Start block'}</text>
${started ? `<text x="350" y="280" font-family="sans-serif" font-size="14" fill="#2f9e77">Blocking 4 sites until ${String(10 + Math.floor(minutes / 60)).padStart(2, '0')}:${String(minutes % 60).padStart(2, '0')}</text>` : ''}`);
  }
  // How a block feels: a browser tab that lands on the calm block page.
  const p = ease((t - 20.5) / 1.5);
  const url = typed('youtube.com', t, 20, 10);
  const blocked = t > 22;
  return windowFrame(`<rect x="60" y="80" width="520" height="30" rx="15" fill="#f1f4fa" stroke="#c5cedf"/>
<text x="80" y="100" font-family="sans-serif" font-size="14" fill="#1d2433">${esc(blocked ? 'youtube.com — blocked' : url)}</text>
<g opacity="${blocked ? 1 : p}">
<circle cx="320" cy="200" r="${34 + 4 * Math.sin(t * 2)}" fill="#b8d1de"/>
<text x="320" y="212" font-family="sans-serif" font-size="32" text-anchor="middle">🚫</text>
<text x="320" y="275" font-family="sans-serif" font-size="20" font-weight="bold" fill="#1d2433" text-anchor="middle">Distractions is blocked</text>
<text x="320" y="302" font-family="sans-serif" font-size="14" fill="#5b6475" text-anchor="middle">Back to focus — this block ends in ${Math.max(1, 60 - Math.floor((t - 22) / 2))} min</text>
</g>`);
}

const dir = mkdtempSync(join(tmpdir(), 'zorv-demo-'));
try {
  for (let i = 0; i < FPS * SECONDS; i++) {
    const svg = join(dir, 'frame.svg');
    writeFileSync(svg, frame(i / FPS));
    execFileSync('rsvg-convert', ['-o', join(dir, `f${String(i).padStart(4, '0')}.png`), svg]);
  }
  execFileSync('ffmpeg', [
    '-loglevel', 'error', '-y', '-framerate', String(FPS), '-i', join(dir, 'f%04d.png'),
    '-c:v', 'libvpx-vp9', '-b:v', '0', '-crf', '42', '-pix_fmt', 'yuv420p', '-row-mt', '1', '-an', out,
  ]);
} finally {
  rmSync(dir, { recursive: true, force: true });
}
console.log(`wrote ${out}`);
