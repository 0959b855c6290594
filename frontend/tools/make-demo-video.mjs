// Draws the welcome screen's demo video frame by frame and encodes it as WebM (VP9): the page's own
// screens as a user sees them, in its bundled Inter. Needs rsvg-convert, pango-view (for the colour
// emoji, which rsvg draws as outlines) and ffmpeg; the result is committed, so builds never run this.
//
// usage: node tools/make-demo-video.mjs [output.webm]
import { mkdtempSync, mkdirSync, readFileSync, symlinkSync, writeFileSync, rmSync } from 'node:fs';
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

const FONT = 'font-family="Inter, sans-serif"';
// Each emoji drawn once by pango-view in colour, then placed as an image: size is its height.
const emojiImages = new Map();
const emoji = (char, x, y, size) =>
  `<image x="${x}" y="${y - size * 0.85}" height="${size}" width="${size}" href="${emojiImages.get(char)}"/>`;
const txt = (x, y, size, fill, content, extra = '') =>
  `<text x="${x}" y="${y}" ${FONT} font-size="${size}" fill="${fill}" ${extra}>${content}</text>`;

// A text's width as rsvg will draw it, from pango-view at 72 dpi (a point is a pixel there), so the
// page's flex rows can be laid out as the page lays them out.
const widths = new Map();
const WEIGHT = { 400: '', 600: 'Semi-Bold', 700: 'Bold' };
function textWidth(text, size, weight = 400, spacing = 0) {
  const key = `${weight} ${size} ${spacing} ${text}`;
  if (!widths.has(key)) {
    const png = join(dir, 'measure.png');
    // Letter spacing goes in as markup, in Pango's 1024ths of a point, as rsvg hands it to Pango.
    const shown = spacing ? ['--markup', '-t', `<span letter_spacing="${Math.round(spacing * 1024)}">${esc(text)}</span>`] : ['-t', text];
    execFileSync('pango-view', ['--no-display', '--dpi=72', '--margin=0', `--font=Inter ${WEIGHT[weight]} ${size}`, ...shown, '-o', png], { env });
    widths.set(key, readFileSync(png).readUInt32BE(16));
  }
  return widths.get(key);
}

const TEXT = '#1d2433';
const MUTED = '#5b6475';
const BORDER = '#d9dfeb';
const ACCENT = '#3a4fc4';
const RED = '#c0392b';
const LIST = { name: 'Distractions', emoji: '🚫', color: '#B8D1DE' };
const SITES = ['instagram.com', 'youtube.com', 'reddit.com', 'news.example'];

// The title bar's row as the page lays it out: the heading, the dot and the chip 8 px apart, and in
// the chip 9 px of padding, then the emoji, name and time left 5 px apart.
function blockingNow() {
  const heading = 'BLOCKING NOW';
  const dotX = 112 + textWidth(heading, 9, 700, 0.6) + 8;
  const chipX = dotX + 7 + 8;
  const nameX = chipX + 9 + 12 + 5;
  const untilX = nameX + textWidth(LIST.name, 11) + 5;
  const chipW = untilX + textWidth('60m left', 11) + 9 - chipX;
  return `${txt(112, 46, 9, MUTED, heading, 'font-weight="700" letter-spacing="0.6"')}
<circle cx="${dotX + 3.5}" cy="43" r="3.5" fill="#2f9e77"/>
<rect x="${chipX}" y="33" width="${chipW}" height="20" rx="10" fill="#f6f8fc" stroke="${BORDER}"/>
${emoji(LIST.emoji, chipX + 9, 47, 12)}${txt(nameX, 47, 11, TEXT, esc(LIST.name))}${txt(untilX, 47, 11, MUTED, '60m left')}`;
}

