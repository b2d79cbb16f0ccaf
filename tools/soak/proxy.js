'use strict';
// A fault-injecting proxy between a chat client and the dev backend, on 127.0.0.1 only.
// REST requests are forwarded (or answered 503 during a burst); WebSocket upgrades are
// forwarded byte for byte, with the server's frames cut at their boundaries so a fault
// can land between two frames. Faults:
//   fin, rst          end the realtime connections without a close frame (FIN or RST)
//   close-CODE        send a close frame with CODE (4200, 4100, 4201) and end
//   holdUpgrades(ms)  hold new upgrades that long before forwarding them
//   refuseUpgrades(ms) answer new upgrades with 503 for that long
//   stall(ms)         stop forwarding on the open connections for that long
//   restFailures(ms)  answer every REST request with 503 for that long
// Events (for recovery times): 'subscribed' when the server confirms a subscription to
// the client, 'upgrade' when a new realtime connection is forwarded.
const http = require('node:http');
const net = require('node:net');
const { EventEmitter } = require('node:events');

const HOST = '127.0.0.1';
const SUBSCRIBED = Buffer.from('pusher_internal:subscription_succeeded');

// Splits the server's side of a WebSocket stream into the HTTP head and whole frames.
class ServerStream {
  constructor() {
    this.buffer = Buffer.alloc(0);
    this.upgraded = false;
  }

  // The complete pieces (head, then frames) that `data` finishes.
  push(data) {
    this.buffer = Buffer.concat([this.buffer, data]);
    const pieces = [];
    if (!this.upgraded) {
      const end = this.buffer.indexOf('\r\n\r\n');
      if (end < 0) return pieces;
      pieces.push({ head: true, bytes: this.buffer.subarray(0, end + 4) });
      this.buffer = this.buffer.subarray(end + 4);
      this.upgraded = true;
    }
    for (;;) {
      const length = frameLength(this.buffer);
      if (length === null || this.buffer.length < length) break;
      pieces.push({ head: false, bytes: this.buffer.subarray(0, length) });
      this.buffer = this.buffer.subarray(length);
    }
    return pieces;
  }
}

function frameLength(buffer) {
  if (buffer.length < 2) return null;
  const masked = (buffer[1] & 0x80) !== 0;
  let length = buffer[1] & 0x7f;
  let offset = 2;
  if (length === 126) {
    if (buffer.length < 4) return null;
    length = buffer.readUInt16BE(2);
    offset = 4;
  } else if (length === 127) {
    if (buffer.length < 10) return null;
    length = Number(buffer.readBigUInt64BE(2));
    offset = 10;
  }
  return offset + (masked ? 4 : 0) + length;
}

function closeFrame(code, reason) {
  const text = Buffer.from(reason);
  const frame = Buffer.alloc(4 + text.length);
  frame[0] = 0x88;
  frame[1] = 2 + text.length;
  frame.writeUInt16BE(code, 2);
  text.copy(frame, 4);
  return frame;
}

class FaultProxy extends EventEmitter {
  constructor({ targetPort }) {
    super();
    this.targetPort = targetPort;
    this.connections = new Set();
    this.nextId = 1;
    this.holdUntil = 0;
    this.refuseUntil = 0;
    this.restFailUntil = 0;
    this.subscriptions = 0;  // confirmations forwarded to the client
    this.server = http.createServer((req, res) => this.forwardRequest(req, res));
    this.server.on('upgrade', (req, socket, head) => this.upgrade(req, socket, head));
    this.server.keepAliveTimeout = 1000;
  }

  start() {
    return new Promise((resolve, reject) => {
      this.server.once('error', reject);
      this.server.listen(0, HOST, () => {
        this.port = this.server.address().port;
        resolve(this.port);
      });
    });
  }

  close() {
    for (const connection of this.connections) this.destroy(connection);
    return new Promise((resolve) => {
      this.server.close(() => resolve());
      this.server.closeAllConnections();
    });
  }

  // --- faults ---

  dropAll(how) {
    let dropped = 0;
    for (const connection of [...this.connections]) {
      dropped += 1;
      if (how === 'rst') {
        connection.client.resetAndDestroy();
        connection.upstream.destroy();
        this.connections.delete(connection);
      } else if (how === 'fin') {
        this.endQuietly(connection);
      } else {
        this.closeWith(connection, how);
      }
    }
    return dropped;
  }

