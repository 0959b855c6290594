// Talks to zorv-block-test-host: JSON lines on its standard input and output.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, mkdirSync, writeFileSync, readFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { createInterface } from 'node:readline';

export const DATA_FILE = ['Library', 'Application Support', 'com.rarazivid', 'zorv-block-data.json'];

// The build's package version, handed over by ctest as the test host's path is.
export function appVersion() {
  const version = process.env.ZORV_APP_VERSION;
  if (!version) throw new Error('ZORV_APP_VERSION names no version');
  return version;
}

export class TestHost {
  constructor({ executable = process.env.ZORV_TEST_HOST } = {}) {
    if (!executable) throw new Error('ZORV_TEST_HOST names no test host');
    this.dir = mkdtempSync(join(tmpdir(), 'zorv-e2e-'));
    this.home = join(this.dir, 'home');
    this.root = join(this.dir, 'root');
    mkdirSync(this.home, { recursive: true });
    mkdirSync(this.root, { recursive: true });
    // The 1.x clean-up's private folder lands here, not in the machine's temporary folder.
    this.tmp = join(this.dir, 'tmp');
    mkdirSync(this.tmp, { recursive: true });
    this.executable = executable;
    this.nextId = 1;
    this.pending = new Map();
    this.eventHandlers = [];
    this.commands = [];
    this.inFlight = 0;
    // Calls the page made and has not taken the answer of; the opened page sets it.
    this.pageCallsPending = async () => 0;
    this.stderr = '';
  }

  // Files under the home or the system root, before the host starts.
  writeHomeFile(parts, text) {
    const path = join(this.home, ...parts);
    mkdirSync(dirname(path), { recursive: true });
    writeFileSync(path, text);
  }

  writeRootFile(parts, text) {
    const path = join(this.root, ...parts);
    mkdirSync(dirname(path), { recursive: true });
    writeFileSync(path, text);
  }

  writeDataFile(data) {
    this.writeHomeFile(DATA_FILE, JSON.stringify(data, null, 2));
  }

  readRootFile(parts) {
    return readFileSync(join(this.root, ...parts), 'utf8');
  }

  dataFilePath() {
    return join(this.home, ...DATA_FILE);
  }

  readDataFile() {
    const path = this.dataFilePath();
    return existsSync(path) ? JSON.parse(readFileSync(path, 'utf8')) : null;
  }

  start() {
    this.child = spawn(this.executable, ['--home', this.home, '--root', this.root], {
      stdio: ['pipe', 'pipe', 'pipe'],
      env: { ...process.env, TMPDIR: this.tmp },
    });
    this.exited = new Promise((resolve) => this.child.once('exit', (code, signal) => resolve({ code, signal })));
    this.child.stderr.on('data', (chunk) => {
      this.stderr += chunk;
    });
    const lines = createInterface({ input: this.child.stdout });
    lines.on('line', (line) => this.onLine(line));
    return this;
  }

  onLine(line) {
    let message;
    try {
      message = JSON.parse(line);
    } catch {
      return;
    }
    if (message.event !== undefined) {
      for (const handler of this.eventHandlers) handler(message.event, message.payload);
      return;
    }
    const waiter = this.pending.get(message.id);
    if (!waiter) return;
    this.pending.delete(message.id);
    waiter(message);
  }

  onEvent(handler) {
    this.eventHandlers.push(handler);
  }

  send(request) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, resolve);
      this.child.stdin.write(`${JSON.stringify({ id, ...request })}\n`, (error) => {
        if (error) {
          this.pending.delete(id);
          reject(error);
        }
      });
    });
  }

  async call(cmd, args = {}) {
    this.commands.push({ cmd, args });
    this.inFlight += 1;
    const reply = await this.send({ cmd, args }).finally(() => {
      this.inFlight -= 1;
    });
    return reply.ok ? { ok: true, value: reply.value } : { ok: false, error: reply.error };
  }

  asset(path) {
    return this.send({ asset: path });
  }

  control(name, fields = {}) {
    return this.send({ control: name, ...fields });
  }

  // The fake outside program at "/usr/bin/open" or "/usr/bin/osascript" under the root.
  async fakeTool(path) {
    const reply = await this.control('fake_tool', { path });
    if (!reply.ok) throw new Error(reply.error);
    return reply.value;
  }

  // The argument lists the fake at that path was started with, oldest first.
  toolCalls(path) {
    const log = join(this.root, `${path}-calls.jsonl`);
    if (!existsSync(log)) return [];
    return readFileSync(log, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line));
  }

  count(cmd) {
    return this.commands.filter((c) => c.cmd === cmd).length;
  }

  // Ends the host; a run it is still waiting on (a scripted slow clean-up) does not hold it up.
  async stop() {
    if (this.child && this.child.exitCode === null && this.child.signalCode === null) {
      this.child.stdin.end();
      const timer = setTimeout(() => this.child.kill('SIGKILL'), 3000);
      await this.exited;
      clearTimeout(timer);
    }
    rmSync(this.dir, { recursive: true, force: true });
  }
}
