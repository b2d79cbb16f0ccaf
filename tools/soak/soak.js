#!/usr/bin/env node
'use strict';
// The chaos soak: the dev backend, the fault proxy in front of it and the soak host
// (a C++ program embedding the library) chatting through the proxy. The backend sends
// numbered bot messages at a steady rate while the proxy injects faults on a seeded
// schedule; the host checks that its session holds every message exactly once and in
// order. Prints, per fault type, the recovery time, the messages lost and doubled and
// the worst latency, then the resident memory of the host over time.
//
//   node tools/soak/soak.js --host PATH [--seconds N] [--messages N] [--seed N]
//                           [--work-dir DIR] [--verbose]
//
// Exits 0 when the host found every message once and in order and every fault was
// recovered from.
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const { FaultProxy } = require('./proxy');

const SERVER = path.join(__dirname, '..', 'dev-backend', 'server.js');
const RECOVERY_LIMIT_MS = 60000;  // a fault not recovered from by then counts as not recovered
const SETTLE_MS = 25000;          // no fault in the last seconds of the flood
const HOST_GRACE_S = 180;         // how long after the flood's planned end the host waits for stragglers
// On a loaded machine the flood itself runs late; the host must not give up before it is sent.
const hostDeadlineSeconds = (seconds) => 2 * seconds + HOST_GRACE_S;

// Each fault: what the proxy does, and what marks the channel as recovered.
const FAULTS = {
  fin: (proxy) => proxy.dropAll('fin'),
  rst: (proxy) => proxy.dropAll('rst'),
  'close-4200': (proxy) => proxy.dropAll(4200),
  'close-4100': (proxy) => proxy.dropAll(4100),
  'close-4201': (proxy) => proxy.dropAll(4201),
  'held-upgrade': (proxy) => { proxy.holdUpgrades(8000); proxy.dropAll('fin'); },
  'refused-upgrade': (proxy) => { proxy.refuseUpgrades(8000); proxy.dropAll('fin'); },
  'auth-5xx': (proxy) => { proxy.failRest(7000); proxy.dropAll('rst'); },
  stall: (proxy) => proxy.stall(12000),
  'rest-5xx': (proxy) => proxy.failRest(8000),
};
// What ends each fault: a new subscription, the stalled socket flowing again, or the burst's end.
const RECOVERED_BY = { stall: 'released', 'rest-5xx': 8000 };

function parseArgs(argv) {
  const options = { seconds: 120, messages: 400, seed: 19, verbose: false };
  for (let i = 0; i < argv.length; i++) {
    const value = () => {
      if (i + 1 >= argv.length) throw new Error(`${argv[i]} needs a value`);
      i += 1;
      return argv[i];
    };
    switch (argv[i]) {
      case '--host': options.host = value(); break;
      case '--seconds': options.seconds = Number(value()); break;
      case '--messages': options.messages = Number(value()); break;
      case '--seed': options.seed = Number(value()); break;
      case '--work-dir': options.workDir = value(); break;
      case '--verbose': options.verbose = true; break;
      default: throw new Error(`unknown argument ${argv[i]}`);
    }
  }
  if (!options.host) throw new Error('--host is required');
  for (const name of ['seconds', 'messages', 'seed']) {
    if (!Number.isInteger(options[name]) || options[name] <= 0) throw new Error(`--${name} must be a positive whole number`);
  }
  return options;
}

// mulberry32: a small seeded generator, so a schedule can be run again.
function random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function shuffled(list, next) {
  const copy = [...list];
  for (let i = copy.length - 1; i > 0; i--) {
    const j = Math.floor(next() * (i + 1));
    [copy[i], copy[j]] = [copy[j], copy[i]];
  }
  return copy;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function startBackend() {
  const child = spawn(process.execPath, [SERVER, '--port', '0', '--quiet', '--time-scale', '0'],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    const lines = readline.createInterface({ input: child.stdout });
    lines.on('line', (line) => {
      const match = /listening on 127\.0\.0\.1:(\d+)/.exec(line);
      if (match) resolve({ child, port: Number(match[1]) });
    });
    child.once('exit', (code) => reject(new Error(`the dev backend ended (${code})`)));
  });
}

async function control(port, method, route, body) {
  const answer = await fetch(`http://127.0.0.1:${port}/__control/${route}`, {
    method, headers: { 'Content-Type': 'application/json' }, body: body ? JSON.stringify(body) : undefined,
  });
  if (!answer.ok) throw new Error(`${method} ${route}: ${answer.status} ${await answer.text()}`);
  return answer.json();
}

function percentile(sorted, p) {
  if (sorted.length === 0) return NaN;
  return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
}

const seconds = (ms) => (Number.isFinite(ms) ? `${(ms / 1000).toFixed(2)} s` : '-');

