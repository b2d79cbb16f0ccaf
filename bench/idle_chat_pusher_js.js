#!/usr/bin/env node
'use strict';
// The pusher-js side of IdleChatBench: a chat client made of the official
// pusher-js client and fetch, doing what an idle connected chat does: it opens
// a chat ("connect"), subscribes to the chat's private channel (authorized
// through "auth/pusher") and asks for the latest messages every 10 s. After
// SETTLE_SECONDS it prints a line as its window starts, counts its own
// voluntary context switches (its wake-ups) for WINDOW_SECONDS and prints them
// as one JSON line; the caller counts its system calls meanwhile.
// Its start does what the library's start does: the settings, "connect", the
// subscription and a first "latest"; the line that starts the window carries
// the milliseconds from the start to the greeting being held (greetingMs).
//
//   node idle_chat_pusher_js.js PORT WINDOW_SECONDS SETTLE_SECONDS [APP_KEY]
const path = require('node:path');

const Pusher = require(path.join(__dirname, '..', 'tools', 'dev-backend', 'node_modules', 'pusher-js'));

const [port, windowText, settleText, appKey = 'talvik-dev-key'] = process.argv.slice(2);
const windowMs = Number(windowText) * 1000;
const settleMs = Number(settleText) * 1000;
const fetchIntervalMs = 10000;
const base = `http://127.0.0.1:${port}/api`;
const headers = require('./support/client_headers.js');

async function call(method, url, extraHeaders, body) {
  const response = await fetch(url, {
    method,
    headers: { ...headers, ...extraHeaders },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: response.status, body: await response.json() };
}

const delay = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });

async function main() {
  const started = performance.now();
  const settings = await call('GET', `http://127.0.0.1:${port}/settings/bench-bot.json`, {});
  if (settings.status !== 200) throw new Error(`settings answered ${settings.status}`);
  const chat = await call('POST', `${base}/connect?tz=UTC`, { 'talvik-bot-key': 'bench-bot' }, {});
  if (chat.status !== 200) throw new Error(`connect answered ${chat.status}`);
  const tokenHeaders = { 'talvik-chatbubble-token': chat.body.token };
  const client = new Pusher(appKey, {
    cluster: 'eu',
    wsHost: '127.0.0.1',
    wsPort: Number(port),
    forceTLS: false,
    enabledTransports: ['ws'],
    channelAuthorization: {
      customHandler: ({ socketId, channelName }, callback) => {
        call('POST', `${base}/auth/pusher`, tokenHeaders, { socket_id: socketId, channel_name: channelName })
          .then((answer) => (answer.status === 200 ? callback(null, answer.body) : callback(new Error(JSON.stringify(answer.body)), null)))
          .catch((error) => callback(error, null));
      },
    },
  });
  const channel = client.subscribe(`private-chatbubble-${chat.body.token}`);
  await new Promise((resolve, reject) => {
    channel.bind('pusher:subscription_succeeded', resolve);
    channel.bind('pusher:subscription_error', (status) => reject(new Error(`subscription error ${JSON.stringify(status)}`)));
  });
  channel.bind('message', () => {});

  let since = new Date(0).toISOString();
  const first = await call('GET', `${base}/latest?timestamp=${encodeURIComponent(since)}`, tokenHeaders);
  const held = first.body.chatMessages || [];
  if (!held.length) throw new Error('the first "latest" held no greeting');
  const greetingMs = performance.now() - started;
  since = held[held.length - 1].created || since;
  const fetchLatest = () => {
    call('GET', `${base}/latest?timestamp=${encodeURIComponent(since)}`, tokenHeaders)
      .then((answer) => {
        const messages = answer.body.chatMessages || [];
        if (messages.length) since = messages[messages.length - 1].created || since;
      })
      .catch(() => {});
  };
  const fetches = setInterval(fetchLatest, fetchIntervalMs);

  await delay(settleMs);
  process.stdout.write(`${JSON.stringify({ window: 'started', greetingMs })}\n`);
  const switches = (usage) => usage.voluntaryContextSwitches;
  const start = process.resourceUsage();
  await delay(windowMs);
  const end = process.resourceUsage();
  clearInterval(fetches);
  client.disconnect();
  process.stdout.write(`${JSON.stringify({ wakeups: switches(end) - switches(start) })}\n`);
}

main().catch((error) => {
  process.stderr.write(`pusher-js idle bench: ${error.stack}\n`);
  process.exit(1);
});
