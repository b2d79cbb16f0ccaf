#!/usr/bin/env node
// WebSocket peer for the test suites, built on the `ws` server. Listens on
// 127.0.0.1 on a free port, prints "PORT <n>" and serves until killed.
//
//   node ws-peer.js [--tls CERT KEY]
//
// The request path picks the behaviour:
//   /echo                 sends every message back as it came
//   /fragmented?parts=N   sends every text message back in N fragments
//   /ping                 pings with "hello" on connect, answers a pong with "pong:<data>"
//   /pings?count=N        pings N times at once on connect, with payloads "0" to "N-1", and
//                         once N pongs have come sends "pongs:" and their payloads, comma-separated
//   /close?code=C&reason=R  closes with that code and reason on connect
//   /abrupt               drops the TCP connection without a close frame on the first message
//   /greet                sends "welcome" at once after the upgrade
//   /big?size=N           sends N bytes of binary on connect
//   /fragments?count=N&size=S  sends one binary message of N fragments of S bytes on connect
//   /flood?count=N&size=S  sends N binary messages of S bytes on connect, each beginning
//                         with its number (32 bits, big-endian)
//   /deaf?pings=N&size=S  answers 101, sends N pings of S bytes and a text "end", and never
//                         reads what the client sends
//   /deaf-then-read?pings=N&size=S  as /deaf with each ping's number as its payload (padded
//                         with zeros), and reads once a client connects to /resume; when the
//                         pong for the last ping comes it sends "pongs C, the last R in a row"
//                         (C pongs in all; R is -1 if they came out of order)
//   /resume               answers 101 and has every /deaf-then-read peer start reading
//   /headers              sends the request headers as JSON, sets a cookie in the 101 response
//   /delayed?ms=N         answers the upgrade after N ms, then echoes
//   /forbidden            refuses the upgrade with 403
//   /wrong-accept         answers 101 with a wrong Sec-WebSocket-Accept
//   /no-accept            answers 101 without Sec-WebSocket-Accept
//   /split-head           answers 101 with the blank line split over two writes, a text
//                         frame "first" in the second write
//   /bad-frame            answers 101, then sends a frame with a reserved opcode
//   /deflate?serverBits=B&clientBits=B&serverReset=1&clientReset=1
//                         permessage-deflate with those parameters (each optional) and no
//                         size threshold; echoes every message compressed. A text
//                         "fragments:N:<text>" comes back as N compressed fragments, and with
//                         "emptyFinal=1" in the query the last of them is followed by an empty
//                         final fragment
//   /deflate-split?parts=N  negotiates permessage-deflate by hand and sends "split <text>"
//                         as one compressed message cut into N fragments and an empty final
//                         fragment, then a second message "after"
'use strict';

const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const https = require('https');
const zlib = require('zlib');
const { WebSocketServer } = require('ws');

const GUID = '258EAFA5-E914-47DA-95CA-C5AB0DC85B11';

function acceptFor(key) {
  return crypto.createHash('sha1').update(key + GUID).digest('base64');
}

function rawUpgrade(socket, lines) {
  socket.write(['HTTP/1.1 101 Switching Protocols', 'Upgrade: websocket', 'Connection: Upgrade', ...lines]
    .join('\r\n') + '\r\n\r\n');
}

// A server frame (unmasked) with a short payload.
function frame(opcode, payload) {
  const body = Buffer.from(payload);
  return Buffer.concat([Buffer.from([0x80 | opcode, body.length]), body]);
}

// A server frame of any length; `first` is the byte with FIN, RSV and opcode.
function rawFrame(first, payload) {
  const body = Buffer.from(payload);
  let head;
  if (body.length < 126) {
    head = Buffer.from([first, body.length]);
  } else {
    head = Buffer.from([first, 126, body.length >> 8, body.length & 0xff]);
  }
  return Buffer.concat([head, body]);
}

// Raw DEFLATE of a whole message without the 00 00 FF FF that the flush ends with.
function deflateMessage(text) {
  const deflated = zlib.deflateRawSync(Buffer.from(text), { finishFlush: zlib.constants.Z_SYNC_FLUSH });
  return deflated.subarray(0, deflated.length - 4);
}

function sendSplitMessage(socket, text, parts) {
  const deflated = deflateMessage(text);
  const size = Math.ceil(deflated.length / parts);
  for (let i = 0; i < parts; i++) {
    const first = i === 0 ? 0x41 : 0x00;  // text with RSV1, then continuation frames
    socket.write(rawFrame(first, deflated.subarray(i * size, Math.min(deflated.length, (i + 1) * size))));
  }
  socket.write(rawFrame(0x80, Buffer.alloc(0)));
}