class Soak {
  constructor(options) {
    this.options = options;
    this.next = random(options.seed);
    this.faults = [];
    this.progress = [];
    this.started = Date.now();
    this.workDir = options.workDir || fs.mkdtempSync(path.join(os.tmpdir(), 'talvik-soak-'));
    this.reportFile = path.join(this.workDir, 'host-report.json');
  }

  log(line) {
    if (this.options.verbose) process.stderr.write(`soak ${((Date.now() - this.started) / 1000).toFixed(1)}s: ${line}\n`);
  }

  async run() {
    const backend = await startBackend();
    this.backend = backend;
    this.proxy = new FaultProxy({ targetPort: backend.port });
    await this.proxy.start();
    this.proxy.on('subscribed', (id) => this.log(`connection ${id} subscribed`));
    try {
      const hostExit = this.startHost();
      await this.waitFor('connected', 60000);
      if (this.proxy.subscriptions === 0 && await this.waitForEvent('subscribed', 30000) === null) {
        throw new Error('the host connected but never subscribed its channel');
      }
      const flood = this.flood();
      const faults = this.injectFaults();
      await Promise.all([flood, faults]);
      this.log('flood sent; waiting for the host');
      // The host gives up on its own deadline; one that does not end after that hangs.
      const hangLimit = sleep((hostDeadlineSeconds(this.options.seconds) + 60) * 1000).then(() => 'hung');
      const code = await Promise.race([hostExit, hangLimit]);
      if (code === 'hung') {
        process.stdout.write('soak: the host did not end\n');
        return 1;
      }
      return this.summarize(code);
    } finally {
      if (this.host && this.host.exitCode === null) this.host.kill('SIGKILL');
      backend.child.kill('SIGTERM');
      await this.proxy.close();
    }
  }

  startHost() {
    const { options } = this;
    const args = ['--backend', `http://127.0.0.1:${this.proxy.port}`, '--messages', String(options.messages),
      '--deadline', String(hostDeadlineSeconds(options.seconds)), '--report', this.reportFile];
    if (options.verbose) args.push('--verbose');
    this.host = spawn(options.host, args, { stdio: ['ignore', 'pipe', options.verbose ? 'inherit' : 'ignore'] });
    this.hostLines = [];
    readline.createInterface({ input: this.host.stdout }).on('line', (line) => {
      if (line.startsWith('progress ')) {
        this.progress.push(JSON.parse(line.slice('progress '.length)));
      } else {
        this.hostLines.push(line);
        this.log(`host: ${line}`);
      }
    });
    return new Promise((resolve) => this.host.once('exit', (code, signal) => resolve(signal ? 128 : code)));
  }

  async waitFor(word, ms) {
    const deadline = Date.now() + ms;
    while (!this.hostLines.some((line) => line.includes(word))) {
      if (Date.now() > deadline || this.host.exitCode !== null) throw new Error(`the host never said "${word}"`);
      await sleep(50);
    }
  }

  // When the proxy next tells `event`; null when `ms` passed or the host ended first.
  waitForEvent(event, ms) {
    return new Promise((resolve) => {
      const finish = (at) => {
        clearTimeout(timer);
        this.proxy.off(event, done);
        this.host.off('exit', ended);
        resolve(at);
      };
      const done = () => finish(Date.now());
      const ended = () => finish(null);
      const timer = setTimeout(() => finish(null), ms);
      this.proxy.on(event, done);
      this.host.on('exit', ended);
    });
  }

  // Numbered bot messages at a steady rate, a second's worth per request.
  async flood() {
    const { messages, seconds } = this.options;
    const intervalMs = (seconds * 1000) / messages;
    const perRequest = Math.max(1, Math.round(1000 / intervalMs));
    this.floodStarted = Date.now();
    for (let first = 1; first <= messages; first += perRequest) {
      // Paced by the clock, not by how long each request took.
      const due = this.floodStarted + (first - 1) * intervalMs;
      if (due > Date.now()) await sleep(due - Date.now());
      const count = Math.min(perRequest, messages - first + 1);
      await control(this.backend.port, 'POST', 'chats/current/flood',
        { count, first, intervalMs, history: true, stamp: true });
    }
    this.floodEnded = Date.now();
  }

