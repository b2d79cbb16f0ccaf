'use strict';
// The chat backend's REST endpoints. Each route states its method, header set, query items and
// body shape; requests that do not match answer 400 with every problem named.
const crypto = require('node:crypto');
const bodies = require('./bodies');
const { validate } = require('./shape');
const jwt = require('./jwt');
const pushcrypto = require('./pushcrypto');

const DEFAULT_HEADERS = [
  'talvik-chat-client',
  'talvik-chat-uuid',
  'talvik-chat-version',
  'talvik-host-app-name',
  'talvik-host-app-package',
  'talvik-host-app-version',
  'talvik-host-app-version-code',
];
const TOKEN_HEADER = 'talvik-chatbubble-token';
const BOT_KEY_HEADER = 'talvik-bot-key';
const BOOL_TEXT = ['true', 'false'];
const SERVER_TIMESTAMP = /^(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2})(\.\d{3})?(Z|[+-]\d{4})$/;

class HttpError extends Error {
  constructor(status, message, problems) {
    super(message);
    this.status = status;
    this.problems = problems;
  }
}

function badRequest(problems) {
  return new HttpError(400, `bad request: ${problems.join('; ')}`, problems);
}

function missingDefaultHeaders(headers) {
  return DEFAULT_HEADERS.filter((name) => headers[name] === undefined).map((name) => `missing header ${name}`);
}

function isJsonContentType(value) {
  return typeof value === 'string' && /^application\/json\s*(;.*)?$/i.test(value.trim());
}

// Header sets of the endpoints: t = chat token, j = JSON content type, b = bot key, a = bearer.
function headerProblems(headers, set) {
  const problems = [];
  if (set.includes('t') && !headers[TOKEN_HEADER]) problems.push(`missing header ${TOKEN_HEADER}`);
  if (set.includes('b') && !headers[BOT_KEY_HEADER]) problems.push(`missing header ${BOT_KEY_HEADER}`);
  if (set.includes('j') && !isJsonContentType(headers['content-type'])) {
    problems.push(`header content-type must be application/json, got ${JSON.stringify(headers['content-type'] ?? null)}`);
  }
  if (set.includes('a')) {
    const auth = headers.authorization;
    if (auth === undefined) problems.push('missing header authorization');
    else if (!/^Bearer( |$)/.test(auth)) problems.push('header authorization must start with "Bearer "');
  }
  return problems;
}

// `rules` maps each allowed query name to a checker answering a problem text or nothing.
function queryProblems(queryList, rules) {
  const problems = [];
  const seen = new Set();
  for (const [name, value] of queryList) {
    if (seen.has(name)) problems.push(`query item ${name} is repeated`);
    seen.add(name);
    if (!(name in rules)) problems.push(`query item ${name} is not expected`);
    else if (rules[name].check) {
      const problem = rules[name].check(value);
      if (problem) problems.push(`query item ${name} ${problem}`);
    }
  }
  for (const [name, rule] of Object.entries(rules)) {
    if (rule.required && !seen.has(name)) problems.push(`missing query item ${name}`);
  }
  return problems;
}

const nonEmpty = { check: (v) => (v === '' ? 'is empty' : null) };
const boolText = { check: (v) => (BOOL_TEXT.includes(v) ? null : `must be "true" or "false", got ${JSON.stringify(v)}`) };

function parseTimestamp(text) {
  const match = SERVER_TIMESTAMP.exec(text);
  if (!match) return NaN;
  const zone = match[3] === 'Z' ? 'Z' : `${match[3].slice(0, 3)}:${match[3].slice(3)}`;
  return Date.parse(`${match[1]}${match[2] || ''}${zone}`);
}

const timestampQuery = {
  required: true,
  check: (v) => (Number.isNaN(parseTimestamp(v)) ? `must be a UTC timestamp like 2024-03-05T14:07:09Z, got ${JSON.stringify(v)}` : null),
};

function ok(json = {}) {
  return { status: 200, json };
}

function safeName(name) {
  return name.replace(/[^A-Za-z0-9._-]/g, '_') || 'file';
}

function attachmentRecord(a) {
  return {
    name: a.name,
    type: a.type,
    status: a.status,
    sender: a.sender,
    temporary_id: a.temporaryId,
    size_kb: a.sizeKb,
    storage_path: a.storagePath,
    id: a.id,
    upload_url: a.uploadUrl,
  };
}

function transcriptHtml(chat) {
  const escape = (s) => String(s).replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
  const rows = chat.messages.map((m) => `<p><b>${escape(m.sender)}</b> <time>${escape(m.created)}</time><br>${escape(m.message)}</p>`);
  return `<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>Chat ${escape(chat.chatId)}</title></head><body>\n${rows.join('\n')}\n</body></html>\n`;
}

