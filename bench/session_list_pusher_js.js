#!/usr/bin/env node
'use strict';
// The pusher-js side of SessionMergeBench: what a chat client built on
// pusher-js does with each "message" event, without the socket. It decodes
// the frame and its data as pusher-js does, skips an id it already holds,
// places the message by its creation time in the list it keeps, and hands
// the list to its listeners on the next turn of the event loop. It prints one
// JSON line: the CPU time per new message with 100, 10,000 and 50,000 held,
// and the resident memory per held message while filling to 50,000.
//
//   node --expose-gc session_list_pusher_js.js
const added = 2000;

const epoch = Date.UTC(2024, 2, 5);
const frameFor = (id, second) => JSON.stringify({
  event: 'message',
  channel: 'private-chatbubble-bench',
  data: JSON.stringify({
    id,
    text: `Message ${id}`,
    created_at: new Date(epoch + second * 1000).toISOString(),
    sender: 'bot',
  }),
});

class Conversation {
  constructor() {
    this.list = [];
    this.byId = new Map();
    this.listeners = [];
  }

  receive(frame) {
    const event = JSON.parse(frame);
    const message = JSON.parse(event.data);
    if (this.byId.has(message.id)) return;
    message.createdAt = Date.parse(message.created_at);
    let low = 0;
    let high = this.list.length;
    while (low < high) {
      const middle = (low + high) >>> 1;
      if (this.list[middle].createdAt < message.createdAt) low = middle + 1; else high = middle;
    }
    this.list.splice(low, 0, message);
    this.byId.set(message.id, message);
    for (const listener of this.listeners) listener(this.list);
  }
}

const nextTurn = () => new Promise((resolve) => { setImmediate(resolve); });
const cpuSeconds = () => { const usage = process.cpuUsage(); return (usage.user + usage.system) / 1e6; };

function fill(conversation, count) {
  for (let index = 0; index < count; ++index) conversation.receive(frameFor(`held-${index}`, index));
}

async function cpuPerNewMessage(held) {
  const conversation = new Conversation();
  fill(conversation, held);
  let looked = 0;
  conversation.listeners.push((list) => { looked += list.length > 0 ? 1 : 0; });
  global.gc();
  const start = cpuSeconds();
  for (let index = 0; index < added; ++index) {
    const frame = frameFor(`new-${index}`, held + index);
    await nextTurn();
    conversation.receive(frame);
  }
  await nextTurn();
  if (conversation.list.length !== held + added || looked === 0) throw new Error('new messages incomplete');
  return (cpuSeconds() - start) / added;
}

function residentPerHeldMessage(count) {
  global.gc();
  const before = process.memoryUsage().rss;
  const conversation = new Conversation();
  fill(conversation, count);
  global.gc();
  const bytes = (process.memoryUsage().rss - before) / count;
  if (conversation.list.length !== count) throw new Error('fill incomplete');
  return bytes;
}

async function main() {
  const rssPerMessage = residentPerHeldMessage(50000);
  await cpuPerNewMessage(100);  // warm-up
  const cpu = {};
  for (const held of [100, 10000, 50000]) cpu[held] = await cpuPerNewMessage(held);
  process.stdout.write(`${JSON.stringify({ cpu, rssPerMessage })}\n`);
}

main().catch((error) => { process.stderr.write(`${error.stack}\n`); process.exit(1); });