// The application window: its title bar with the blocking-now row, on the page's background.
function windowFrame(body, running = false) {
  const row = running ? blockingNow() : txt(112, 47, 11, MUTED, 'No active blocks right now');
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${W}" height="${H}" viewBox="0 0 ${W} ${H}">
<rect width="${W}" height="${H}" fill="#dfe6f3"/>
<rect x="30" y="24" width="580" height="352" rx="14" fill="#f6f8fc" stroke="#c5cedf"/>
<path d="M30 58V38a14 14 0 0 1 14-14h552a14 14 0 0 1 14 14v20z" fill="#ffffff"/>
<line x1="30" y1="58.5" x2="610" y2="58.5" stroke="${BORDER}"/>
<circle cx="52" cy="41" r="6" fill="#ff5f57"/><circle cx="72" cy="41" r="6" fill="#febc2e"/><circle cx="92" cy="41" r="6" fill="#28c840"/>
${row}
<rect x="532" y="32" width="66" height="20" rx="6" fill="#ffffff" stroke="${BORDER}"/>${txt(565, 46, 10, MUTED, '− 120% +', 'text-anchor="middle"')}
${body}</svg>`;
}

function button(x, y, w, h, label, { fill = ACCENT, color = '#fff', stroke = 'none', size = 12 } = {}) {
  return `<rect x="${x}" y="${y}" width="${w}" height="${h}" rx="8" fill="${fill}" stroke="${stroke}"/>
${txt(x + w / 2, y + h / 2 + size * 0.36, size, color, label, 'font-weight="600" text-anchor="middle"')}`;
}

// A card of "My Blocklists": the colour stripe, emoji and name, and the summary line.
function listCard(x, y, { selected = false, running = false } = {}) {
  return `<rect x="${x}" y="${y}" width="250" height="66" rx="10" fill="#ffffff" stroke="${running ? '#2f9e77' : selected ? LIST.color : BORDER}" stroke-width="${selected ? 2 : 1}"/>
<rect x="${x}" y="${y}" width="6" height="66" rx="3" fill="${LIST.color}"/>
${emoji(LIST.emoji, x + 16, y + 24, 16)}${txt(x + 38, y + 23, 13, TEXT, esc(LIST.name), 'font-weight="600"')}
${running ? `<rect x="${x + 140}" y="${y + 10}" width="70" height="17" rx="8.5" fill="#f6f8fc" stroke="${BORDER}"/><circle cx="${x + 150}" cy="${y + 18.5}" r="3" fill="#2f9e77"/>${txt(x + 158, y + 22, 10, TEXT, '60m left')}` : ''}
${txt(x + 16, y + 42, 10, MUTED, `4 websites (${SITES.slice(0, 2).join(', ')},`)}
${txt(x + 16, y + 56, 10, MUTED, `${SITES[2]}, ...)`)}`;
}

// The block-list editor: name, websites as tags, Cancel and Save.
function editorScene(t) {
  const name = typed(LIST.name, t, 0.5);
  const start = (i) => 2.5 + i * 1.5;
  const tags = SITES.filter((_, i) => t > start(i) + 1.2);
  const typing = SITES.find((_, i) => t > start(i) && t <= start(i) + 1.2);
  const caret = t % 1 < 0.5 ? '|' : '';
  // The field wraps its chips and then its input, which keeps the page's 120 px at least (103 at
  // this drawing's 12 px for 14), and grows a row for each.
  let x = 172;
  let y = 212;
  const place = (w) => {
    if (x > 172 && x + w > 468) [x, y] = [172, y + 27];
    const at = { x, y };
    x += w + 5;
    return at;
  };
  const tagMarks = tags
    .map((site) => {
      const w = textWidth(site, 11) + 26;
      const at = place(w);
      return `<rect x="${at.x}" y="${at.y}" width="${w}" height="22" rx="11" fill="#f6f8fc" stroke="${BORDER}"/>${txt(at.x + 9, at.y + 15, 11, TEXT, esc(site))}${txt(at.x + w - 12, at.y + 15, 11, MUTED, '×')}`;
    })
    .join('');
  const input = place(103);
  const saving = t > 9.2;
  return windowFrame(`<rect x="30" y="59" width="580" height="317" fill="rgba(12,16,28,0.45)"/>
<rect x="150" y="78" width="340" height="280" rx="16" fill="#ffffff" stroke="${BORDER}"/>
<path d="M150 124V94a16 16 0 0 1 16-16h308a16 16 0 0 1 16 16v30z" fill="${LIST.color}"/>
${txt(172, 108, 17, TEXT, 'Create Blocklist', 'font-weight="700"')}
${txt(172, 148, 12, TEXT, 'Name', 'font-weight="600"')}
<rect x="172" y="156" width="296" height="30" rx="8" fill="#ffffff" stroke="${name && t < 2.5 ? ACCENT : BORDER}"/>
${txt(182, 176, 12, name ? TEXT : '#9aa3b5', name ? `${esc(name)}${t < 2.5 ? caret : ''}` : 'e.g., Social Media')}
${txt(172, 204, 12, TEXT, 'Websites', 'font-weight="600"')}
<rect x="168" y="207" width="304" height="${input.y - 180}" rx="8" fill="none" stroke="${typing ? ACCENT : BORDER}"/>
${tagMarks}
${typing ? txt(input.x + 4, input.y + 15, 12, TEXT, `${esc(typed(typing, t, start(SITES.indexOf(typing)), 14))}${caret}`) : ''}
${button(318, 316, 70, 28, 'Cancel', { fill: '#ffffff', color: TEXT, stroke: BORDER })}
${button(396, 316, 72, 28, 'Save', { fill: saving ? '#2f41a8' : ACCENT })}`);
}

// The main screen's Now tab: a duration is picked, then Start Block; the button turns to Stop.
function nowScene(t) {
  const picked = t > 12;
  const pressed = t > 15.5 && t < 16.2;
  const running = t >= 16.2;
  const quick = ['Always', '60 mins', '45 mins', '30 mins', '15 mins'];
  let qx = 318;
  const quickRow = quick
    .map((label) => {
      const w = label.length * 5.2 + 14;
      const on = picked && label === '60 mins';
      const mark = `<rect x="${qx}" y="122" width="${w}" height="22" rx="11" fill="${on ? ACCENT : 'none'}" stroke="${on ? ACCENT : BORDER}" opacity="${running ? 0.5 : 1}"/>${txt(qx + w / 2, 137, 10, on ? '#fff' : TEXT, label, 'text-anchor="middle"')}`;
      qx += w + 5;
      return mark;
    })
    .join('');
  // The buttons' own icons: the padlock of Start Block and the two bars of Pause.
  const padlock = (x, y, colour) =>
    `<path d="M${x + 2} ${y + 6}v-2.5a4 4 0 0 1 8 0v2.5" fill="none" stroke="${colour}" stroke-width="1.6"/><rect x="${x}" y="${y + 6}" width="12" height="8" rx="2" fill="none" stroke="${colour}" stroke-width="1.6"/>`;
  // As on the page: the label, a 6 px gap, the list's emoji and name; the button fits them.
  const blockButton = (labelX, label, fill, pad) => {
    const emojiX = labelX + textWidth(label, 11, 600) + 6;
    const right = emojiX + 17 + textWidth(LIST.name, 11, 600) + pad;
    const svg = `<rect x="318" y="196" width="${right - 318}" height="32" rx="8" fill="${fill}"/>${txt(labelX, 216, 11, '#fff', label, 'font-weight="600"')}
${emoji(LIST.emoji, emojiX, 217, 12)}${txt(emojiX + 17, 216, 11, '#fff', esc(LIST.name), 'font-weight="600"')}`;
    return { svg, right };
  };
  const stop = blockButton(328, 'Stop Block:', RED, 10);
  const pause = stop.right + 6;
  const start = running
    ? `${stop.svg}
<rect x="${pause}" y="196" width="72" height="32" rx="8" fill="#ffffff" stroke="${BORDER}"/>
<rect x="${pause + 10}" y="206" width="3" height="12" rx="1" fill="${TEXT}"/><rect x="${pause + 16}" y="206" width="3" height="12" rx="1" fill="${TEXT}"/>${txt(pause + 26, 216, 11, TEXT, 'Pause', 'font-weight="600"')}`
    : `${blockButton(350, 'Start Block:', pressed ? '#2f41a8' : ACCENT, 12).svg}${padlock(330, 203, '#fff')}`;
  return windowFrame(
    `<rect x="46" y="70" width="252" height="180" rx="14" fill="#ffffff" stroke="${BORDER}"/>
${txt(60, 96, 14, TEXT, 'My Blocklists', 'font-weight="700"')}${txt(174, 96, 15, MUTED, '+')}
${listCard(47, 110, { selected: true, running })}
<rect x="306" y="70" width="288" height="180" rx="14" fill="#ffffff" stroke="${BORDER}"/>
<rect x="318" y="84" width="112" height="26" rx="9" fill="none" stroke="${BORDER}"/>
<rect x="320" y="86" width="48" height="22" rx="7" fill="${ACCENT}"/>${txt(344, 101, 11, '#fff', 'Now', 'text-anchor="middle"')}
${txt(399, 101, 11, MUTED, 'Schedule', 'text-anchor="middle"')}
${quickRow}
<rect x="318" y="154" width="58" height="26" rx="6" fill="#ffffff" stroke="${BORDER}" opacity="${running ? 0.5 : 1}"/>
${txt(326, 171, 12, TEXT, picked ? '60' : '30')}${txt(384, 171, 12, MUTED, 'min')}${txt(410, 171, 12, MUTED, '→')}
<rect x="430" y="154" width="28" height="26" rx="6" fill="#ffffff" stroke="${BORDER}"/>${txt(444, 171, 12, TEXT, picked ? '11' : '10', 'text-anchor="middle"')}
${txt(461, 171, 12, TEXT, ':')}
<rect x="467" y="154" width="28" height="26" rx="6" fill="#ffffff" stroke="${BORDER}"/>${txt(481, 171, 12, TEXT, picked ? '00' : '30', 'text-anchor="middle"')}
${start}
<rect x="46" y="260" width="548" height="104" rx="14" fill="#ffffff" stroke="${BORDER}"/>
${txt(60, 284, 14, TEXT, 'Week Schedule', 'font-weight="700"')}
${['Mon', 'Tue', 'Wed'].map((day, i) => `<line x1="60" y1="${296 + i * 22}" x2="580" y2="${296 + i * 22}" stroke="${BORDER}"/>${txt(62, 311 + i * 22, 10, TEXT, day, i === 0 ? 'font-weight="700"' : '')}`).join('')}
<line x1="300" y1="296" x2="300" y2="318" stroke="${RED}" stroke-width="2"/>
${running ? `<rect x="302" y="299" width="24" height="16" rx="5" fill="${LIST.color}"/>${emoji(LIST.emoji, 306, 312, 10)}` : ''}`,
    running,
  );
}

// A browser tab sent to the block page while the block runs.
function blockedScene(t) {
  const url = typed('youtube.com', t, 20.5, 10);
  const blocked = t > 22.5;
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${W}" height="${H}" viewBox="0 0 ${W} ${H}">
<rect width="${W}" height="${H}" fill="#dfe6f3"/>
<rect x="30" y="24" width="580" height="352" rx="14" fill="#f6f7fb" stroke="#c5cedf"/>
<path d="M30 70V38a14 14 0 0 1 14-14h552a14 14 0 0 1 14 14v32z" fill="#e8ebf2"/>
<circle cx="52" cy="41" r="6" fill="#ff5f57"/><circle cx="72" cy="41" r="6" fill="#febc2e"/><circle cx="92" cy="41" r="6" fill="#28c840"/>
<rect x="110" y="32" width="480" height="28" rx="14" fill="#ffffff" stroke="#c5cedf"/>
${txt(126, 51, 12, TEXT, blocked ? 'zorv-block · blocked.html' : `${esc(url)}${t % 1 < 0.5 ? '|' : ''}`)}
${blocked
    ? `<rect x="150" y="100" width="340" height="240" rx="18" fill="#eeeff4"/>
<rect x="150" y="100" width="340" height="6" rx="3" fill="${LIST.color}"/>
${emoji(LIST.emoji, 297, 174, 46)}
${txt(320, 212, 21, TEXT, 'This site is blocked', 'font-weight="700" text-anchor="middle"')}
${txt(320, 238, 13, '#4a6a7a', `Blocked by ${LIST.name}`, 'font-weight="600" text-anchor="middle"')}
${txt(320, 262, 12, '#4b5163', 'Blocked until Mon, Mar 2, 11:00', 'text-anchor="middle"')}
<rect x="176" y="280" width="288" height="30" rx="10" fill="#e3e5ec"/>
<text x="188" y="299" font-family="'DejaVu Sans Mono', monospace" font-size="11" fill="${TEXT}">https://youtube.com/</text>`
    : ''}
