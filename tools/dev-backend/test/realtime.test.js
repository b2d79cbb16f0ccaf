'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const Pusher = require('pusher-js');
const { startBackend, call, control, connectChat, RawSocket, subscribedSocket } = require('./harness');

describe('realtime endpoint with the official pusher-js client', () => {
  let backend;
  before(async () => { backend = await startBackend(); });
  after(() => backend.close());

  it('connects, authorizes through the REST side, subscribes and receives channel events', async () => {
    const chat = await connectChat(backend);
    const channelName = `private-chatbubble-${chat.token}`;
    const client = new Pusher(backend.options.appKey, {
      cluster: 'eu',
      wsHost: '127.0.0.1',
      wsPort: backend.port,
      forceTLS: false,
      enabledTransports: ['ws'],
      // The client's own "auth/pusher" call: a JSON body with the chat token header.
      channelAuthorization: {
        customHandler: ({ socketId, channelName: name }, callback) => {
          call(backend, 'POST', 'auth/pusher', { token: chat.token, body: { socket_id: socketId, channel_name: name } })
            .then((answer) => (answer.status === 200 ? callback(null, answer.body) : callback(new Error(answer.body.error), null)))
            .catch((error) => callback(error, null));
        },
      },
    });
    try {
      const channel = client.subscribe(channelName);
      await new Promise((resolve, reject) => {
        channel.bind('pusher:subscription_succeeded', resolve);
        channel.bind('pusher:subscription_error', (status) => reject(new Error(`subscription error ${JSON.stringify(status)}`)));
      });
      const received = new Promise((resolve) => channel.bind('message', resolve));
      const takeover = new Promise((resolve) => channel.bind('takeover', resolve));
      await control(backend, 'POST', `chats/${chat.token}/messages`, { text: 'from the bot' });
      await control(backend, 'POST', `chats/${chat.token}/takeover`, { state: 'requested' });
      const message = await received;
      assert.equal(message.message, 'from the bot');
      assert.equal(message.sender, 'BOT');
      assert.deepEqual(await takeover, { has_requested_takeover: true, taken_over: false, supports_attachments: false });

      // The keep-alive probe gets the official client's answer.
      const { body: before } = await control(backend, 'GET', 'realtime/frames');
      const since = before.frames.length ? before.frames[before.frames.length - 1].seq : 0;
      assert.equal((await control(backend, 'POST', 'realtime/ping', {})).body.pinged, 1);
      let pongs = [];
      for (let i = 0; i < 100 && pongs.length === 0; i++) {
        await new Promise((resolve) => setTimeout(resolve, 10));
        const { body } = await control(backend, 'GET', `realtime/frames?since=${since}`);
        pongs = body.frames.filter((f) => f.event === 'pusher:pong' && f.socketId === client.connection.socket_id);
      }
      assert.equal(pongs.length, 1);
    } finally {
      client.disconnect();
    }
  });
});

