#!/usr/bin/env node
// Plain HTTP(S) peer for the URL loading tests, built on Node's own http and
// https modules only. Listens on 127.0.0.1 on a free port, prints "PORT <n>"
// and serves until killed.
//
//   node http-peer.js [--tls CERT KEY]
//
// The request path picks the answer:
//   /echo                  200 with JSON: method, url, headers (raw name/value pairs
//                          as received), body (UTF-8), bodyLength, connection (its number)
//   /status?code=C         answers C with the body "status C"
//   /redirect?code=C&to=P  answers C with Location P (a path on this server)
//   /redirect-loop         redirects to itself forever
//   /gzip?repeat=N         "hello gzip " N times, gzip-encoded when the client accepts gzip
//   /bad-gzip              claims gzip, sends bytes that are not
//   /not-http              answers a line that is not HTTP and closes
//   /gzip-zeros?n=N        N zero bytes, gzip-encoded whatever the client accepts
//   /bytes?n=N             N bytes, byte i being i % 251
//   /zeros?n=N             N zero bytes in chunks, no length said beforehand
//   /hex?data=H            the bytes written in hexadecimal as H
//   /stall                 reads the request and never answers
//   /stall-body            sends the head and half of a 10-byte body, then stalls
//   /trickle?chunks=N&ms=M N chunks of "x", one every M ms
//   /hang-up               closes the connection without answering
//   /close?how=H           answers with its connection's number, then ends the
//                          connection: H "header" says so in the answer, "end" closes
//                          it once the answer is out, "reset" resets it 20 ms later
//   /counts                JSON: connections and requests seen so far
'use strict';

const fs = require('fs');
const http = require('http');
const https = require('https');
const zlib = require('zlib');

let connections = 0;
let requests = 0;

function send(response, status, body, headers = {}) {
  const bytes = Buffer.isBuffer(body) ? body : Buffer.from(body);
  response.writeHead(status, { 'Content-Length': bytes.length, ...headers });
  response.end(bytes);
}

function sendJSON(response, value) {
  send(response, 200, JSON.stringify(value), { 'Content-Type': 'application/json' });
}

function rawHeaderPairs(rawHeaders) {
  const pairs = [];
  for (let i = 0; i < rawHeaders.length; i += 2) pairs.push([rawHeaders[i], rawHeaders[i + 1]]);
  return pairs;
}

const routes = {
  '/echo': (request, response, query, body) => sendJSON(response, {
    method: request.method,
    url: request.url,
    headers: rawHeaderPairs(request.rawHeaders),
    body: body.toString('utf8'),
    bodyLength: body.length,
    connection: request.socket.connectionNumber,
  }),
  '/status': (request, response, query) => {
    const code = Number(query.get('code') || 200);
    send(response, code, `status ${code}`);
  },
  '/redirect': (request, response, query) =>
    send(response, Number(query.get('code') || 302), '', { Location: query.get('to') || '/echo' }),
  '/redirect-loop': (request, response) => send(response, 302, '', { Location: '/redirect-loop' }),
  '/gzip': (request, response, query) => {
    const text = 'hello gzip '.repeat(Number(query.get('repeat') || 1));
    if (/\bgzip\b/.test(request.headers['accept-encoding'] || '')) {
      send(response, 200, zlib.gzipSync(text), { 'Content-Encoding': 'gzip' });
    } else {
      send(response, 200, text);
    }
  },
  '/gzip-zeros': (request, response, query) =>
    send(response, 200, zlib.gzipSync(Buffer.alloc(Number(query.get('n') || 0))), { 'Content-Encoding': 'gzip' }),
  '/bad-gzip': (request, response) => send(response, 200, 'not gzip at all', { 'Content-Encoding': 'gzip' }),
  '/bytes': (request, response, query) => {
    const n = Number(query.get('n') || 0);
    const bytes = Buffer.alloc(n);
    for (let i = 0; i < n; i++) bytes[i] = i % 251;
    send(response, 200, bytes, { 'Content-Type': 'application/octet-stream' });
  },
  '/zeros': (request, response, query) => {
    let left = Number(query.get('n') || 0);
    const chunk = Buffer.alloc(1024 * 1024);
    response.writeHead(200, { 'Content-Type': 'application/octet-stream' });
    const pour = () => {
      while (left > 0) {
        const part = chunk.subarray(0, Math.min(left, chunk.length));
        left -= part.length;
        if (!response.write(part)) return response.once('drain', pour);
      }
      response.end();
    };
    response.on('close', () => { left = 0; });
    pour();
  },
  '/hex': (request, response, query) =>
    send(response, 200, Buffer.from(query.get('data') || '', 'hex'), { 'Content-Type': 'image/gif' }),
  '/stall': () => {},
  '/stall-body': (request, response) => {
    response.writeHead(200, { 'Content-Length': 10 });
    response.write('12345');
  },
  '/trickle': (request, response, query) => {
    const chunks = Number(query.get('chunks') || 5);
    const ms = Number(query.get('ms') || 100);
    response.writeHead(200, { 'Content-Length': chunks });
    let sent = 0;
    const timer = setInterval(() => {
      response.write('x');
      if (++sent === chunks) {
        clearInterval(timer);
        response.end();
      }
    }, ms);
    response.on('close', () => clearInterval(timer));
  },
  '/hang-up': (request) => request.socket.destroy(),
  '/not-http': (request) => request.socket.end('hello\r\n'),
  '/close': (request, response, query) => {
    const how = query.get('how');
    const number = String(request.socket.connectionNumber);
    if (how === 'header') return send(response, 200, number, { Connection: 'close' });
    response.on('finish', () => {
      if (how === 'reset') setTimeout(() => request.socket.resetAndDestroy(), 20);
      else request.socket.end();
    });
    send(response, 200, number);
  },
  '/counts': (request, response) => sendJSON(response, { connections, requests }),
};

function handle(request, response) {
  requests += 1;
  const url = new URL(request.url, 'http://peer');
  const chunks = [];
  request.on('data', (chunk) => chunks.push(chunk));
  request.on('end', () => {
    const route = routes[url.pathname];
    if (!route) return send(response, 404, 'no such path');
    route(request, response, url.searchParams, Buffer.concat(chunks));
  });
}

const args = process.argv.slice(2);
const tlsAt = args.indexOf('--tls');
const server = tlsAt >= 0
  ? https.createServer({ cert: fs.readFileSync(args[tlsAt + 1]), key: fs.readFileSync(args[tlsAt + 2]) }, handle)
  : http.createServer(handle);
server.keepAliveTimeout = 30000;
server.on(tlsAt >= 0 ? 'secureConnection' : 'connection', (socket) => {
  connections += 1;
  socket.connectionNumber = connections;
});
server.listen(0, '127.0.0.1', () => console.log(`PORT ${server.address().port}`));
