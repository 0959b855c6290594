// The real executable started as a browser starts its native-messaging host: what it sends first.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { endianness, tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { PATIENCE_MS } from './browser.mjs';
import { DATA_FILE } from './test-host.mjs';

const CHROMIUM_ORIGIN = 'chrome-extension://kpegnkndbeadnhdjhdpdgccpggejpmcp/';

// Starts the host with the home folder and answers its first frame; the host ends when its input closes.
export function firstFrame(home, { timeZone = 'Europe/Copenhagen' } = {}) {
  const host = spawn(process.env.ZORV_BLOCK_EXE, [CHROMIUM_ORIGIN], {
    env: { ...process.env, HOME: home, TZ: timeZone },
    stdio: ['pipe', 'pipe', 'ignore'],
  });
  const exited = new Promise((resolve) => host.once('exit', (code) => resolve(code)));
  return new Promise((resolve, reject) => {
    let buffered = Buffer.alloc(0);
    const timer = setTimeout(() => reject(new Error('no frame from the host')), PATIENCE_MS);
    host.stdout.on('data', (chunk) => {
      buffered = Buffer.concat([buffered, chunk]);
      if (buffered.length < 4) return;
      const length = endianness() === 'LE' ? buffered.readUInt32LE(0) : buffered.readUInt32BE(0);
      if (buffered.length < 4 + length) return;
      clearTimeout(timer);
      host.stdin.end();
      resolve({ message: JSON.parse(buffered.subarray(4, 4 + length).toString('utf8')), exited });
    });
    host.once('error', reject);
  });
}

export function skipWithoutHost(t) {
  if (!process.env.ZORV_BLOCK_EXE) return t.skip('ZORV_BLOCK_EXE names no executable') ?? true;
  if (existsSync('/var/lib/zorv-block/zorv-block-data.json')) {
    return t.skip('this machine has a shared data file, which the host would read instead') ?? true;
  }
  return false;
}

// The first frame while the list of `data` named by `blocklistId` blocks, from a home of its own
// that holds only that data file.
export async function frameWhileBlocking(data, blocklistId) {
  const home = mkdtempSync(join(tmpdir(), 'zorv-e2e-host-'));
  try {
    const now = Date.now();
    const file = join(home, ...DATA_FILE);
    mkdirSync(dirname(file), { recursive: true });
    const block = { id: 'frame', blocklistId, startTime: now - 60000, endTime: now + 3600000 };
    writeFileSync(file, JSON.stringify({ ...data, activeBlocks: [block], schedules: [] }));
    const { message, exited } = await firstFrame(home);
    if ((await exited) !== 0) throw new Error('the host failed');
    return message;
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
}