// Route table. `path` is matched at the end of the request path, after any API prefix.
const ROUTES = [
  {
    name: 'connect', method: 'POST', path: 'connect', headers: 'bj', bodyOptional: true, body: bodies.connect,
    query: { tz: { required: true, ...nonEmpty }, language_code: nonEmpty, trigger_dialogue_slug: nonEmpty, include_greeting: boolText, should_greet: boolText },
    handle(ctx) {
      const { backend, query } = ctx;
      const bot = backend.bot.botInfo;
      const chat = backend.chats.create({
        botKey: ctx.headers[BOT_KEY_HEADER],
        botId: bot.id,
        languageCode: query.get('language_code') || 'en',
        baseUrl: ctx.baseUrl,
        timeZone: query.get('tz'),
      });
      if (ctx.body && ctx.body.context) chat.context = { ...ctx.body.context };
      const greet = query.get('include_greeting') !== 'false' && query.get('should_greet') !== 'false';
      const greeting = greet ? backend.bot.greet(chat) : [];
      const slug = query.get('trigger_dialogue_slug');
      if (slug && backend.bot.dialogueExists(slug)) backend.bot.trigger(chat, slug);
      const answer = {
        chat_id: chat.chatId,
        token: chat.token,
        all_greetings_hide_input: false,
        bot_name: bot.name,
        bot_avatar: `${ctx.baseUrl}/assets/avatar.png`,
        bot_typing_duration: bot.typingDuration,
        bot_typing_indicator: bot.typingIndicator,
      };
      if (greeting.length) answer.greeting = greeting[0];
      return ok(answer);
    },
  },
  {
    name: 'auth/chat', method: 'POST', path: 'auth/chat', headers: 'bja', noBody: true,
    handle(ctx) {
      // HTTP drops trailing blanks, so "Bearer " with an empty token arrives as "Bearer".
      const token = ctx.headers.authorization.slice('Bearer '.length);
      const result = token === '' ? { error: 'empty bearer token' } : jwt.verify(token, ctx.backend.options.jwtSecret);
      ctx.backend.authentications.push({ at: new Date().toISOString(), ok: !result.error, error: result.error, claims: result.claims });
      if (result.error) throw new HttpError(401, `user token refused: ${result.error}`);
      return ok({});
    },
  },
  {
    name: 'auth/pusher', method: 'POST', path: 'auth/pusher', headers: 'tj', chat: true, body: bodies.pusherAuth,
    handle(ctx) {
      const { socket_id: socketId, channel_name: channel } = ctx.body;
      if (!/^\d+\.\d+$/.test(socketId)) throw badRequest([`body.socket_id ${JSON.stringify(socketId)} is not a socket id`]);
      if (channel !== ctx.chat.channel) {
        throw new HttpError(403, `body.channel_name ${JSON.stringify(channel)} is not this chat's channel ${ctx.chat.channel}`);
      }
      return ok({ auth: ctx.backend.signature(socketId, channel) });
    },
  },
  {
    name: 'message', method: 'POST', path: 'message', headers: 'tj', chat: true, body: bodies.userMessage,
    handle(ctx) {
      const { chat, backend, body } = ctx;
      if (body.new_context) chat.context = { ...(chat.context || {}), ...body.new_context };
      const message = backend.say(chat, { message: body.message, sender: 'USER', from_bot: false, exchange_type: 'user_says' }, { publish: backend.options.echoUserMessages });
      backend.bot.onUserText(chat, body.message);
      return ok({ created: message.created, id: message.id });
    },
  },
  {
    name: 'latest', method: 'GET', path: 'latest', headers: 'tj', chat: true, noBody: true,
    query: { timestamp: timestampQuery },
    handle(ctx) {
      const { chat } = ctx;
      return ok({
        chatMessages: chat.messagesSince(parseTimestamp(ctx.query.get('timestamp'))),
        takenOver: chat.handover === 'started',
        requestedTakeover: chat.handover === 'requested',
        buttonClicks: chat.buttonClicks,
        attachments: [...chat.attachments.values()].map(attachmentRecord),
        supports_attachments: chat.handover === 'started',
      });
    },
  },
  {
    name: 'button/click', method: 'POST', path: 'button/click', headers: 'tj', chat: true, body: bodies.buttonClick,
    handle(ctx) {
      const { chat, backend, body } = ctx;
      const message = chat.findMessage(body.chatMessage.id);
      if (!message) throw badRequest([`body.chatMessage.id ${JSON.stringify(body.chatMessage.id)} names no message of this chat`]);
      const problems = [];
      if (message.sender !== body.chatMessage.sender) {
        problems.push(`body.chatMessage.sender is ${JSON.stringify(body.chatMessage.sender)} but message ${message.id} was sent by ${message.sender}`);
      }
      const buttons = message.buttons || [];
      const button = body.button.id !== undefined
        ? buttons.find((b) => b.id === body.button.id)
        : buttons.find((b) => b.value === body.button.value);
      if (!button) problems.push(`body.button names no button of message ${message.id}`);
      else if (button.button_type !== body.button.button_type) {
        problems.push(`body.button.button_type is ${JSON.stringify(body.button.button_type)} but the button is ${JSON.stringify(button.button_type)}`);
      }
      if (problems.length) throw badRequest(problems);
      if (body.new_context) chat.context = { ...(chat.context || {}), ...body.new_context };
      chat.buttonClicks.push({ id: button.id, button_type: button.button_type, label: button.label, value: button.value, index: button.index });
      backend.bot.onButton(chat, body.button, button.label);
      return ok({});
    },
  },
  {
    name: 'trigger', method: 'POST', path: 'trigger', headers: 'tj', chat: true, body: bodies.trigger,
    handle(ctx) {
      const id = ctx.body.exchange_id;
      if (!ctx.backend.bot.dialogueExists(id)) throw new HttpError(404, `body.exchange_id ${JSON.stringify(id)} names no dialogue of the scenario`);
      return ok({ chatmessage_id: ctx.backend.bot.trigger(ctx.chat, id) });
    },
  },
  {
    name: 'form/submit', method: 'POST', path: 'form/submit', headers: 'tj', chat: true, body: bodies.formSubmit,
    handle(ctx) {
      const { chat, body } = ctx;
      const form = chat.forms.get(body.submission_id);
      if (!form) throw badRequest([`body.submission_id ${JSON.stringify(body.submission_id)} names no form sent in this chat`]);
      const slugs = new Set(form.fields.map((f) => f.slug));
      const unknown = Object.keys(body.context).filter((slug) => !slugs.has(slug));
      if (unknown.length) throw badRequest(unknown.map((slug) => `body.context.${slug} is not a field of form ${form.id}`));
      // Kept apart from the form itself, which is part of the message history the client reads.
      const submissions = chat.formSubmissions.get(form.submission_id) || [];
      chat.formSubmissions.set(form.submission_id, submissions.concat([{ context: body.context, state: body.state }]));
      return ok({
        form_submission_id: crypto.randomUUID(),
        form_id: form.id,
        state: body.state,
        updated_context: { _name: body.context.name || 'Dev User', _organization_name: 'Talvik Dev', ...body.context },
      });
    },
  },
  {
    name: 'feedback', method: 'POST', path: 'feedback', headers: 'tj', chat: true, body: bodies.feedback,
    handle(ctx) {
      ctx.chat.feedback.push(ctx.body.feedback);
      return ok({});
    },
  },
  {
    name: 'handover_cancel', method: 'POST', path: 'handover_cancel', headers: 'tj', chat: true, body: bodies.handoverCancel,
    handle(ctx) {
      ctx.backend.bot.endHandover(ctx.chat, 'cancel');
      return ok({});
    },
  },
  {
    name: 'user_left', method: 'PATCH', path: 'user_left', headers: 'tb', chat: true, noBody: true,
    handle(ctx) {
      const botKey = ctx.headers[BOT_KEY_HEADER];
      if (botKey !== ctx.chat.botKey) {
        throw badRequest([`header ${BOT_KEY_HEADER} is ${JSON.stringify(botKey)} but the chat belongs to bot ${JSON.stringify(ctx.chat.botKey)}`]);
      }
      ctx.chat.ended = true;
      return ok({});
    },
  },
  {
    name: 'privacy/delete', method: 'DELETE', path: 'privacy/delete', headers: 't', chat: true, noBody: true,
    handle(ctx) {
      ctx.backend.chats.remove(ctx.chat);
      return ok({});
    },
  },
  {
    name: 'privacy/export/json', method: 'GET', path: 'privacy/export/json', headers: 't', chat: true, noBody: true,
    handle(ctx) {
      return ok({ chat_id: ctx.chat.chatId, exported_at: new Date().toISOString(), messages: ctx.chat.messages });
    },
  },
  {
    name: 'privacy/export/html', method: 'GET', path: 'privacy/export/html', headers: 't', chat: true, noBody: true,
    handle(ctx) {
      return { status: 200, raw: Buffer.from(transcriptHtml(ctx.chat)), contentType: 'text/html; charset=utf-8' };
    },
  },
  {
    name: 'auth/notification_services', method: 'POST', path: 'auth/notification_services', headers: 'tj', chat: true, body: bodies.notificationServices,
    handle(ctx) {
      const keys = pushcrypto.newKeyMaterial();
      ctx.chat.push = {
        notificationToken: ctx.body.notification_token,
        bundleId: ctx.body.bundle_id,
        production: ctx.body.production,
        ...keys,
      };
      return ok({ encryption_key: keys.encryptionKey, encryption_iv: keys.encryptionIV });
    },
  },
  {
    name: 'attachment/create', method: 'POST', path: 'attachment/create', headers: 'tj', chat: true, body: bodies.attachmentCreate,
    handle(ctx) {
      const { chat, body } = ctx;
      const records = body.attachments.map((a) => {
        const id = crypto.randomUUID();
        const attachment = {
          id,
          name: a.name,
          type: a.type,
          status: 'PROCESSING',
          sender: a.sender,
          temporaryId: a.temporaryId,
          sizeKb: Math.floor(a.sizeKb),
          storagePath: `chats/${chat.chatId}/${id}/${safeName(a.name)}`,
          uploadUrl: `${ctx.baseUrl}/storage/${id}`,
          temporaryChatMessageId: body.temporaryChatMessageId,
          bytes: null,
        };
        chat.attachments.set(id, attachment);
        ctx.backend.attachmentOwners.set(id, chat);
        return attachmentRecord(attachment);
      });
      return ok({ attachments: records });
    },
  },
  {
    name: 'attachment/uploads-complete', method: 'POST', path: 'attachment/uploads-complete', headers: 'tj', chat: true, body: bodies.uploadsComplete,
    handle(ctx) {
      const { chat, body, backend } = ctx;
      const problems = [];
      if (body.chatMessageId === undefined && body.temporaryChatMessageId === undefined) {
        problems.push('body needs chatMessageId or temporaryChatMessageId');
      }
      const attachments = body.attachmentIds.map((id) => {
        const a = chat.attachments.get(id);
        if (!a) problems.push(`body.attachmentIds names unknown attachment ${id}`);
        return a;
      });
      if (problems.length) throw badRequest(problems);
      const pending = attachments.filter((a) => a.bytes === null);
      if (pending.length) throw new HttpError(409, `attachment ${pending[0].id} has not been uploaded`);
      backend.completeUploads(chat, attachments, body);
      return ok({});
    },
  },
  {
    name: 'attachment', method: 'GET', path: /^(.*?)\/attachment\/(.+)$/, headers: 't', chat: true, noBody: true,
    handle(ctx) {
      const ref = decodeURIComponent(ctx.match[2]);
      const attachment = ctx.chat.attachments.get(ref) || [...ctx.chat.attachments.values()].find((a) => a.storagePath === ref);
      if (!attachment || attachment.bytes === null) throw new HttpError(404, `no uploaded attachment ${JSON.stringify(ref)} in this chat`);
      return { status: 200, raw: attachment.bytes, contentType: attachment.type === 'text/*' ? 'text/plain' : attachment.type };
    },
  },
];

