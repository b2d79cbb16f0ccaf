'use strict';
// Control API for tests: publish events, drop sockets, shape the realtime handshake, inject
// failures, issue user tokens, make push payloads and read what the client sent.
const jwt = require('./jwt');
const pushcrypto = require('./pushcrypto');
const { HttpError } = require('./rest');

const TAKEOVER_STATES = {
  none: {},
  requested: { has_requested_takeover: true, taken_over: false, supports_attachments: false },
  started: { has_requested_takeover: false, taken_over: true, supports_attachments: true },
  ended: { has_requested_takeover: false, taken_over: false, supports_attachments: false },
};

function parseJson(rawBody) {
  if (rawBody.length === 0) return {};
  try {
    return JSON.parse(rawBody.toString('utf8'));
  } catch {
    throw new HttpError(400, 'control body is not JSON');
  }
}

function requireChat(backend, ref) {
  const chat = backend.chats.find(decodeURIComponent(ref));
  if (!chat) throw new HttpError(404, `no chat ${JSON.stringify(ref)} (use a chat id, a chat token or "current")`);
  return chat;
}

// Microseconds since the epoch, taken just before a frame is written, so a
// receiver on this machine can tell how long delivery took.
function wallClockMicros() {
  return Math.round((performance.timeOrigin + performance.now()) * 1000);
}

function nonNegative(value, name) {
  if (value === undefined) return undefined;
  if (typeof value !== 'number' || !Number.isFinite(value)) throw new HttpError(400, `${name} must be a number`);
  return value;
}

function chatDetails(chat) {
  return {
    ...chat.summary(),
    context: chat.context || null,
    messages: chat.messages,
    buttonClicks: chat.buttonClicks,
    feedback: chat.feedback,
    forms: [...chat.forms.values()].map((f) => ({ id: f.id, submissionId: f.submission_id, submissions: chat.formSubmissions.get(f.submission_id) || [] })),
    attachments: [...chat.attachments.values()].map(({ bytes, ...a }) => ({ ...a, uploadedBytes: bytes ? bytes.length : null })),
    push: chat.push,
  };
}

// Message for a test: scenario-style keys (text, buttons, images, video, form, sender) plus raw
// wire keys under "fields".
function controlMessage(backend, chat, body) {
  const step = { text: body.text ?? '', ...body };
  const fields = { ...backend.bot.messageFields(chat, step), ...(body.fields || {}) };
  if (body.sender && body.sender !== 'BOT') fields.from_bot = false;
  return backend.chats.makeMessage(chat, fields);
}

