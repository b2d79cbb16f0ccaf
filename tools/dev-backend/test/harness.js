'use strict';
// Helpers shared by the self-tests: an in-process backend, a REST caller that sends what the
// client sends, and a bare Pusher-protocol socket.
const WebSocket = require('ws');
const { DevBackend } = require('../lib/backend');

const DEFAULT_HEADERS = {
  'talvik-chat-client': 'ios',
  'talvik-chat-uuid': '6F9619FF-8B86-D011-B42D-00C04FC964FF',
  'talvik-chat-version': '1.0.0',
  'talvik-host-app-name': 'Self Test',
  'talvik-host-app-package': 'com.talvik.selftest',
  'talvik-host-app-version': '1.0',
  'talvik-host-app-version-code': '1',
};
const BOT_KEY = 'selftest-bot';

async function startBackend(options = {}) {
  const backend = new DevBackend({ quiet: true, timeScale: 0, ...options });
  await backend.start();
  return backend;
}

// `omit` lists header names to leave out, to show what the backend says about them.
async function call(backend, method, path, { token, botKey, json = true, body, headers = {}, omit = [], query } = {}) {
  const all = { ...DEFAULT_HEADERS };
  if (token !== undefined) all['talvik-chatbubble-token'] = token;
  if (botKey !== undefined) all['talvik-bot-key'] = botKey;
  if (json) all['content-type'] = 'application/json';
  Object.assign(all, headers);
  for (const name of omit) delete all[name];
  const url = new URL(`/api/v1/${path}`, backend.url);
  for (const [name, value] of query || []) url.searchParams.append(name, value);
  const response = await fetch(url, {
    method,
    headers: all,
    body: body === undefined ? undefined : typeof body === 'string' || Buffer.isBuffer(body) ? body : JSON.stringify(body),
  });
  const raw = Buffer.from(await response.arrayBuffer());
  let parsed = null;
  try {
    parsed = JSON.parse(raw.toString('utf8'));
  } catch {
    // Not JSON: the caller reads `raw`.
  }
  return { status: response.status, body: parsed, raw, headers: response.headers };
}

async function control(backend, method, path, body) {
  const response = await fetch(new URL(`/__control/${path}`, backend.url), {
    method,
    body: body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body),
  });
  return { status: response.status, body: await response.json() };
}

async function connectChat(backend, query = [['tz', 'Europe/Helsinki']]) {
  const answer = await call(backend, 'POST', 'connect', { botKey: BOT_KEY, query });
  if (answer.status !== 200) throw new Error(`connect failed: ${JSON.stringify(answer.body)}`);
  return answer.body;
}

// A bare protocol-7 socket that queues what it receives.
class RawSocket {
  static open(backend, path = `/app/${backend.options.appKey}?protocol=7`) {
    const socket = new RawSocket(new WebSocket(`ws://127.0.0.1:${backend.port}${path}`));
    return new Promise((resolve, reject) => {
      socket.ws.once('open', () => resolve(socket));
      socket.ws.once('error', reject);
    });
  }

  constructor(ws) {
    this.ws = ws;
    this.queue = [];
    this.waiters = [];
    this.closed = new Promise((resolve) => ws.once('close', (code, reason) => resolve({ code, reason: reason.toString() })));
    ws.on('message', (data) => {
      this.queue.push(JSON.parse(data.toString('utf8')));
      this.flush();
    });
  }

  flush() {
    for (const waiter of [...this.waiters]) {
      const index = this.queue.findIndex(waiter.match);
      if (index >= 0) {
        this.waiters.splice(this.waiters.indexOf(waiter), 1);
        clearTimeout(waiter.timer);
        waiter.resolve(this.queue.splice(index, 1)[0]);
      }
    }
  }

  // Resolves with the first queued frame of that event (and channel, when given).
  next(event, { channel, timeoutMs = 2000 } = {}) {
    const match = (f) => f.event === event && (channel === undefined || f.channel === channel);
    return new Promise((resolve, reject) => {
      const waiter = { match, resolve };
      waiter.timer = setTimeout(() => {
        this.waiters.splice(this.waiters.indexOf(waiter), 1);
        reject(new Error(`no ${event} within ${timeoutMs} ms`));
      }, timeoutMs);
      this.waiters.push(waiter);
      this.flush();
    });
  }

  // Answers true when no such frame arrives within `ms`.
  async quiet(event, ms = 200) {
    try {
      await this.next(event, { timeoutMs: ms });
      return false;
    } catch {
      return true;
    }
  }

  send(event, data, { binary = false } = {}) {
    const text = JSON.stringify({ event, data });
    this.ws.send(binary ? Buffer.from(text) : text, { binary });
  }

  async established() {
    const frame = await this.next('pusher:connection_established');
    return JSON.parse(frame.data);
  }

  close() {
    this.ws.terminate();
  }
}

// Connects, authorizes through "auth/pusher" and subscribes the chat's channel.
async function subscribedSocket(backend, chat) {
  const socket = await RawSocket.open(backend);
  const { socket_id: socketId } = await socket.established();
  const channel = `private-chatbubble-${chat.token}`;
  const auth = await call(backend, 'POST', 'auth/pusher', { token: chat.token, body: { socket_id: socketId, channel_name: channel } });
  socket.send('pusher:subscribe', { auth: auth.body.auth, channel }, { binary: true });
  await socket.next('pusher_internal:subscription_succeeded', { channel });
  return { socket, channel, socketId };
}

module.exports = { DEFAULT_HEADERS, BOT_KEY, startBackend, call, control, connectChat, RawSocket, subscribedSocket };
