'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const { validate } = require('../lib/shape');
const wire = require('./wire');
const { startBackend, call, control, connectChat, subscribedSocket, BOT_KEY, DEFAULT_HEADERS } = require('./harness');

function assertShape(value, schema, label) {
  assert.deepEqual(validate(value, schema, label), [], `${label} does not decode`);
}

describe('REST endpoints', () => {
  let backend;
  let chat;

  before(async () => {
    backend = await startBackend();
    chat = await connectChat(backend);
  });
  after(() => backend.close());

  it('connect answers a chat id, a chat token and the greeting in the decodable shape', async () => {
    assertShape(chat, wire.connection, 'connect answer');
    assert.ok(chat.greeting, 'greeting expected');
    assert.equal(chat.greeting.exchange_type, 'greeting');
    const quiet = await connectChat(backend, [['tz', 'UTC'], ['include_greeting', 'false'], ['should_greet', 'false']]);
    assert.equal(quiet.greeting, undefined);
    assert.notEqual(quiet.token, chat.token);
  });

  it('rejects requests that lack what the client always sends, naming it', async () => {
    const latestQuery = [['timestamp', '2024-01-01T00:00:00Z']];
    const cases = [
      { path: 'latest', method: 'GET', omit: ['talvik-chat-uuid'], expect: 'missing header talvik-chat-uuid' },
      { path: 'latest', method: 'GET', omit: ['talvik-host-app-version-code'], expect: 'missing header talvik-host-app-version-code' },
      { path: 'latest', method: 'GET', omit: ['talvik-chatbubble-token'], expect: 'missing header talvik-chatbubble-token' },
      { path: 'latest', method: 'GET', omit: ['content-type'], expect: 'header content-type must be application/json, got null' },
      { path: 'connect', method: 'POST', omit: ['talvik-bot-key'], query: [['tz', 'UTC']], expect: 'missing header talvik-bot-key' },
      { path: 'auth/chat', method: 'POST', omit: [], expect: 'missing header authorization' },
      { path: 'user_left', method: 'PATCH', omit: ['talvik-bot-key'], expect: 'missing header talvik-bot-key' },
    ];
    for (const c of cases) {
      const answer = await call(backend, c.method, c.path, {
        token: chat.token, botKey: BOT_KEY, omit: c.omit, query: c.query || latestQuery, json: c.path !== 'user_left',
      });
      assert.equal(answer.status, 400, `${c.path} without ${c.omit}`);
      assert.ok(answer.body.problems.includes(c.expect), `${c.path}: ${JSON.stringify(answer.body)}`);
    }
  });

  it('checks query items and request bodies against the shapes the client writes', async () => {
    const cases = [
      { path: 'connect', query: [], expect: 'missing query item tz' },
      { path: 'connect', query: [['tz', 'UTC'], ['include_greeting', 'yes']], expect: 'query item include_greeting must be "true" or "false", got "yes"' },
      { path: 'connect', query: [['tz', 'UTC'], ['lang', 'en']], expect: 'query item lang is not expected' },
      { path: 'latest', method: 'GET', query: [['timestamp', '2024-01-01 10:00']], expect: 'query item timestamp must be a UTC timestamp like 2024-03-05T14:07:09Z, got "2024-01-01 10:00"' },
      { path: 'message', body: { message: 'hi', newContext: {} }, expect: 'body.newContext is not an expected key' },
      { path: 'message', body: { message: 'hi', new_context: null }, expect: 'body.new_context is null; leave it out instead' },
      { path: 'message', body: '{"message":', expect: 'body is not JSON' },
      { path: 'message', expect: 'body is missing' },
      { path: 'button/click', body: { button: { button_type: 'QUICK_REPLY', value: 'x' }, chatMessage: { id: 'm', sender: 'BOT' } }, expect: 'body.button.button_type must be one of "abort_followup", "dialogue_trigger", "email", "link", "phone", "quick_reply", "suggestion_dialogue_trigger", "takeover_request", "unknown", "upload_attachment", got "QUICK_REPLY"' },
      { path: 'handover_cancel', body: { source: 'end_user' }, expect: 'body.source must be one of "end-user", got "end_user"' },
      { path: 'feedback', body: { feedback: { language_code: 'en', rating_system: 3, trigger_type: 'bot_conversation', index: 1.5, rating: '3', sentiment: 'positive', buttons_chosen: [] } }, expect: 'body.feedback.index must be an integer, got 1.5' },
      { path: 'auth/notification_services', body: { notification_token: 't', bundle_id: 'b' }, expect: 'body.production is missing' },
      { path: 'attachment/create', body: { attachments: [{ name: 'a.txt', type: 'text/plain', status: 'PROCESSING', sender: 'USER', temporaryId: 't', sizeKb: 0 }] }, expect: 'body.attachments[0].type must be one of "image/jpeg", "application/pdf", "image/png", "text/*", got "text/plain"' },
      { path: 'user_left', method: 'PATCH', json: false, body: '{}', expect: 'user_left expects no body, got 2 bytes' },
    ];
    for (const c of cases) {
      const answer = await call(backend, c.method || 'POST', c.path, {
        token: chat.token, botKey: BOT_KEY, body: c.body, query: c.query, json: c.json !== false,
      });
      assert.equal(answer.status, 400, `${c.path} ${JSON.stringify(c.body)}`);
      assert.ok(answer.body.problems.includes(c.expect), `${c.path}: ${JSON.stringify(answer.body.problems)}`);
    }
  });

  it('answers 401 for an unknown chat token and 405 for a wrong method', async () => {
    const unknown = await call(backend, 'POST', 'message', { token: 'nope', body: { message: 'x' } });
    assert.equal(unknown.status, 401);
    assert.match(unknown.body.error, /unknown chat token/);
    const wrongMethod = await call(backend, 'POST', 'user_left', { token: chat.token, botKey: BOT_KEY, json: false });
    assert.equal(wrongMethod.status, 405);
    assert.equal(wrongMethod.body.error, 'user_left expects PATCH, got POST');
  });

  it('signs the private channel of the chat token with the app secret', async () => {
    const channel = `private-chatbubble-${chat.token}`;
    const ok = await call(backend, 'POST', 'auth/pusher', { token: chat.token, body: { socket_id: '123.456', channel_name: channel } });
    assert.equal(ok.status, 200);
    const digest = crypto.createHmac('sha256', backend.options.appSecret).update(`123.456:${channel}`).digest('hex');
    assert.deepEqual(ok.body, { auth: `${backend.options.appKey}:${digest}` });
    const byChatId = await call(backend, 'POST', 'auth/pusher', { token: chat.token, body: { socket_id: '123.456', channel_name: `private-chatbubble-${chat.chat_id}` } });
    assert.equal(byChatId.status, 403);
    const badSocket = await call(backend, 'POST', 'auth/pusher', { token: chat.token, body: { socket_id: 'abc', channel_name: channel } });
    assert.equal(badSocket.status, 400);
  });

  it('authenticates host user tokens and refuses expired or forged ones', async () => {
    const fresh = await control(backend, 'POST', 'jwt', { sub: 'user-1', expiresIn: 60 });
    const expired = await control(backend, 'POST', 'jwt', { sub: 'user-1', expiresIn: 0 });
    const forged = `${fresh.body.token.slice(0, -2)}xx`;
    const cases = [
      [fresh.body.token, 200],
      [expired.body.token, 401],
      [forged, 401],
      ['not-a-jwt', 401],
      ['', 401],
    ];
    for (const [token, status] of cases) {
      const answer = await call(backend, 'POST', 'auth/chat', { botKey: BOT_KEY, headers: { authorization: `Bearer ${token}` } });
      assert.equal(answer.status, status, `token ${JSON.stringify(token)}: ${JSON.stringify(answer.body)}`);
    }
    const { body } = await control(backend, 'GET', 'authentications');
    assert.equal(body.authentications[0].claims.sub, 'user-1');
  });

  it('keeps sent messages, answers their id and serves history through latest', async () => {
    const before = await call(backend, 'GET', 'latest', { token: chat.token, query: [['timestamp', '2000-01-01T00:00:00Z']] });
    const sent = await call(backend, 'POST', 'message', { token: chat.token, body: { message: 'hello there' } });
    assert.equal(sent.status, 200);
    assert.deepEqual(Object.keys(sent.body).sort(), ['created', 'id']);
    const since = await call(backend, 'GET', 'latest', { token: chat.token, query: [['timestamp', sent.body.created]] });
    assertShape(since.body, wire.latest, 'latest answer');
    assert.equal(since.body.chatMessages[0].id, sent.body.id);
    assert.equal(since.body.chatMessages[0].sender, 'USER');
    assert.ok(before.body.chatMessages.length >= 1);
    assert.ok(since.body.chatMessages.every((m) => m.created >= sent.body.created));
  });

  it('makes the next requests fail with an injected status, then answers normally', async () => {
    await control(backend, 'POST', 'fail', { count: 2, status: 503, endpoint: 'latest' });
    const query = [['timestamp', '2024-01-01T00:00:00Z']];
    const statuses = [];
    for (let i = 0; i < 3; i++) statuses.push((await call(backend, 'GET', 'latest', { token: chat.token, query })).status);
    assert.deepEqual(statuses, [503, 503, 200]);
    await control(backend, 'POST', 'fail', { status: 200, endpoint: 'attachment/create', body: { attachments: [] } });
    const empty = await call(backend, 'POST', 'attachment/create', { token: chat.token, body: { attachments: [] } });
    assert.deepEqual(empty.body, { attachments: [] });
  });

  it('carries a request out before a handled fault delays or replaces its answer', async () => {
    await control(backend, 'POST', 'fail', { count: 2, endpoint: 'message', handled: true, delayMs: 300 });
    await control(backend, 'POST', 'fail', { endpoint: 'message', handled: true, status: 502 });
    const history = async () => (await control(backend, 'GET', `chats/${chat.token}`)).body.messages.map((m) => m.message);
    const started = Date.now();
    const late = call(backend, 'POST', 'message', { token: chat.token, body: { message: 'stored at once' } });
    await new Promise((resolve) => setTimeout(resolve, 100));
    assert.ok((await history()).includes('stored at once'), 'stored before its answer');
    assert.equal((await late).status, 200);
    assert.ok(Date.now() - started >= 300);
    await call(backend, 'POST', 'message', { token: chat.token, body: { message: 'second' } });
    const lost = await call(backend, 'POST', 'message', { token: chat.token, body: { message: 'answer lost' } });
    assert.equal(lost.status, 502);
    assert.ok((await history()).includes('answer lost'), 'stored though its answer failed');
  });

  it('logs each request with method, path, query order, headers and parsed body', async () => {
    const { body: before } = await control(backend, 'GET', 'requests');
    const last = before.requests.at(-1).seq;
    await call(backend, 'POST', 'connect', { botKey: BOT_KEY, query: [['tz', 'UTC'], ['language_code', 'de'], ['include_greeting', 'true']], body: { context: { plan: 'gold' } } });
    const { body } = await control(backend, 'GET', `requests?since=${last}&endpoint=connect`);
    assert.equal(body.requests.length, 1);
    const [logged] = body.requests;
    assert.equal(logged.method, 'POST');
    assert.equal(logged.path, '/api/v1/connect');
    assert.deepEqual(logged.query, [['tz', 'UTC'], ['language_code', 'de'], ['include_greeting', 'true']]);
    assert.equal(logged.headers['talvik-bot-key'], BOT_KEY);
    assert.deepEqual(logged.body, { context: { plan: 'gold' } });
    assert.equal(logged.status, 200);
  });

  it('registers for notifications and makes push payloads only that key and vector decrypt', async () => {
    const reg = await call(backend, 'POST', 'auth/notification_services', {
      token: chat.token, body: { notification_token: 'device-token', bundle_id: 'com.talvik.selftest', production: false },
    });
    assert.equal(reg.status, 200);
    const key = Buffer.from(reg.body.encryption_key, 'base64');
    const iv = Buffer.from(reg.body.encryption_iv, 'base64');
    assert.equal(key.length, 32);
    assert.equal(iv.length, 16);
    const decrypt = (text) => {
      const decipher = crypto.createDecipheriv('aes-256-cbc', key, iv);
      return Buffer.concat([decipher.update(Buffer.from(text, 'base64')), decipher.final()]).toString('utf8');
    };
    const push = await control(backend, 'POST', `chats/${chat.token}/push`, { title: 'Agent Alex', body: 'Are you still there?' });
    assert.equal(push.body.payload.notification_source, 'TALVIK');
    assert.equal(decrypt(push.body.payload.title), 'Agent Alex');
    assert.equal(decrypt(push.body.payload.body), 'Are you still there?');
    assert.equal(decrypt(push.body.payload.chat_id), chat.chat_id);
    const tampered = await control(backend, 'POST', `chats/${chat.token}/push`, { title: 'x', body: 'y', tamper: 'body' });
    assert.throws(() => decrypt(tampered.body.payload.body));
  });

  it('runs an attachment through create, storage upload, completion, event and fetch', async () => {
    const { socket } = await subscribedSocket(backend, chat);
    try {
      const bytes = Buffer.from('hello attachment');
      const created = await call(backend, 'POST', 'attachment/create', {
        token: chat.token,
        body: { attachments: [{ name: 'note.txt', type: 'text/*', status: 'PROCESSING', sender: 'USER', temporaryId: 'tmp-1', sizeKb: 0 }], temporaryChatMessageId: 'tmp-msg' },
      });
      assert.equal(created.status, 200);
      const [record] = created.body.attachments;
      const uploadHeaders = {
        ...DEFAULT_HEADERS,
        'x-goog-upload-bot-id': String(backend.bot.botInfo.id),
        'x-goog-upload-chat-id': chat.chat_id,
      };
      const early = await call(backend, 'POST', 'attachment/uploads-complete', { token: chat.token, body: { attachmentIds: [record.id], temporaryChatMessageId: 'ctx-msg' } });
      assert.equal(early.status, 409);
      const wrongType = await fetch(record.upload_url, { method: 'PUT', headers: { ...uploadHeaders, 'content-type': 'text/plain' }, body: bytes });
      assert.equal(wrongType.status, 400);
      const put = await fetch(record.upload_url, { method: 'PUT', headers: { ...uploadHeaders, 'content-type': 'text/*' }, body: bytes });
      assert.equal(put.status, 200);
      const done = await call(backend, 'POST', 'attachment/uploads-complete', { token: chat.token, body: { attachmentIds: [record.id], temporaryChatMessageId: 'ctx-msg' } });
      assert.equal(done.status, 200);
      const event = await socket.next('message-attachments-updated');
      const data = JSON.parse(event.data);
      assertShape(data, wire.attachmentsUpdated, 'attachments event');
      assert.equal(data.chatMessageId, 'ctx-msg');
      assert.equal(data.attachments[0].status, 'CLEAN');
      const fetched = await call(backend, 'GET', `attachment/${record.storage_path}`, { token: chat.token, json: false });
      assert.equal(fetched.status, 200);
      assert.deepEqual(fetched.raw, bytes);
    } finally {
      socket.close();
    }
  });

  it('exports and deletes the conversation', async () => {
    const own = await connectChat(backend);
    const html = await call(backend, 'GET', 'privacy/export/html', { token: own.token, json: false });
    assert.equal(html.status, 200);
    assert.match(html.raw.toString(), /<!DOCTYPE html>/);
    const json = await call(backend, 'GET', 'privacy/export/json', { token: own.token, json: false });
    assert.equal(json.body.chat_id, own.chat_id);
    assert.equal((await call(backend, 'DELETE', 'privacy/delete', { token: own.token, json: false })).status, 200);
    assert.equal((await call(backend, 'GET', 'privacy/export/json', { token: own.token, json: false })).status, 401);
  });
});

