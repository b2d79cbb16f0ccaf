'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { validate } = require('../lib/shape');
const { DevBackend, loadScenario } = require('../lib/backend');
const wire = require('./wire');
const { startBackend, call, control, connectChat, subscribedSocket } = require('./harness');

const SCENARIOS = path.join(__dirname, '..', 'scenarios');

async function nextMessage(socket) {
  return JSON.parse((await socket.next('message')).data);
}

async function nextTakeover(socket) {
  return JSON.parse((await socket.next('takeover')).data);
}

describe('default scenario', () => {
  let backend;
  let chat;
  let socket;

  before(async () => {
    backend = await startBackend();
    chat = await connectChat(backend);
    ({ socket } = await subscribedSocket(backend, chat));
  });
  after(() => {
    socket.close();
    return backend.close();
  });

  it('greets with buttons and answers a quick reply with the user choice and a menu', async () => {
    const greeting = chat.greeting;
    assert.deepEqual(greeting.buttons.map((b) => b.button_type), ['quick_reply', 'quick_reply', 'dialogue_trigger', 'takeover_request']);
    const button = greeting.buttons[0];
    const click = await call(backend, 'POST', 'button/click', {
      token: chat.token,
      body: { button: { id: button.id, button_type: button.button_type, value: button.value }, chatMessage: { id: greeting.id, sender: 'BOT' } },
    });
    assert.equal(click.status, 200);
    const echo = await nextMessage(socket);
    assert.deepEqual([echo.sender, echo.message], ['USER', 'Show buttons']);
    const menu = await nextMessage(socket);
    const link = menu.buttons.find((b) => b.button_type === 'link');
    assert.equal(link.value, `${backend.url}/assets/help.html`);
    const latest = await call(backend, 'GET', 'latest', { token: chat.token, query: [['timestamp', '2000-01-01T00:00:00Z']] });
    assert.equal(latest.body.buttonClicks[0].label, 'Show buttons');
  });

  it('shows a form, takes its submission and runs the submit dialogue on trigger', async () => {
    await call(backend, 'POST', 'message', { token: chat.token, body: { message: 'I want the form' } });
    const message = await nextMessage(socket);
    const { form } = message;
    assert.ok(form, 'form expected');
    // Every kind of field the client can fill in, so the demo shows them all.
    assert.deepEqual(form.fields.map((f) => f.input_type), ['TEXT', 'EMAIL', 'SELECT', 'RANGE', 'TEXTAREA', 'NUMBER', 'RADIO', 'CHECKBOX', 'FILE']);
    const bad = await call(backend, 'POST', 'form/submit', { token: chat.token, body: { submission_id: form.submission_id, context: { age: '3' }, state: 'SUBMITTED' } });
    assert.equal(bad.status, 400);
    const submitted = await call(backend, 'POST', 'form/submit', {
      token: chat.token, body: { submission_id: form.submission_id, context: { name: 'Jane', email: 'jane@example.com' }, state: 'SUBMITTED' },
    });
    assert.deepEqual(validate(submitted.body, wire.formSubmitted), []);
    const trigger = await call(backend, 'POST', 'trigger', { token: chat.token, body: { exchange_id: form.submit_dialogue_id } });
    assert.deepEqual(Object.keys(trigger.body), ['chatmessage_id']);
    const thanks = await nextMessage(socket);
    assert.equal(thanks.id, trigger.body.chatmessage_id);
    assert.match(thanks.message, /received your details/);
    const unknown = await call(backend, 'POST', 'trigger', { token: chat.token, body: { exchange_id: 'no-such-dialogue' } });
    assert.equal(unknown.status, 404);
  });

  it('asks a feedback question and falls back to echoing unknown text', async () => {
    await call(backend, 'POST', 'message', { token: chat.token, body: { message: 'can I give feedback?' } });
    const question = await nextMessage(socket);
    assert.deepEqual(question.buttons.map((b) => b.value), ['feedback-good', 'feedback-bad']);
    await call(backend, 'POST', 'message', { token: chat.token, body: { message: 'qwerty' } });
    assert.match((await nextMessage(socket)).message, /You said: "qwerty"/);
  });

  it('hands over to an agent: requested, started, agent replies, ended', async () => {
    await call(backend, 'POST', 'message', { token: chat.token, body: { message: 'let me talk to an agent' } });
    assert.equal((await nextMessage(socket)).system_dialogue_message_type, 'request');
    assert.deepEqual(await nextTakeover(socket), { has_requested_takeover: true, taken_over: false, supports_attachments: false });
    const started = await nextTakeover(socket);
    assert.equal(started.taken_over, true);
    assert.equal(started.name, 'Alex');
    const joined = await nextMessage(socket);
    assert.deepEqual([joined.sender, joined.agent_joined], ['SYSTEM', true]);
    const hello = await nextMessage(socket);
    assert.deepEqual([hello.sender, hello.name], ['AGENT', 'Alex']);
    const during = await call(backend, 'GET', 'latest', { token: chat.token, query: [['timestamp', hello.created]] });
    assert.deepEqual([during.body.takenOver, during.body.requestedTakeover], [true, false]);

    await call(backend, 'POST', 'message', { token: chat.token, body: { message: 'my printer is broken' } });
    assert.equal((await nextMessage(socket)).sender, 'AGENT');
    await call(backend, 'POST', 'message', { token: chat.token, body: { message: 'bye' } });
    assert.equal((await nextMessage(socket)).sender, 'AGENT');
    assert.deepEqual(await nextTakeover(socket), { has_requested_takeover: false, taken_over: false, supports_attachments: false });
    assert.equal((await nextMessage(socket)).system_dialogue_message_type, 'end');
  });

  it('ends a requested hand-over when the user leaves the queue', async () => {
    const slow = await startBackend({ timeScale: 1 });
    try {
      const own = await connectChat(slow);
      const { socket: ownSocket } = await subscribedSocket(slow, own);
      const agentButton = own.greeting.buttons.find((b) => b.button_type === 'takeover_request');
      await call(slow, 'POST', 'button/click', {
        token: own.token,
        body: { button: { id: agentButton.id, button_type: 'takeover_request', value: agentButton.value }, chatMessage: { id: own.greeting.id, sender: 'BOT' } },
      });
      assert.equal((await nextTakeover(ownSocket)).has_requested_takeover, true);
      await call(slow, 'POST', 'handover_cancel', { token: own.token, body: { source: 'end-user' } });
      assert.equal((await nextTakeover(ownSocket)).taken_over, false);
      assert.ok(await ownSocket.quiet('takeover', 1700), 'no start after leaving the queue');
      ownSocket.close();
    } finally {
      await slow.close();
    }
  });

  it('keeps every message decodable, with increasing ids and creation times', async () => {
    const { body } = await control(backend, 'GET', `chats/${chat.token}`);
    assert.ok(body.messages.length > 10);
    for (const message of body.messages) assert.deepEqual(validate(message, wire.chatMessage, `message ${message.id}`), []);
    const ids = body.messages.map((m) => m.id);
    const created = body.messages.map((m) => m.created);
    assert.deepEqual(ids, [...ids].sort());
    assert.deepEqual(created, [...created].sort());
  });
});

describe('scenario files', () => {
  it('every shipped scenario loads', () => {
    for (const file of fs.readdirSync(SCENARIOS).filter((f) => f.endsWith('.json'))) {
      assert.doesNotThrow(() => new DevBackend({ quiet: true, scenario: loadScenario(path.join(SCENARIOS, file)) }), file);
    }
  });

  it('refuses a scenario whose rules name missing dialogues', () => {
    const scenario = { rules: [{ text: 'hi', run: 'nowhere' }, { text: '(' }], dialogues: {} };
    assert.throws(() => new DevBackend({ quiet: true, scenario }), /rules\[0\] names unknown dialogue "nowhere".*rules\[1\]\.text is not a regular expression/);
  });
});
