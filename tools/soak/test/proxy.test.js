'use strict';
// The fault proxy in front of an in-process dev backend, with a bare WebSocket client.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { FaultProxy, ServerStream, closeFrame } = require('../proxy');

const devBackend = path.join(__dirname, '..', '..', 'dev-backend');
const WebSocket = require(path.join(devBackend, 'node_modules', 'ws'));
const { startBackend } = require(path.join(devBackend, 'test', 'harness'));

function frame(length) {
  const payload = Buffer.alloc(length, 0x61);
  if (length < 126) return Buffer.concat([Buffer.from([0x81, length]), payload]);
  if (length < 65536) {
    const head = Buffer.from([0x81, 126, 0, 0]);
    head.writeUInt16BE(length, 2);
    return Buffer.concat([head, payload]);
  }
  const head = Buffer.alloc(10);
  head[0] = 0x81;
  head[1] = 127;
  head.writeBigUInt64BE(BigInt(length), 2);
  return Buffer.concat([head, payload]);
}

// Opens a socket through the proxy; resolves with it and its first frame (connection_established).
function open(proxy) {
  const socket = new WebSocket(`ws://127.0.0.1:${proxy.port}/app/talvik-dev-key?protocol=7`);
  const frames = [];
  socket.on('message', (data) => frames.push(data.toString()));
  const ended = new Promise((resolve) => {
    socket.on('close', (code) => resolve(code));
    socket.on('error', () => {});
  });
  const opened = new Promise((resolve, reject) => {
    socket.once('message', () => resolve());
    socket.once('unexpected-response', (request, response) => reject(new Error(`status ${response.statusCode}`)));
    socket.once('error', reject);
  });
  return { socket, frames, ended, opened };
}

describe('fault proxy', () => {
  let backend;
  let proxy;
  before(async () => {
    backend = await startBackend();
    proxy = new FaultProxy({ targetPort: backend.port });
    await proxy.start();
  });
  after(async () => {
    await proxy.close();
    await backend.close();
  });

  it('cuts the server stream into the head and whole frames, however it arrives', () => {
    const head = Buffer.from('HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n');
    const frames = [frame(5), frame(300), frame(70000), closeFrame(4200, 'bye')];
    const whole = Buffer.concat([head, ...frames]);
    for (const chunk of [1, 7, 1000, whole.length]) {
      const stream = new ServerStream();
      const pieces = [];
      for (let at = 0; at < whole.length; at += chunk) pieces.push(...stream.push(whole.subarray(at, at + chunk)));
      assert.deepEqual(pieces.map((p) => p.bytes.length), [head.length, ...frames.map((f) => f.length)], `chunks of ${chunk}`);
    }
  });

  it('forwards REST requests, and answers 503 during a burst', async () => {
    const url = `http://127.0.0.1:${proxy.port}/__control/health`;
    assert.equal((await fetch(url)).status, 200);
    proxy.failRest(300);
    assert.equal((await fetch(url)).status, 503);
    await new Promise((resolve) => setTimeout(resolve, 350));
    assert.equal((await fetch(url)).status, 200);
  });

  it('ends a realtime connection by a close frame, a FIN or a RST', async () => {
    for (const [how, code] of [[4200, 4200], [4100, 4100], ['fin', 1006], ['rst', 1006]]) {
      const connection = open(proxy);
      await connection.opened;
      assert.equal(proxy.dropAll(how), 1);
      assert.equal(await connection.ended, code, String(how));
    }
  });

  it('refuses upgrades, holds them, and stalls an open socket', async () => {
    proxy.refuseUpgrades(200);
    await assert.rejects(open(proxy).opened, /status 503/);
    await new Promise((resolve) => setTimeout(resolve, 250));

    proxy.holdUpgrades(300);
    const started = Date.now();
    const held = open(proxy);
    await held.opened;
    assert.ok(Date.now() - started >= 280, `opened after ${Date.now() - started} ms`);

    const before = held.frames.length;
    assert.equal(proxy.stall(300), 1);
    held.socket.send(JSON.stringify({ event: 'pusher:ping', data: {} }));
    await new Promise((resolve) => setTimeout(resolve, 150));
    assert.equal(held.frames.length, before);
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.ok(held.frames.slice(before).some((text) => text.includes('pusher:pong')));
    held.socket.close();
  });
});