</svg>`;
}

function frame(t) {
  if (t < 10) return editorScene(t);
  if (t < 20) return nowScene(t);
  return blockedScene(t);
}

// Fonts through fontconfig: the system's (its colour emoji font, fonts-noto-color-emoji) and the
// Latin files of the page's Inter alone, so that no other subset of it stands in for the digits.
function fontConfig(dir) {
  const files = new URL('../node_modules/@fontsource/inter/files/', import.meta.url).pathname;
  const inter = join(dir, 'inter');
  mkdirSync(inter);
  for (const weight of [400, 600, 700]) symlinkSync(join(files, `inter-latin-${weight}-normal.woff2`), join(inter, `${weight}.woff2`));
  const conf = join(dir, 'fonts.conf');
  writeFileSync(
    conf,
    `<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "fonts.dtd"><fontconfig>
<include ignore_missing="yes">/etc/fonts/fonts.conf</include><dir>${inter}</dir>
<cachedir>${join(dir, 'cache')}</cachedir></fontconfig>`,
  );
  return conf;
}

function renderEmoji(dir, env) {
  for (const char of [LIST.emoji]) {
    const png = join(dir, `emoji-${emojiImages.size}.png`);
    execFileSync('pango-view', ['--no-display', '--font=Noto Color Emoji 64', '--background=transparent', '--margin=0', '-t', char, '-o', png], { env });
    emojiImages.set(char, `data:image/png;base64,${readFileSync(png).toString('base64')}`);
  }
}

const dir = mkdtempSync(join(tmpdir(), 'zorv-demo-'));
const env = { ...process.env };
try {
  env.FONTCONFIG_FILE = fontConfig(dir);
  renderEmoji(dir, env);
  for (let i = 0; i < FPS * SECONDS; i++) {
    const svg = join(dir, 'frame.svg');
    writeFileSync(svg, frame(i / FPS));
    execFileSync('rsvg-convert', ['-o', join(dir, `f${String(i).padStart(4, '0')}.png`), svg], { env });
  }
  execFileSync('ffmpeg', [
    '-loglevel', 'error', '-y', '-framerate', String(FPS), '-i', join(dir, 'f%04d.png'),
    '-c:v', 'libvpx-vp9', '-b:v', '0', '-crf', '42', '-pix_fmt', 'yuv420p', '-row-mt', '1', '-an', out,
  ]);
} finally {
  rmSync(dir, { recursive: true, force: true });
}
console.log(`wrote ${out}`);