describe('settings host', () => {
  let backend;
  before(async () => { backend = await startBackend(); });
  after(() => backend.close());

  async function fetchSettings(botKey, headers = DEFAULT_HEADERS) {
    const response = await fetch(new URL(`/settings/${botKey}.json`, backend.url), { headers });
    return { status: response.status, text: await response.text() };
  }

  it('serves a full document that decodes, with languages, texts, colours and feedback forms', async () => {
    const { status, text } = await fetchSettings('any-bot');
    assert.equal(status, 200);
    const doc = JSON.parse(text);
    assertShape(doc, wire.settingsDocument, 'settings');
    assert.deepEqual(Object.keys(doc.text).sort(), [...wire.TEXT_KEYS].sort());
    assert.equal(doc.maintenance_alert.alert_enabled, false);
    assert.deepEqual(doc.settings.feedback_settings.en.forms.map((f) => f.trigger_type), ['bot_conversation', 'handover_conversation']);
  });

  it('refuses a fetch without the default headers and serves a document a test put in place', async () => {
    assert.equal((await fetchSettings('any-bot', {})).status, 400);
    await control(backend, 'PUT', 'settings/small-bot', { settings: { id: 7, name: 'Small', languages: [] }, style: {}, text: {} });
    assert.deepEqual(JSON.parse((await fetchSettings('small-bot')).text).settings, { id: 7, name: 'Small', languages: [] });
    await control(backend, 'PUT', 'settings/broken-bot', '{"settings": ');
    assert.equal((await fetchSettings('broken-bot')).text, '{"settings": ');
  });
});