for (const route of ROUTES) {
  if (typeof route.path === 'string') {
    const escaped = route.path.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
    route.pattern = new RegExp(`^(.*)/${escaped}$`);
  } else {
    route.pattern = route.path;
  }
}

function matchingRoutes(pathname) {
  return ROUTES.filter((route) => route.pattern.test(pathname));
}

// Checks headers, query and body; answers the handler's context or throws HttpError.
function prepare(route, ctx) {
  const problems = [
    ...missingDefaultHeaders(ctx.headers),
    ...headerProblems(ctx.headers, route.headers),
    ...queryProblems(ctx.queryList, route.query || {}),
  ];
  const text = ctx.rawBody.toString('utf8');
  if (route.noBody) {
    if (ctx.rawBody.length > 0) problems.push(`${route.name} expects no body, got ${ctx.rawBody.length} bytes`);
  } else if (ctx.rawBody.length === 0) {
    if (!route.bodyOptional) problems.push('body is missing');
  } else {
    try {
      ctx.body = JSON.parse(text);
      problems.push(...validate(ctx.body, route.body));
    } catch {
      problems.push('body is not JSON');
    }
  }
  if (problems.length) throw badRequest(problems);
  if (route.chat) {
    ctx.chat = ctx.backend.chats.find(ctx.headers[TOKEN_HEADER]);
    if (!ctx.chat) throw new HttpError(401, `unknown chat token ${JSON.stringify(ctx.headers[TOKEN_HEADER])}`);
  }
  return ctx;
}

module.exports = { ROUTES, matchingRoutes, prepare, HttpError, badRequest, missingDefaultHeaders, DEFAULT_HEADERS, parseTimestamp, attachmentRecord };