const routes = [
  ['GET', /^health$/, (b) => ({ ok: true, url: b.url, appKey: b.options.appKey })],
  ['POST', /^reset$/, (b, body) => {
    b.requests.length = 0;
    b.faults.length = 0;
    b.authentications.length = 0;
    b.realtime.frames.length = 0;
    b.realtime.resetBehaviour();
    b.settingsOverrides.clear();
    if (body.chats) for (const chat of b.chats.all()) b.chats.remove(chat);
    return { ok: true };
  }],
  ['GET', /^requests$/, (b, body, m, url) => {
    const since = Number(url.searchParams.get('since') || 0);
    const endpoint = url.searchParams.get('endpoint');
    return { requests: b.requests.filter((r) => r.seq > since && (!endpoint || r.endpoint === endpoint)) };
  }],
  ['DELETE', /^requests$/, (b) => {
    b.requests.length = 0;
    return { ok: true };
  }],
  ['GET', /^chats$/, (b) => ({ chats: b.chats.all().map((c) => c.summary()) })],
  ['GET', /^chats\/([^/]+)$/, (b, body, m) => chatDetails(requireChat(b, m[1]))],
  ['POST', /^chats\/([^/]+)\/messages$/, (b, body, m) => {
    const chat = requireChat(b, m[1]);
    const message = controlMessage(b, chat, body);
    if (body.history !== false) chat.messages.push(message);
    const receivers = body.publish === false ? 0 : b.realtime.publish(chat.channel, 'message', message);
    return { message, receivers };
  }],
  ['POST', /^chats\/([^/]+)\/flood$/, async (b, body, m) => {
    const chat = requireChat(b, m[1]);
    const count = nonNegative(body.count, 'count') ?? 1000;
    const intervalMs = nonNegative(body.intervalMs, 'intervalMs') ?? 0;
    const first = nonNegative(body.first, 'first') ?? 1;
    const started = Date.now();
    const sent = await b.realtime.publishMany(chat.channel, 'message', count, (i) => {
      const text = body.text ? `${body.text} ${first + i}` : `flood ${first + i}`;
      // Wall-clock times: a burst must not push the chat's clock ahead of real time.
      const message = b.chats.makeMessage(chat, {
        message: body.stamp ? `${text} @${wallClockMicros()}` : text,
        created: new Date().toISOString(),
      });
      if (body.history) chat.messages.push(message);
      return message;
    }, intervalMs);
    return { sent, ms: Date.now() - started };
  }],
  ['POST', /^chats\/([^/]+)\/events$/, (b, body, m) => {
    const chat = requireChat(b, m[1]);
    if (typeof body.event !== 'string') throw new HttpError(400, 'body.event must be a string');
    return { receivers: b.realtime.publish(chat.channel, body.event, body.data ?? {}) };
  }],
  ['POST', /^channels\/([^/]+)\/events$/, (b, body, m) => {
    if (typeof body.event !== 'string') throw new HttpError(400, 'body.event must be a string');
    return { receivers: b.realtime.publish(decodeURIComponent(m[1]), body.event, body.data ?? {}) };
  }],
  ['POST', /^chats\/([^/]+)\/takeover$/, (b, body, m) => {
    const chat = requireChat(b, m[1]);
    let data = body.data;
    if (body.state !== undefined) {
      if (!(body.state in TAKEOVER_STATES)) throw new HttpError(400, `body.state must be one of ${Object.keys(TAKEOVER_STATES).join(', ')}`);
      chat.handover = body.state;
      data = { ...TAKEOVER_STATES[body.state], ...(body.data || {}) };
      if (body.state === 'started' && !data.name) Object.assign(data, { name: b.bot.agentInfo(chat).agent, avatar: b.bot.agentInfo(chat).avatar });
    }
    if (data === undefined) throw new HttpError(400, 'body needs "state" or "data"');
    return { data, receivers: b.realtime.publish(chat.channel, 'takeover', data) };
  }],
  ['POST', /^chats\/([^/]+)\/trigger$/, (b, body, m) => {
    const chat = requireChat(b, m[1]);
    if (!b.bot.dialogueExists(body.dialogue)) throw new HttpError(404, `no dialogue ${JSON.stringify(body.dialogue)}`);
    return { firstMessageId: b.bot.trigger(chat, body.dialogue) };
  }],
  ['POST', /^chats\/([^/]+)\/drop$/, (b, body, m) => {
    const chat = requireChat(b, m[1]);
    return { dropped: b.realtime.dropChannel(chat.channel, body) };
  }],
  ['POST', /^chats\/([^/]+)\/push$/, (b, body, m) => {
    const chat = requireChat(b, m[1]);
    if (!chat.push) throw new HttpError(409, 'the chat has not registered for notifications');
    const { encryptionKey: key, encryptionIV: iv } = chat.push;
    const payload = {
      aps: { alert: { title: 'New message', body: 'Open the app to read it' }, 'mutable-content': 1 },
      chat_id: pushcrypto.encrypt(chat.chatId, key, iv),
      notification_source: 'TALVIK',
      title: pushcrypto.encrypt(body.title ?? 'New message', key, iv),
      body: pushcrypto.encrypt(body.body ?? 'You have a new message', key, iv),
    };
    if (body.tamper) {
      const field = body.tamper === true ? 'body' : body.tamper;
      if (!['chat_id', 'title', 'body'].includes(field)) throw new HttpError(400, 'body.tamper must be true, "chat_id", "title" or "body"');
      payload[field] = pushcrypto.tamper(payload[field]);
    }
    return { payload, encryptionKey: key, encryptionIV: iv };
  }],
  ['POST', /^realtime$/, (b, body) => b.realtime.setBehaviour({
    refuseUpgradesMs: nonNegative(body.refuseUpgradesMs, 'refuseUpgradesMs'),
    delayUpgradeMs: nonNegative(body.delayUpgradeMs, 'delayUpgradeMs'),
    delayEstablishedMs: nonNegative(body.delayEstablishedMs, 'delayEstablishedMs'),
  })],
  ['GET', /^realtime$/, (b) => ({
    behaviour: b.realtime.behaviour(),
    sockets: b.realtime.describe(),
    channels: Object.fromEntries([...b.realtime.channels].map(([name, members]) => [name, members.size])),
  })],
  ['POST', /^realtime\/drop$/, (b, body) => ({ dropped: b.realtime.dropAll(body) })],
  ['POST', /^realtime\/ping$/, (b) => ({ pinged: b.realtime.pingAll() })],
  ['GET', /^realtime\/frames$/, (b, body, m, url) => {
    const since = Number(url.searchParams.get('since') || 0);
    return { frames: b.realtime.frames.filter((f) => f.seq > since) };
  }],
  ['POST', /^fail$/, (b, body) => {
    const count = nonNegative(body.count, 'count') ?? 1;
    if (body.status === undefined && body.delayMs === undefined) throw new HttpError(400, 'body needs "status" or "delayMs"');
    nonNegative(body.status, 'status');
    nonNegative(body.delayMs, 'delayMs');
    if (body.handled !== undefined && typeof body.handled !== 'boolean') throw new HttpError(400, '"handled" must be true or false');
    b.faults.push({ endpoint: body.endpoint, status: body.status, delayMs: body.delayMs, body: body.body, handled: body.handled === true, remaining: count });
    return { faults: b.faults };
  }],
  ['DELETE', /^fail$/, (b) => {
    b.faults.length = 0;
    return { faults: [] };
  }],
  ['POST', /^jwt$/, (b, body) => jwt.issue({
    sub: body.sub,
    expiresIn: nonNegative(body.expiresIn, 'expiresIn') ?? 3600,
    claims: body.claims,
  }, b.options.jwtSecret)],
  ['GET', /^authentications$/, (b) => ({ authentications: b.authentications })],
  ['PUT', /^settings\/([^/]+)$/, (b, body, m, url, rawBody) => {
    const text = rawBody.toString('utf8');
    let doc;
    try {
      doc = { json: JSON.parse(text) };
    } catch {
      doc = { text };
    }
    b.settingsOverrides.set(decodeURIComponent(m[1]), doc);
    return { ok: true, json: doc.json !== undefined };
  }],
  ['DELETE', /^settings\/([^/]+)$/, (b, body, m) => {
    b.settingsOverrides.delete(decodeURIComponent(m[1]));
    return { ok: true };
  }],
];

async function handle(backend, req, res, url, rawBody, send) {
  const rest = url.pathname.slice('/__control/'.length);
  try {
    const matching = routes.filter(([, pattern]) => pattern.test(rest));
    const route = matching.find(([method]) => method === req.method);
    if (!route) {
      throw new HttpError(matching.length ? 405 : 404, matching.length
        ? `control ${rest} expects ${matching.map(([method]) => method).join(' or ')}`
        : `no control endpoint ${req.method} ${rest}`);
    }
    const body = req.method === 'PUT' ? {} : parseJson(rawBody);
    const result = await route[2](backend, body, route[1].exec(rest), url, rawBody);
    send(res, { status: 200, json: result });
  } catch (error) {
    if (!(error instanceof HttpError)) backend.warn(`control ${rest} failed: ${error.stack || error}`);
    send(res, { status: error.status || 500, json: { error: error.message } });
  }
}

module.exports = { handle };
