#!/usr/bin/env node
// WebSocket client peer for the server tests, built on the `ws` client.
//
//   node ws-client-peer.js URL
//
// Prints one line per happening: "OPEN", "TEXT <text>", "BINARY <hex>", "PING <data>",
// "PONG <data>", "CLOSE <code> <reason>", "ERROR <message>", and exits after the close.
// On open it sends "hello from ws". Every message it receives comes back as it came,
// except these texts, which are commands:
//   fragments:N:<text>     sends <text> in N fragments
//   ping:<data>            pings with <data>
//   close:<code>:<reason>  closes with that code and reason
//   terminate              drops the TCP connection without a close frame
'use strict';

const { WebSocket } = require('ws');

const ws = new WebSocket(process.argv[2], { perMessageDeflate: false });
const print = (line) => process.stdout.write(line + '\n');

ws.on('open', () => {
  print('OPEN');
  ws.send('hello from ws');
});
ws.on('message', (data, isBinary) => {
  if (isBinary) {
    print('BINARY ' + Buffer.from(data).toString('hex'));
    ws.send(data, { binary: true });
    return;
  }
  const text = data.toString();
  print('TEXT ' + text);
  let match;
  if ((match = /^fragments:(\d+):(.*)$/s.exec(text))) {
    const body = Buffer.from(match[2]);
    const parts = Number(match[1]);
    const size = Math.ceil(body.length / parts);
    for (let i = 0; i < parts; i++) {
      ws.send(body.subarray(i * size, Math.min(body.length, (i + 1) * size)), { binary: false, fin: i === parts - 1 });
    }
  } else if ((match = /^ping:(.*)$/s.exec(text))) {
    ws.ping(match[1]);
  } else if ((match = /^close:(\d+):(.*)$/s.exec(text))) {
    ws.close(Number(match[1]), match[2]);
  } else if (text === 'terminate') {
    ws.terminate();
  } else {
    ws.send(text);
  }
});
ws.on('ping', (data) => print('PING ' + data.toString()));
ws.on('pong', (data) => print('PONG ' + data.toString()));
ws.on('unexpected-response', (req, res) => print('ERROR unexpected response ' + res.statusCode));
ws.on('error', (error) => print('ERROR ' + error.message));
ws.on('close', (code, reason) => {
  print('CLOSE ' + code + ' ' + reason.toString());
  process.exit(0);
});