  holdUpgrades(ms) { this.holdUntil = Date.now() + ms; }
  refuseUpgrades(ms) { this.refuseUntil = Date.now() + ms; }
  failRest(ms) { this.restFailUntil = Date.now() + ms; }

  stall(ms) {
    const stalled = [...this.connections];
    for (const connection of stalled) connection.stalled = true;
    setTimeout(() => {
      for (const connection of stalled) this.release(connection);
    }, ms).unref();
    return stalled.length;
  }

  // --- REST ---

  forwardRequest(req, res) {
    if (Date.now() < this.restFailUntil) {
      req.resume();
      res.writeHead(503, { 'Content-Type': 'application/json', Connection: 'close' });
      res.end('{"error":"injected 503"}');
      return;
    }
    const upstream = http.request({
      host: HOST, port: this.targetPort, method: req.method, path: req.url, headers: req.headers, agent: false,
    }, (answer) => {
      res.writeHead(answer.statusCode, answer.headers);
      answer.pipe(res);
    });
    upstream.on('error', () => {
      if (!res.headersSent) res.writeHead(502, { Connection: 'close' });
      res.end();
    });
    req.pipe(upstream);
  }

  // --- WebSocket ---

  upgrade(req, client, head) {
    client.on('error', () => {});
    const now = Date.now();
    if (now < this.refuseUntil) {
      client.end('HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n');
      this.emit('refused');
      return;
    }
    const wait = Math.max(0, this.holdUntil - now);
    if (wait > 0) this.emit('held', wait);
    const timer = setTimeout(() => {
      if (!client.destroyed) this.open(req, client, head);
    }, wait);
    client.once('close', () => clearTimeout(timer));
  }

  open(req, client, head) {
    const upstream = net.connect(this.targetPort, HOST);
    const connection = {
      id: this.nextId++, client, upstream, stalled: false, toClient: [], toServer: [], stream: new ServerStream(),
      ending: false,
    };
    this.connections.add(connection);
    upstream.on('error', () => this.destroy(connection));
    upstream.on('connect', () => {
      let request = `${req.method} ${req.url} HTTP/1.1\r\n`;
      for (let i = 0; i < req.rawHeaders.length; i += 2) request += `${req.rawHeaders[i]}: ${req.rawHeaders[i + 1]}\r\n`;
      upstream.write(`${request}\r\n`);
      if (head && head.length) upstream.write(head);
      this.emit('upgrade', connection.id);
    });
    upstream.on('data', (data) => {
      for (const piece of connection.stream.push(data)) this.toClient(connection, piece.bytes);
    });
    client.on('data', (data) => this.toServer(connection, data));
    const gone = () => this.destroy(connection);
    upstream.on('close', gone);
    client.on('close', gone);
  }

  toClient(connection, bytes) {
    if (connection.ending) return;
    if (connection.stalled) {
      connection.toClient.push(bytes);
      return;
    }
    connection.client.write(bytes);
    if (bytes.indexOf(SUBSCRIBED) >= 0) {
      this.subscriptions += 1;
      this.emit('subscribed', connection.id);
    }
  }

  toServer(connection, data) {
    if (connection.ending) return;
    if (connection.stalled) connection.toServer.push(data);
    else connection.upstream.write(data);
  }

  release(connection) {
    connection.stalled = false;
    if (!this.connections.has(connection)) return;
    const toClient = connection.toClient.splice(0);
    const toServer = connection.toServer.splice(0);
    for (const data of toServer) connection.upstream.write(data);
    for (const bytes of toClient) this.toClient(connection, bytes);
    this.emit('released', connection.id);
  }

  endQuietly(connection) {
    connection.ending = true;
    connection.upstream.destroy();
    connection.client.end();
    this.connections.delete(connection);
  }

  closeWith(connection, code) {
    connection.ending = true;
    connection.upstream.destroy();
    connection.client.write(closeFrame(code, 'closed by the fault proxy'));
    // The client answers the close and ends; a client that does not is ended anyway.
    setTimeout(() => connection.client.end(), 1000).unref();
    this.connections.delete(connection);
  }

  destroy(connection) {
    if (!this.connections.delete(connection) && connection.ending) return;
    connection.upstream.destroy();
    if (!connection.client.destroyed) connection.client.end();
  }
}

module.exports = { FaultProxy, ServerStream, frameLength, closeFrame };
