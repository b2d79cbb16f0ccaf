'use strict';
// Pusher channels protocol 7 over the `ws` server: connection established, private-channel
// subscription with signature check, unsubscribe, ping/pong, and event publishing.
const crypto = require('node:crypto');
const { WebSocketServer } = require('ws');

const ACTIVITY_TIMEOUT_S = 120;
const FRAME_LOG_LIMIT = 5000;
const HIGH_WATER_BYTES = 4 * 1024 * 1024;

function newSocketId() {
  const part = () => crypto.randomInt(1, 2 ** 31 - 1);
  return `${part()}.${part()}`;
}

function safeEqual(a, b) {
  const x = Buffer.from(String(a));
  const y = Buffer.from(String(b));
  return x.length === y.length && crypto.timingSafeEqual(x, y);
}

function rejectUpgrade(socket, status, reason) {
  socket.end(`HTTP/1.1 ${status} ${reason}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
}

class RealtimeHub {
  // `signature(socketId, channel)` answers the "auth" value the REST side hands out.
  constructor({ appKey, signature, onSubscribed = () => {}, log = () => {} }) {
    this.appKey = appKey;
    this.signature = signature;
    this.onSubscribed = onSubscribed;
    this.log = log;
    this.wss = new WebSocketServer({ noServer: true, perMessageDeflate: false });
    this.sockets = new Set();
    this.channels = new Map();
    this.frames = [];
    this.frameSeq = 0;
    this.pendingTimers = new Set();
    this.resetBehaviour();
  }

  resetBehaviour() {
    this.refuseUntil = 0;
    this.delayUpgradeMs = 0;
    this.delayEstablishedMs = 0;
  }

  // refuseUpgradesMs: answer upgrades with 503 for that long from now; delayUpgradeMs: hold the
  // upgrade answer; delayEstablishedMs: hold "pusher:connection_established" (-1: never send it).
  setBehaviour({ refuseUpgradesMs, delayUpgradeMs, delayEstablishedMs }) {
    if (refuseUpgradesMs !== undefined) this.refuseUntil = Date.now() + refuseUpgradesMs;
    if (delayUpgradeMs !== undefined) this.delayUpgradeMs = delayUpgradeMs;
    if (delayEstablishedMs !== undefined) this.delayEstablishedMs = delayEstablishedMs;
    return this.behaviour();
  }

  behaviour() {
    return {
      refuseUpgradesMs: Math.max(0, this.refuseUntil - Date.now()),
      delayUpgradeMs: this.delayUpgradeMs,
      delayEstablishedMs: this.delayEstablishedMs,
    };
  }

  later(ms, work) {
    const timer = setTimeout(() => {
      this.pendingTimers.delete(timer);
      work();
    }, ms);
    this.pendingTimers.add(timer);
  }

  // Answers true when the request was a realtime upgrade and has been taken care of.
  handleUpgrade(req, socket, head) {
    const url = new URL(req.url, 'http://localhost');
    const match = /^\/app\/([^/]+)$/.exec(url.pathname);
    if (!match) {
      rejectUpgrade(socket, 404, 'Not Found');
      return;
    }
    if (Date.now() < this.refuseUntil) {
      this.log(`realtime: refused upgrade (${Math.ceil((this.refuseUntil - Date.now()) / 1000)} s left)`);
      rejectUpgrade(socket, 503, 'Service Unavailable');
      return;
    }
    const accept = () => {
      if (socket.destroyed) return;
      this.wss.handleUpgrade(req, socket, head, (ws) => this.accept(ws, decodeURIComponent(match[1]), url.searchParams));
    };
    if (this.delayUpgradeMs > 0) this.later(this.delayUpgradeMs, accept);
    else accept();
  }

  accept(ws, key, params) {
    ws.socketId = newSocketId();
    ws.channels = new Set();
    ws.connectedAt = new Date().toISOString();
    ws.established = false;
    this.sockets.add(ws);
    ws.on('close', () => this.forget(ws));
    ws.on('error', () => {});
    if (key !== this.appKey) {
      this.closeWithError(ws, 4001, `App key ${key} not in this cluster. Did you forget to specify the cluster?`);
      return;
    }
    if (params.get('protocol') !== '7') {
      this.closeWithError(ws, 4007, `Unsupported protocol version ${params.get('protocol') ?? '(none)'}`);
      return;
    }
    ws.on('message', (data, isBinary) => this.receive(ws, data, isBinary));
    const establish = () => {
      if (ws.readyState !== ws.OPEN) return;
      ws.established = true;
      this.send(ws, {
        event: 'pusher:connection_established',
        data: JSON.stringify({ socket_id: ws.socketId, activity_timeout: ACTIVITY_TIMEOUT_S }),
      });
    };
    if (this.delayEstablishedMs < 0) return;
    if (this.delayEstablishedMs > 0) this.later(this.delayEstablishedMs, establish);
    else establish();
  }

  closeWithError(ws, code, message) {
    this.send(ws, { event: 'pusher:error', data: { code, message } });
    ws.close(code, message.slice(0, 120));
  }

  forget(ws) {
    this.sockets.delete(ws);
    for (const channel of ws.channels) this.leave(ws, channel);
  }

  leave(ws, channel) {
    ws.channels.delete(channel);
    const members = this.channels.get(channel);
    if (!members) return;
    members.delete(ws);
    if (members.size === 0) this.channels.delete(channel);
  }

  send(ws, envelope) {
    if (ws.readyState === ws.OPEN) ws.send(JSON.stringify(envelope));
  }

  record(ws, frame) {
    this.frameSeq += 1;
    this.frames.push({ seq: this.frameSeq, at: new Date().toISOString(), socketId: ws.socketId, ...frame });
    if (this.frames.length > FRAME_LOG_LIMIT) this.frames.shift();
  }

  receive(ws, raw, isBinary) {
    const text = raw.toString('utf8');
    let message;
    try {
      message = JSON.parse(text);
    } catch {
      this.record(ws, { binary: isBinary, text, error: 'not JSON' });
      this.send(ws, { event: 'pusher:error', data: { code: null, message: 'Frame is not JSON' } });
      return;
    }
    let data = message && message.data;
    if (typeof data === 'string') {
      try {
        data = JSON.parse(data);
      } catch {
        // Keep the string: some events carry plain text.
      }
    }
    const event = message && typeof message.event === 'string' ? message.event : null;
    this.record(ws, { binary: isBinary, event, channel: message && message.channel, data });
    if (!event) {
      this.send(ws, { event: 'pusher:error', data: { code: null, message: 'Frame has no string "event"' } });
      return;
    }
    switch (event) {
      case 'pusher:ping':
        this.send(ws, { event: 'pusher:pong', data: '{}' });
        break;
      case 'pusher:pong':
        break;
      case 'pusher:subscribe':
        this.subscribe(ws, data || {});
        break;
      case 'pusher:unsubscribe':
        if (data && typeof data.channel === 'string') this.leave(ws, data.channel);
        break;
      default:
        if (event.startsWith('client-')) {
          this.send(ws, { event: 'pusher:error', data: { code: null, message: 'Client events are not enabled' } });
        }
    }
  }

  subscribe(ws, data) {
    const channel = data.channel;
    if (typeof channel !== 'string' || channel === '') {
      this.send(ws, { event: 'pusher:error', data: { code: null, message: 'Subscribe needs a "channel"' } });
      return;
    }
    if (channel.startsWith('presence-')) {
      this.subscriptionError(ws, channel, 'Presence channels are not served here');
      return;
    }
    if (channel.startsWith('private-')) {
      if (typeof data.auth !== 'string') {
        this.subscriptionError(ws, channel, `Auth info required to subscribe to ${channel}`);
        return;
      }
      const expected = this.signature(ws.socketId, channel);
      if (!safeEqual(data.auth, expected)) {
        this.subscriptionError(ws, channel, `Invalid signature: expected HMAC SHA256 hex digest of ${ws.socketId}:${channel}`);
        return;
      }
    }
    // A repeated subscribe is answered again and keeps a single membership.
    ws.channels.add(channel);
    if (!this.channels.has(channel)) this.channels.set(channel, new Set());
    this.channels.get(channel).add(ws);
    this.send(ws, { event: 'pusher_internal:subscription_succeeded', channel, data: '{}' });
    this.onSubscribed(channel, ws.socketId);
  }

  subscriptionError(ws, channel, message) {
    this.log(`realtime: subscription to ${channel} refused: ${message}`);
    this.send(ws, { event: 'pusher:error', data: { code: null, message } });
  }

  // Publishes one event; `data` objects travel as JSON text, strings as they are.
  publish(channel, event, data) {
    const members = this.channels.get(channel);
    if (!members) return 0;
    const frame = JSON.stringify({ event, channel, data: typeof data === 'string' ? data : JSON.stringify(data) });
    for (const ws of members) if (ws.readyState === ws.OPEN) ws.send(frame);
    return members.size;
  }

  // Publishes `count` events made by `make(i)` as fast as the receivers take
  // them, or `intervalMs` apart.
  async publishMany(channel, event, count, make, intervalMs = 0) {
    let sent = 0;
    for (let i = 0; i < count; i++) {
      if (intervalMs > 0 && i > 0) await new Promise((resolve) => setTimeout(resolve, intervalMs));
      // Written whether or not anyone listens, as a bot would; history keeps them when asked.
      const members = this.channels.get(channel) || [];
      for (const ws of members) {
        while (ws.readyState === ws.OPEN && ws.bufferedAmount > HIGH_WATER_BYTES) {
          await new Promise((resolve) => setImmediate(resolve));
        }
      }
      this.publish(channel, event, make(i));
      sent += 1;
    }
    return sent;
  }

  // The service's keep-alive probe: a client must answer with "pusher:pong".
  pingAll() {
    let count = 0;
    for (const ws of this.sockets) {
      if (!ws.established || ws.readyState !== ws.OPEN) continue;
      this.send(ws, { event: 'pusher:ping', data: '{}' });
      count += 1;
    }
    return count;
  }

  // "terminate" cuts the TCP connection without a close frame; "close" sends one with `code`.
  drop(sockets, { how = 'terminate', code = 4200, reason = 'dropped by test' } = {}) {
    let count = 0;
    for (const ws of sockets) {
      count += 1;
      if (how === 'close') ws.close(code, reason);
      else ws.terminate();
    }
    return count;
  }

  dropChannel(channel, options) {
    return this.drop([...(this.channels.get(channel) || [])], options);
  }

  dropAll(options) {
    return this.drop([...this.sockets], options);
  }

  describe() {
    return [...this.sockets].map((ws) => ({
      socketId: ws.socketId,
      connectedAt: ws.connectedAt,
      established: ws.established,
      channels: [...ws.channels],
    }));
  }

  close() {
    for (const timer of this.pendingTimers) clearTimeout(timer);
    this.pendingTimers.clear();
    for (const ws of this.sockets) ws.terminate();
    this.wss.close();
  }
}

module.exports = { RealtimeHub, ACTIVITY_TIMEOUT_S };