const deflateServers = new Map();
function deflateServer(url) {
  const q = url.searchParams;
  const key = ['serverBits', 'clientBits', 'serverReset', 'clientReset'].map((k) => q.get(k)).join(',');
  if (!deflateServers.has(key)) {
    const options = { threshold: 0 };
    if (q.get('serverBits')) options.serverMaxWindowBits = Number(q.get('serverBits'));
    if (q.get('clientBits')) options.clientMaxWindowBits = Number(q.get('clientBits'));
    if (q.get('serverReset')) options.serverNoContextTakeover = true;
    if (q.get('clientReset')) options.clientNoContextTakeover = true;
    deflateServers.set(key, new WebSocketServer({ noServer: true, perMessageDeflate: options }));
  }
  return deflateServers.get(key);
}

function echoCompressed(ws, url) {
  ws.on('error', () => {});
  ws.on('message', (data, isBinary) => {
    const text = isBinary ? '' : data.toString();
    const match = /^fragments:(\d+):/.exec(text);
    if (!match) {
      ws.send(data, { binary: isBinary, compress: true });
      return;
    }
    const body = Buffer.from(text.substring(match[0].length));
    const parts = Number(match[1]);
    const emptyFinal = url.searchParams.get('emptyFinal') === '1';
    const size = Math.ceil(body.length / parts);
    for (let i = 0; i < parts; i++) {
      const fin = i === parts - 1 && !emptyFinal;
      ws.send(body.subarray(i * size, Math.min(body.length, (i + 1) * size)), { binary: false, fin, compress: true });
    }
    if (emptyFinal) ws.send(Buffer.alloc(0), { binary: false, fin: true, compress: true });
  });
}

// Calls onFrame(opcode, payload) for each (masked) client frame the socket reads.
function readClientFrames(socket, onFrame) {
  let pending = Buffer.alloc(0);
  socket.on('data', (chunk) => {
    pending = Buffer.concat([pending, chunk]);
    let at = 0;
    while (pending.length - at >= 2) {
      let length = pending[at + 1] & 0x7f;
      let head = 2;
      if (length === 126) {
        if (pending.length - at < 4) break;
        length = pending.readUInt16BE(at + 2);
        head = 4;
      } else if (length === 127) {
        if (pending.length - at < 10) break;
        length = Number(pending.readBigUInt64BE(at + 2));
        head = 10;
      }
      const maskSize = pending[at + 1] & 0x80 ? 4 : 0;
      const total = head + maskSize + length;
      if (pending.length - at < total) break;
      const payload = Buffer.from(pending.subarray(at + total - length, at + total));
      for (let i = 0; maskSize && i < payload.length; i++) payload[i] ^= pending[at + head + (i & 3)];
      onFrame(pending[at] & 0x0f, payload);
      at += total;
    }
    pending = pending.subarray(at);
  });
}

const deafUntilResumed = [];

function keepDraining(socket) {
  socket.on('data', () => {});
  socket.on('error', () => {});
}

const args = process.argv.slice(2);
let server;
if (args[0] === '--tls') {
  server = https.createServer({ cert: fs.readFileSync(args[1]), key: fs.readFileSync(args[2]) });
} else {
  server = http.createServer();
}
server.on('request', (req, res) => { res.writeHead(404); res.end(); });

const wss = new WebSocketServer({ noServer: true });
wss.on('headers', (headers, req) => {
  if (req.url.startsWith('/headers')) headers.push('Set-Cookie: session=abc123; Path=/');
});

function behave(ws, req, url) {
  const path = url.pathname;
  ws.on('error', () => {});
  if (path === '/echo' || path === '/delayed') {
    ws.on('message', (data, isBinary) => ws.send(data, { binary: isBinary }));
  } else if (path === '/fragmented') {
    const parts = Number(url.searchParams.get('parts') || 3);
    ws.on('message', (data) => {
      const text = Buffer.from(data);
      const size = Math.ceil(text.length / parts);
      for (let i = 0; i < parts; i++) {
        ws.send(text.subarray(i * size, Math.min(text.length, (i + 1) * size)), { binary: false, fin: i === parts - 1 });
      }
    });
  } else if (path === '/ping') {
    ws.on('pong', (data) => ws.send('pong:' + data.toString()));
    ws.ping('hello');
  } else if (path === '/pings') {
    const count = Number(url.searchParams.get('count') || 1);
    const pongs = [];
    ws.on('pong', (data) => {
      pongs.push(data.toString());
      if (pongs.length === count) ws.send('pongs:' + pongs.join(','));
    });
    for (let i = 0; i < count; i++) ws.ping(String(i));
  } else if (path === '/close') {
    ws.close(Number(url.searchParams.get('code') || 1000), url.searchParams.get('reason') || '');
  } else if (path === '/abrupt') {
    ws.on('message', () => ws.terminate());
  } else if (path === '/greet') {
    ws.send('welcome');
    ws.on('message', (data, isBinary) => ws.send(data, { binary: isBinary }));
  } else if (path === '/big') {
    ws.send(Buffer.alloc(Number(url.searchParams.get('size') || 1024), 0x61));
  } else if (path === '/headers') {
    ws.send(JSON.stringify(req.headers));
  } else if (path === '/flood') {
    const count = Number(url.searchParams.get('count') || 1);
    const size = Math.max(4, Number(url.searchParams.get('size') || 1024));
    for (let i = 0; i < count; i++) {
      const message = Buffer.alloc(size, 0x66);
      message.writeUInt32BE(i, 0);
      ws.send(message, { binary: true });
    }
  } else if (path === '/fragments') {
    const count = Number(url.searchParams.get('count') || 2);
    const fragment = Buffer.alloc(Number(url.searchParams.get('size') || 1024), 0x61);
    for (let i = 0; i < count; i++) ws.send(fragment, { binary: true, fin: i === count - 1 });
  }
}