describe('realtime protocol details', () => {
  let backend;
  let chat;
  before(async () => {
    backend = await startBackend();
    chat = await connectChat(backend);
  });
  after(() => backend.close());

  it('announces the connection with a socket id and activity timeout as JSON text, and answers pings', async () => {
    const socket = await RawSocket.open(backend);
    try {
      const frame = await socket.next('pusher:connection_established');
      assert.equal(typeof frame.data, 'string');
      const data = JSON.parse(frame.data);
      assert.match(data.socket_id, /^\d+\.\d+$/);
      assert.equal(data.activity_timeout, 120);
      socket.send('pusher:ping', {});
      assert.equal((await socket.next('pusher:pong')).event, 'pusher:pong');
    } finally {
      socket.close();
    }
  });

  it('refuses a subscription with a wrong signature and delivers nothing to it', async () => {
    const socket = await RawSocket.open(backend);
    try {
      await socket.established();
      const channel = `private-chatbubble-${chat.token}`;
      socket.send('pusher:subscribe', { auth: `${backend.options.appKey}:${'0'.repeat(64)}`, channel });
      const error = await socket.next('pusher:error');
      assert.match(error.data.message, /Invalid signature/);
      await control(backend, 'POST', `chats/${chat.token}/messages`, { text: 'secret' });
      assert.ok(await socket.quiet('message'));
    } finally {
      socket.close();
    }
  });

  it('answers a repeated subscribe again, delivers each event once, and stops after unsubscribe', async () => {
    const { socket, channel, socketId } = await subscribedSocket(backend, chat);
    try {
      const auth = (await call(backend, 'POST', 'auth/pusher', { token: chat.token, body: { socket_id: socketId, channel_name: channel } })).body.auth;
      socket.send('pusher:subscribe', { auth, channel });
      const again = await socket.next('pusher_internal:subscription_succeeded', { channel });
      assert.equal(again.channel, channel);
      await control(backend, 'POST', `chats/${chat.token}/messages`, { text: 'once' });
      assert.equal(JSON.parse((await socket.next('message')).data).message, 'once');
      assert.ok(await socket.quiet('message'));
      socket.send('pusher:unsubscribe', { channel }, { binary: true });
      await new Promise((resolve) => setTimeout(resolve, 50));
      await control(backend, 'POST', `chats/${chat.token}/messages`, { text: 'after' });
      assert.ok(await socket.quiet('message'));
      const { body } = await control(backend, 'GET', 'realtime/frames');
      const subscribes = body.frames.filter((f) => f.socketId === socketId && f.event === 'pusher:subscribe');
      assert.deepEqual(subscribes.map((f) => f.binary), [true, false]);
    } finally {
      socket.close();
    }
  });

  it('closes connections with a wrong app key or protocol version with the protocol codes', async () => {
    const cases = [
      ['/app/wrong-key?protocol=7', 4001],
      [`/app/${backend.options.appKey}`, 4007],
      [`/app/${backend.options.appKey}?protocol=6`, 4007],
    ];
    for (const [path, code] of cases) {
      const socket = await RawSocket.open(backend, path);
      assert.equal((await socket.next('pusher:error')).data.code, code);
      assert.equal((await socket.closed).code, code);
    }
  });

  it('drops, refuses and stalls connections on request', async () => {
    const { socket } = await subscribedSocket(backend, chat);
    const dropped = await control(backend, 'POST', `chats/${chat.token}/drop`, {});
    assert.equal(dropped.body.dropped, 1);
    assert.equal((await socket.closed).code, 1006);

    await control(backend, 'POST', 'realtime', { refuseUpgradesMs: 300 });
    await assert.rejects(RawSocket.open(backend), /503/);
    await new Promise((resolve) => setTimeout(resolve, 350));
    const later = await RawSocket.open(backend);
    await later.established();
    later.close();

    await control(backend, 'POST', 'realtime', { delayEstablishedMs: -1 });
    const stalled = await RawSocket.open(backend);
    assert.ok(await stalled.quiet('pusher:connection_established', 300));
    stalled.close();
    await control(backend, 'POST', 'realtime', { delayEstablishedMs: 0 });
  });

  it('publishes a burst of message events in order', async () => {
    const { socket } = await subscribedSocket(backend, chat);
    try {
      const flood = await control(backend, 'POST', `chats/${chat.token}/flood`, { count: 500 });
      assert.equal(flood.body.sent, 500);
      const ids = [];
      for (let i = 0; i < 500; i++) ids.push(JSON.parse((await socket.next('message')).data).id);
      assert.deepEqual(ids, [...ids].sort());
    } finally {
      socket.close();
    }
  });

  it('paces a stamped burst and stamps each text with the time it was written', async () => {
    const { socket } = await subscribedSocket(backend, chat);
    try {
      const before = Date.now() * 1000;
      const flood = await control(backend, 'POST', `chats/${chat.token}/flood`, { count: 3, intervalMs: 50, stamp: true, text: 'tick' });
      assert.equal(flood.body.sent, 3);
      // Timers count from the event loop's cached clock, which can lag the wall clock by a millisecond.
      assert.ok(flood.body.ms >= 95, `took ${flood.body.ms} ms`);
      const stamps = [];
      for (let i = 0; i < 3; i++) {
        const match = /^tick (\d) @(\d+)$/.exec(JSON.parse((await socket.next('message')).data).message);
        assert.ok(match);
        assert.equal(Number(match[1]), i + 1);
        stamps.push(Number(match[2]));
      }
      assert.ok(stamps[0] >= before - 1000 && stamps[2] - stamps[0] >= 90000, String(stamps));
    } finally {
      socket.close();
    }
  });

  it('writes a burst into the history while no socket listens', async () => {
    const quiet = await connectChat(backend);
    const flood = await control(backend, 'POST', `chats/${quiet.token}/flood`, { count: 2, history: true });
    assert.equal(flood.body.sent, 2);
    const held = (await control(backend, 'GET', `chats/${quiet.token}`)).body;
    const texts = JSON.stringify(held);
    assert.ok(texts.includes('flood 1') && texts.includes('flood 2'), texts.slice(0, 500));
  });

  it('numbers a burst from the first number asked for', async () => {
    const { socket } = await subscribedSocket(backend, chat);
    try {
      await control(backend, 'POST', `chats/${chat.token}/flood`, { count: 2, first: 41 });
      const texts = [];
      for (let i = 0; i < 2; i++) texts.push(JSON.parse((await socket.next('message')).data).message);
      assert.deepEqual(texts, ['flood 41', 'flood 42']);
    } finally {
      socket.close();
    }
  });
});