  async injectFaults() {
    const endAt = Date.now() + this.options.seconds * 1000 - SETTLE_MS;
    let cycle = [];
    await sleep(3000);
    while (Date.now() < endAt && this.host.exitCode === null) {
      if (cycle.length === 0) cycle = shuffled(Object.keys(FAULTS), this.next);
      const type = cycle.shift();
      const fault = { type, at: Date.now(), recovery: null };
      this.faults.push(fault);
      const recovered = RECOVERED_BY[type];
      const waiting = typeof recovered === 'number' ? sleep(recovered).then(() => Date.now())
        : this.waitForEvent(recovered || 'subscribed', RECOVERY_LIMIT_MS);
      FAULTS[type](this.proxy);
      this.log(`fault ${type}`);
      const at = await waiting;
      if (at !== null) fault.recovery = at - fault.at;
      // A host that left meanwhile cannot recover: that is its own failure, not this fault's.
      else if (this.host.exitCode !== null) fault.interrupted = true;
      this.log(`fault ${type}: recovered after ${seconds(fault.recovery)}`);
      // A quiet spell, so each recovery is measured on its own.
      await sleep(3000 + this.next() * 4000);
    }
  }

  summarize(hostCode) {
    let report;
    try {
      report = JSON.parse(fs.readFileSync(this.reportFile, 'utf8'));
    } catch (error) {
      process.stdout.write(`soak: no report from the host (exit ${hostCode}): ${error.message}\n`);
      return 1;
    }
    const minutes = ((this.floodEnded - this.floodStarted) / 60000).toFixed(1);
    const latencies = new Map(report.arrivals.map(([n, stamp, arrival]) => [n, { stamp, latency: (arrival - stamp) / 1000 }]));
    const sendTime = (n) => {
      // A lost message has no stamp: it was written between its neighbours.
      for (let d = 0; d < 1000; d++) {
        const known = latencies.get(n - d) || latencies.get(n + d);
        if (known) return known.stamp / 1000;
      }
      return NaN;
    };
    const lines = [];
    lines.push(`soak: ${minutes} min of flood, seed ${this.options.seed}, ${report.expected} messages, ${this.faults.length} faults`);
    lines.push('fault type        count  recovery median      max  worst latency  lost  doubled');
    const byType = new Map();
    for (const fault of this.faults.filter((f) => !f.interrupted)) {
      if (!byType.has(fault.type)) byType.set(fault.type, []);
      byType.get(fault.type).push(fault);
    }
    let unrecovered = 0;
    for (const [type, faults] of [...byType.entries()].sort()) {
      const recoveries = faults.map((f) => f.recovery).filter((r) => r !== null).sort((a, b) => a - b);
      unrecovered += faults.length - recoveries.length;
      // Messages written while the fault lasted (or, not recovered, the next minute).
      const inWindow = (time) => faults.some((f) => time >= f.at && time <= f.at + (f.recovery ?? RECOVERY_LIMIT_MS));
      let worst = 0;
      for (const { stamp, latency } of latencies.values()) if (inWindow(stamp / 1000)) worst = Math.max(worst, latency);
      const lost = report.lost.filter((n) => inWindow(sendTime(n))).length;
      const doubled = report.doubled.filter((n) => inWindow(sendTime(n))).length;
      lines.push(`${type.padEnd(17)} ${String(faults.length).padStart(5)}  ${seconds(percentile(recoveries, 0.5)).padStart(15)}`
        + ` ${seconds(recoveries[recoveries.length - 1]).padStart(8)}  ${seconds(worst).padStart(13)}`
        + `  ${String(lost).padStart(4)}  ${String(doubled).padStart(7)}`
        + (recoveries.length < faults.length ? `  (${faults.length - recoveries.length} not recovered)` : ''));
    }
    const all = [...latencies.values()].map((m) => m.latency).sort((a, b) => a - b);
    lines.push(`messages: ${report.held} of ${report.expected} held; lost ${report.lost.length}, doubled ${report.doubled.length},`
      + ` reordered ${report.reordered}`);
    lines.push(`latency: median ${seconds(percentile(all, 0.5))}, p99 ${seconds(percentile(all, 0.99))}, max ${seconds(all[all.length - 1])}`);
    lines.push('host memory over time (held messages, resident set):');
    const step = Math.max(1, Math.ceil(this.progress.length / 12));
    const rows = this.progress.filter((_, i) => i % step === 0 || i === this.progress.length - 1);
    for (const row of rows) {
      lines.push(`  ${row.t.toFixed(0).padStart(6)} s  ${String(row.held).padStart(7)} held  ${(row.rssKb / 1024).toFixed(1).padStart(8)} MiB`);
    }
    lines.push(`host exit ${hostCode}; report in ${this.reportFile}`);
    process.stdout.write(`${lines.join('\n')}\n`);
    return hostCode === 0 && unrecovered === 0 ? 0 : 1;
  }
}

async function main() {
  let options;
  try {
    options = parseArgs(process.argv.slice(2));
  } catch (error) {
    process.stderr.write(`soak: ${error.message}\n`);
    process.exit(2);
  }
  const soak = new Soak(options);
  const code = await soak.run();
  process.exit(code);
}

main().catch((error) => {
  process.stderr.write(`soak: ${error.stack || error.message}\n`);
  process.exit(1);
});