server.on('upgrade', (req, socket, head) => {
  const url = new URL(req.url, 'http://127.0.0.1');
  const key = req.headers['sec-websocket-key'] || '';
  socket.on('error', () => {});
  switch (url.pathname) {
    case '/forbidden':
      socket.end('HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nX-Reason: refused\r\n\r\n');
      return;
    case '/wrong-accept':
      rawUpgrade(socket, ['Sec-WebSocket-Accept: ' + acceptFor(key + 'x')]);
      keepDraining(socket);
      return;
    case '/no-accept':
      rawUpgrade(socket, []);
      keepDraining(socket);
      return;
    case '/split-head': {
      const headText = ['HTTP/1.1 101 Switching Protocols', 'Upgrade: websocket', 'Connection: Upgrade',
        'Sec-WebSocket-Accept: ' + acceptFor(key)].join('\r\n') + '\r\n\r';
      socket.setNoDelay(true);
      socket.write(headText);
      setTimeout(() => socket.write(Buffer.concat([Buffer.from('\n'), frame(1, 'first')])), 50);
      keepDraining(socket);
      return;
    }
    case '/bad-frame':
      rawUpgrade(socket, ['Sec-WebSocket-Accept: ' + acceptFor(key)]);
      socket.write(frame(3, 'x'));
      keepDraining(socket);
      return;
    case '/deaf': {
      rawUpgrade(socket, ['Sec-WebSocket-Accept: ' + acceptFor(key)]);
      // Nothing the client sends is read: its writes back up into its own queue.
      socket.pause();
      const ping = frame(9, Buffer.alloc(Number(url.searchParams.get('size') || 0), 0x70));
      const count = Number(url.searchParams.get('pings') || 0);
      socket.write(Buffer.concat(Array(count).fill(ping)));
      socket.write(frame(1, 'end'));
      return;
    }
    case '/deaf-then-read': {
      rawUpgrade(socket, ['Sec-WebSocket-Accept: ' + acceptFor(key)]);
      socket.pause();
      socket.on('error', () => {});
      const size = Number(url.searchParams.get('size') || 8);
      const count = Number(url.searchParams.get('pings') || 0);
      const pings = [];
      for (let i = 0; i < count; i++) pings.push(frame(9, String(i).padStart(size, '0')));
      socket.write(Buffer.concat(pings));
      socket.write(frame(1, 'end'));
      let pongs = 0;
      let run = 0;
      let previous = -1;
      readClientFrames(socket, (opcode, payload) => {
        if (opcode !== 0xa) return;
        const number = Number(payload.toString());
        pongs++;
        run = number === previous + 1 ? run + 1 : 1;
        if (number <= previous) run = -Infinity;
        previous = number;
        if (number === count - 1) socket.write(frame(1, 'pongs ' + pongs + ', the last ' + Math.max(run, -1) + ' in a row'));
      });
      deafUntilResumed.push(socket);
      return;
    }
    case '/resume':
      rawUpgrade(socket, ['Sec-WebSocket-Accept: ' + acceptFor(key)]);
      keepDraining(socket);
      deafUntilResumed.splice(0).forEach((deaf) => deaf.resume());
      return;
    case '/deflate':
      deflateServer(url).handleUpgrade(req, socket, head, (ws) => echoCompressed(ws, url));
      return;
    case '/deflate-split': {
      rawUpgrade(socket, ['Sec-WebSocket-Accept: ' + acceptFor(key), 'Sec-WebSocket-Extensions: permessage-deflate']);
      const parts = Number(url.searchParams.get('parts') || 3);
      sendSplitMessage(socket, 'split ' + 'compressed text '.repeat(40), parts);
      socket.write(rawFrame(0xc1, deflateMessage('after')));
      keepDraining(socket);
      return;
    }
    case '/delayed':
      setTimeout(() => {
        if (socket.destroyed) return;
        wss.handleUpgrade(req, socket, head, (ws) => behave(ws, req, url));
      }, Number(url.searchParams.get('ms') || 500));
      return;
    default:
      wss.handleUpgrade(req, socket, head, (ws) => behave(ws, req, url));
  }
});

server.listen(0, '127.0.0.1', () => {
  process.stdout.write('PORT ' + server.address().port + '\n');
});
