#!/usr/bin/env node
'use strict';
// The pusher-js side of RealtimeEventRateBench: connects the official client to
// a running dev backend, authorizes the chat's private channel through
// "auth/pusher", asks the backend to flood the channel with `count` "message"
// events and prints one JSON line with this process's CPU time and the wall
// time until the last event reached the channel handler, and the backend's own
// time to write the flood. With INTERVAL_MS the
// events come that far apart, as in a live chat.
//
//   node realtime_event_rate_pusher_js.js PORT CHAT_TOKEN COUNT [APP_KEY [INTERVAL_MS]]
const path = require('node:path');

const Pusher = require(path.join(__dirname, '..', 'tools', 'dev-backend', 'node_modules', 'pusher-js'));

const [port, token, countText, appKey = 'talvik-dev-key', intervalText = '0'] = process.argv.slice(2);
const count = Number(countText);
const intervalMs = Number(intervalText);
const base = `http://127.0.0.1:${port}`;
const headers = { ...require('./support/client_headers.js'), 'talvik-chatbubble-token': token };

async function post(url, body, extraHeaders = {}) {
  const response = await fetch(url, { method: 'POST', headers: { ...extraHeaders }, body: JSON.stringify(body) });
  return { status: response.status, body: await response.json() };
}

async function main() {
  const client = new Pusher(appKey, {
    cluster: 'eu',
    wsHost: '127.0.0.1',
    wsPort: Number(port),
    forceTLS: false,
    enabledTransports: ['ws'],
    channelAuthorization: {
      customHandler: ({ socketId, channelName }, callback) => {
        post(`${base}/api/auth/pusher`, { socket_id: socketId, channel_name: channelName }, headers)
          .then((answer) => (answer.status === 200 ? callback(null, answer.body) : callback(new Error(JSON.stringify(answer.body)), null)))
          .catch((error) => callback(error, null));
      },
    },
  });
  const channel = client.subscribe(`private-chatbubble-${token}`);
  await new Promise((resolve, reject) => {
    channel.bind('pusher:subscription_succeeded', resolve);
    channel.bind('pusher:subscription_error', (status) => reject(new Error(`subscription error ${JSON.stringify(status)}`)));
  });

  let received = 0;
  let done;
  const finished = new Promise((resolve) => { done = resolve; });
  const cpuStart = process.cpuUsage();
  const usageStart = process.resourceUsage();
  const wallStart = process.hrtime.bigint();
  channel.bind('message', (data) => {
    if (typeof data.message === 'string') received += 1;
    if (received === count) done();
  });
  const flood = post(`${base}/__control/chats/${token}/flood`, { count, intervalMs });
  await finished;
  const wallNs = process.hrtime.bigint() - wallStart;
  const cpu = process.cpuUsage(cpuStart);
  const usageEnd = process.resourceUsage();
  const switches = (usage) => usage.voluntaryContextSwitches + usage.involuntaryContextSwitches;
  const sendingMs = (await flood).body.ms;
  client.disconnect();
  process.stdout.write(`${JSON.stringify({ events: received, userMs: cpu.user / 1000, systemMs: cpu.system / 1000, wallMs: Number(wallNs) / 1e6, sendingMs, switches: switches(usageEnd) - switches(usageStart) })}\n`);
}

main().catch((error) => {
  process.stderr.write(`pusher-js bench: ${error.stack}\n`);
  process.exit(1);
});
