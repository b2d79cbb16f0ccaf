'use strict';
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const https = require('node:https');
const os = require('node:os');
const path = require('node:path');
const WebSocket = require('ws');

const SERVER = path.join(__dirname, '..', 'server.js');

// Starts the command line server and resolves with its port once it printed the ready line.
function launch(args) {
  const child = spawn(process.execPath, [SERVER, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal, stderr })));
  const ready = new Promise((resolve, reject) => {
    let stdout = '';
    child.stdout.on('data', (chunk) => {
      stdout += chunk;
      const match = /^dev-backend listening on 127\.0\.0\.1:(\d+)\n/.exec(stdout);
      if (match) resolve(Number(match[1]));
    });
    exited.then(({ code }) => reject(new Error(`exited with ${code} before listening: ${stderr}`)));
  });
  ready.catch(() => {}); // callers that expect a failed start only wait for `exited`
  return { child, ready, exited };
}

function makeCertificate(dir) {
  const key = path.join(dir, 'key.pem');
  const cert = path.join(dir, 'cert.pem');
  const result = spawnSync('openssl', [
    'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', '/CN=127.0.0.1',
    '-addext', 'subjectAltName=IP:127.0.0.1', '-keyout', key, '-out', cert,
  ], { stdio: 'ignore' });
  return result.status === 0 ? { key, cert } : null;
}

describe('command line', () => {
  it('prints its port, serves on 127.0.0.1 and stops cleanly on SIGTERM', async () => {
    const server = launch(['--port', '0', '--quiet']);
    const port = await server.ready;
    const health = await (await fetch(`http://127.0.0.1:${port}/__control/health`)).json();
    assert.equal(health.ok, true);
    server.child.kill('SIGTERM');
    assert.equal((await server.exited).code, 0);
  });

  it('refuses bad arguments with a usage message', async () => {
    for (const args of [['--port', 'x'], ['--tls'], ['--frobnicate'], ['--scenario', '/nonexistent/scenario.json']]) {
      const { exited } = launch(args);
      const { code, stderr } = await exited;
      assert.notEqual(code, 0, args.join(' '));
      assert.match(stderr, /dev-backend: /);
    }
  });

  it('serves REST and the realtime endpoint over TLS', async (t) => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'dev-backend-tls-'));
    t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
    const files = makeCertificate(dir);
    if (!files) {
      t.skip('openssl is not available');
      return;
    }
    const server = launch(['--port', '0', '--quiet', '--tls', '--cert', files.cert, '--key', files.key, '--app-key', 'tls-key']);
    t.after(() => server.child.kill('SIGTERM'));
    const port = await server.ready;
    const ca = fs.readFileSync(files.cert);
    const health = await new Promise((resolve, reject) => {
      https.get({ host: '127.0.0.1', port, path: '/__control/health', ca }, (res) => {
        let text = '';
        res.on('data', (chunk) => { text += chunk; });
        res.on('end', () => resolve(JSON.parse(text)));
      }).on('error', reject);
    });
    assert.equal(health.url, `https://127.0.0.1:${port}`);
    const frame = await new Promise((resolve, reject) => {
      const ws = new WebSocket(`wss://127.0.0.1:${port}/app/tls-key?protocol=7`, { ca });
      ws.once('message', (data) => {
        ws.terminate();
        resolve(JSON.parse(data.toString()));
      });
      ws.once('error', reject);
    });
    assert.equal(frame.event, 'pusher:connection_established');
  });
});
