'use strict';
// The dev backend: one HTTP(S) server on 127.0.0.1 carrying the REST endpoints, the settings
// files, the upload storage, a few images, the realtime WebSocket endpoint and the control API.
const fs = require('node:fs');
const http = require('node:http');
const https = require('node:https');
const path = require('node:path');
const crypto = require('node:crypto');
const Pusher = require('pusher');
const { ChatStore } = require('./chats');
const { Bot } = require('./bot');
const { RealtimeHub } = require('./realtime');
const rest = require('./rest');
const control = require('./control');
const { defaultSettings, deepMerge } = require('./settings');
const { gradientPng } = require('./png');

const HOST = '127.0.0.1';
const REQUEST_LOG_LIMIT = 10000;
const MAX_BODY_BYTES = 32 * 1024 * 1024;
const DEFAULT_SCENARIO = path.join(__dirname, '..', 'scenarios', 'default.json');

const png = (width, height, from, to) => () => ({ bytes: gradientPng(width, height, from, to), type: 'image/png' });
const ASSETS = {
  'avatar.png': png(64, 64, [0, 105, 255], [120, 200, 255]),
  'agent.png': png(64, 64, [255, 140, 0], [255, 220, 120]),
  'rating-1.png': png(32, 32, [220, 40, 40], [255, 160, 160]),
  'rating-2.png': png(32, 32, [220, 180, 0], [255, 240, 150]),
  'rating-3.png': png(32, 32, [20, 160, 60], [160, 240, 180]),
  'carousel-1.png': png(320, 180, [29, 43, 58], [0, 105, 255]),
  'carousel-2.png': png(320, 180, [0, 105, 255], [255, 255, 255]),
  'carousel-3.png': png(320, 180, [255, 140, 0], [29, 43, 58]),
  'help.html': () => ({
    bytes: Buffer.from('<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>Help</title></head>'
      + '<body><h1>Help</h1><p>This page is served by the dev backend.</p></body></html>\n'),
    type: 'text/html; charset=utf-8',
  }),
  // Not a playable video: players in tests only record what they were given.
  'intro.mp4': () => ({ bytes: Buffer.alloc(16), type: 'video/mp4' }),
  'video-thumbnail.png': png(48, 27, [10, 10, 10], [200, 30, 30]),
  'logo.svg': () => ({
    bytes: Buffer.from('<svg xmlns="http://www.w3.org/2000/svg" width="120" height="40">'
      + '<rect width="120" height="40" fill="#0069FF"/></svg>\n'),
    type: 'image/svg+xml',
  }),
  // Text that claims to be an image but is a web page.
  'page.svg': () => ({ bytes: Buffer.from('<html><body><script>alert(1)</script>Hi</body></html>\n'), type: 'image/svg+xml' }),
  'manual.pdf': () => ({
    bytes: Buffer.from('%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n'
      + '2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n'),
    type: 'application/pdf',
  }),
};

function loadScenario(file) {
  const text = fs.readFileSync(file, 'utf8');
  try {
    return JSON.parse(text);
  } catch (error) {
    throw new Error(`scenario ${file} is not JSON: ${error.message}`);
  }
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > MAX_BODY_BYTES) {
        reject(new rest.HttpError(413, `body larger than ${MAX_BODY_BYTES} bytes`));
        req.destroy();
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

function send(res, { status = 200, json, raw, contentType }) {
  if (res.headersSent || res.destroyed) return;
  const body = raw !== undefined ? raw : Buffer.from(JSON.stringify(json === undefined ? {} : json));
  res.writeHead(status, {
    'Content-Type': raw !== undefined ? contentType || 'application/octet-stream' : 'application/json; charset=utf-8',
    'Content-Length': body.length,
    'Cache-Control': 'no-store',
  });
  res.end(body);
}

function errorBody(error) {
  const body = { error: error.message };
  if (error.problems) body.problems = error.problems;
  return body;
}

class DevBackend {
  constructor(options = {}) {
    this.options = {
      port: 0,
      tls: null,
      appKey: 'talvik-dev-key',
      appSecret: 'talvik-dev-secret',
      appId: '1',
      jwtSecret: 'talvik-dev-jwt-secret',
      timeScale: 1,
      echoUserMessages: false,
      quiet: false,
      ...options,
    };
    const scenario = this.options.scenario || loadScenario(this.options.scenarioFile || DEFAULT_SCENARIO);
    this.scenario = scenario;
    this.chats = new ChatStore();
    this.bot = new Bot(scenario, this, { timeScale: this.options.timeScale });
    this.pusher = new Pusher({ appId: this.options.appId, key: this.options.appKey, secret: this.options.appSecret, host: HOST });
    this.realtime = new RealtimeHub({
      appKey: this.options.appKey,
      signature: (socketId, channel) => this.signature(socketId, channel),
      log: (line) => this.warn(line),
    });
    this.requests = [];
    this.requestSeq = 0;
    this.faults = [];
    this.authentications = [];
    this.attachmentOwners = new Map();
    this.settingsOverrides = new Map();
    this.assetCache = new Map();
    this.timers = new Set();
    this.closed = false;
    this.server = null;
  }

  // --- services used by the bot, the REST routes and the control API ---

  signature(socketId, channel) {
    return this.pusher.authorizeChannel(socketId, channel).auth;
  }

  warn(line) {
    if (!this.options.quiet) process.stderr.write(`dev-backend: ${line}\n`);
  }

  sleep(ms) {
    return new Promise((resolve) => {
      if (this.closed) return;
      const timer = setTimeout(() => {
        this.timers.delete(timer);
        resolve();
      }, Math.max(0, ms));
      this.timers.add(timer);
    });
  }

  reserveMessageId() {
    return this.chats.nextMessageId();
  }

  // Keeps a message in the chat's history and publishes it on the chat's channel.
  say(chat, fields, { publish = true } = {}) {
    const message = this.chats.makeMessage(chat, fields);
    chat.messages.push(message);
    if (publish) this.realtime.publish(chat.channel, 'message', message);
    return message;
  }

  takeover(chat, dto) {
    this.realtime.publish(chat.channel, 'takeover', dto);
  }

  makeForm(chat, def) {
    const now = this.chats.clock.next();
    const form = {
      id: def.id || crypto.randomUUID(),
      created_at: now,
      updated_at: now,
      submit_dialogue_id: def.submitDialogue || 'form-submitted',
      cancel_dialogue_id: def.cancelDialogue || 'form-cancelled',
      language_code: chat.languageCode,
      texts: {
        submit_button_text: def.submitText || 'Submit',
        cancel_button_text: def.cancelText || 'Cancel',
        cancel_text: def.cancelledText || 'Form cancelled',
        error_text: def.errorText || 'Please check your answers',
        unanswered_text: def.unansweredText || 'The form was not answered',
      },
      fields: (def.fields || []).map((f, order) => {
        const field = {
          input_type: f.type || 'TEXT',
          required: Boolean(f.required),
          order,
          slug: f.slug,
          texts: { label: f.label },
        };
        if (f.placeholder) field.texts.placeholder_text = f.placeholder;
        if (f.help) field.texts.help_text = f.help;
        if (f.options || f.step !== undefined) {
          field.attributes = {};
          if (f.step !== undefined) field.attributes.step = f.step;
          if (f.options) field.attributes.options = f.options.map((o, i) => ({ id: `${f.slug}-${i}`, label: o, value: o }));
        }
        const validator = {};
        if (f.min !== undefined) validator.minimum = f.min;
        if (f.max !== undefined) validator.maximum = f.max;
        if (f.maxLength !== undefined) validator.max_length = f.maxLength;
        if (f.pattern !== undefined) validator.pattern = f.pattern;
        if (Object.keys(validator).length) field.validators = [validator];
        return field;
      }),
      submission_id: crypto.randomUUID(),
    };
    if (def.title) form.texts.title = def.title;
    chat.forms.set(form.submission_id, form);
    return form;
  }

  // Uploaded files are scanned "clean" a moment later; files sent from the composer or an upload
  // button come back as a message of their own.
  completeUploads(chat, attachments, body) {
    const chatMessageId = body.temporaryChatMessageId;
    this.sleep(200 * this.options.timeScale).then(() => {
      for (const a of attachments) a.status = 'CLEAN';
      if (chatMessageId === undefined) return;
      const records = attachments.map(rest.attachmentRecord);
      this.say(chat, {
        id: chatMessageId,
        message: '',
        sender: attachments[0].sender,
        from_bot: false,
        exchange_type: 'user_says',
        attachment_ids: attachments.map((a) => a.id),
      }, { publish: false });
      this.realtime.publish(chat.channel, 'message-attachments-updated', { attachments: records, chatMessageId });
    });
  }

  settingsFor(botKey, baseUrl) {
    if (this.settingsOverrides.has(botKey)) return this.settingsOverrides.get(botKey);
    const bot = this.bot.botInfo;
    const doc = defaultSettings({ botId: bot.id, botName: bot.name, baseUrl });
    return { json: this.scenario.settings ? deepMerge(doc, this.scenario.settings) : doc };
  }

  // --- request log and injected failures ---

  logRequest(entry) {
    this.requestSeq += 1;
    const logged = { seq: this.requestSeq, at: new Date().toISOString(), ...entry };
    this.requests.push(logged);
    if (this.requests.length > REQUEST_LOG_LIMIT) this.requests.shift();
    return logged;
  }

  // A rule without an endpoint matches every request except the image assets.
  takeFault(endpoint) {
    const index = this.faults.findIndex((f) => (f.endpoint ? f.endpoint === endpoint : endpoint !== 'assets'));
    if (index < 0) return null;
    const fault = this.faults[index];
    fault.remaining -= 1;
    if (fault.remaining <= 0) this.faults.splice(index, 1);
    return fault;
  }

  // --- HTTP ---

  baseUrl(req) {
    const scheme = this.options.tls ? 'https' : 'http';
    return `${scheme}://${req.headers.host || `${HOST}:${this.port}`}`;
  }

  async handle(req, res) {
    const url = new URL(req.url, 'http://localhost');
    let rawBody;
    try {
      rawBody = await readBody(req);
    } catch (error) {
      send(res, { status: error.status || 400, json: errorBody(error) });
      return;
    }
    if (url.pathname.startsWith('/__control/')) {
      await control.handle(this, req, res, url, rawBody, send);
      return;
    }
    const ctx = {
      backend: this,
      req,
      url,
      headers: req.headers,
      query: url.searchParams,
      queryList: [...url.searchParams.entries()],
      rawBody,
      baseUrl: this.baseUrl(req),
    };
    const { endpoint, run } = this.resolve(req.method, url.pathname, ctx);
    const entry = this.logRequest({
      method: req.method,
      path: url.pathname,
      endpoint,
      query: ctx.queryList,
      headers: { ...req.headers },
      body: this.parsedBody(rawBody, req.headers['content-type']),
      bodyBytes: rawBody.length,
    });
    const answer = (result) => {
      entry.status = result.status || 200;
      if (result.json && result.json.error) entry.error = result.json.error;
      send(res, result);
    };
    const fault = this.takeFault(endpoint);
    // A fault either stands in for the request or, once it was carried out,
    // for its answer: a send stored and published whose answer is late or lost.
    const injected = async () => {
      if (fault.delayMs) await this.sleep(fault.delayMs);
      if (!fault.status) return false;
      answer({ status: fault.status, json: fault.body !== undefined ? fault.body : { error: `injected failure ${fault.status}` } });
      return true;
    };
    if (fault && !fault.handled && (await injected())) return;
    let result;
    try {
      result = await run();
    } catch (error) {
      if (!(error instanceof rest.HttpError)) {
        this.warn(`${req.method} ${url.pathname} failed: ${error.stack || error}`);
      }
      result = { status: error.status || 500, json: errorBody(error) };
    }
    if (fault && fault.handled && (await injected())) return;
    answer(result);
  }

  parsedBody(rawBody, contentType) {
    if (rawBody.length === 0) return null;
    if (contentType && !/json/i.test(contentType)) return null;
    try {
      return JSON.parse(rawBody.toString('utf8'));
    } catch {
      return null;
    }
  }

  // Answers the endpoint name for the log and the function that produces the answer.
  resolve(method, pathname, ctx) {
    const settings = /^(.*)\/settings\/([^/]+)\.json$/.exec(pathname);
    if (settings) return { endpoint: 'settings', run: () => this.serveSettings(method, decodeURIComponent(settings[2]), ctx) };
    const storage = /^\/storage\/([^/]+)$/.exec(pathname);
    if (storage) return { endpoint: 'storage', run: () => this.serveUpload(method, storage[1], ctx) };
    const asset = /^\/assets\/([^/]+)$/.exec(pathname);
    if (asset) return { endpoint: 'assets', run: () => this.serveAsset(method, asset[1]) };
    if (pathname === '/oembed' || pathname === '/api/oembed.json') {
      return { endpoint: 'oembed', run: () => this.serveOEmbed(method, ctx) };
    }
    const candidates = rest.matchingRoutes(pathname);
    const route = candidates.find((r) => r.method === method);
    if (route) {
      return {
        endpoint: route.name,
        run: () => {
          ctx.match = route.pattern.exec(pathname);
          return route.handle(rest.prepare(route, ctx));
        },
      };
    }
    if (candidates.length) {
      const expected = candidates.map((r) => r.method).join(' or ');
      return { endpoint: candidates[0].name, run: () => { throw new rest.HttpError(405, `${candidates[0].name} expects ${expected}, got ${method}`); } };
    }
    return { endpoint: null, run: () => { throw new rest.HttpError(404, `no endpoint for ${method} ${pathname}`); } };
  }

  serveSettings(method, botKey, ctx) {
    if (method !== 'GET') throw new rest.HttpError(405, `settings expects GET, got ${method}`);
    const problems = rest.missingDefaultHeaders(ctx.headers);
    if (problems.length) throw rest.badRequest(problems);
    const doc = this.settingsFor(botKey, ctx.baseUrl);
    if (doc.text !== undefined) return { status: 200, raw: Buffer.from(doc.text), contentType: 'application/json' };
    return { status: 200, json: doc.json };
  }

  serveUpload(method, id, ctx) {
    if (method !== 'PUT') throw new rest.HttpError(405, `storage expects PUT, got ${method}`);
    const chat = this.attachmentOwners.get(id);
    if (!chat || !chat.attachments.has(id)) throw new rest.HttpError(404, `no attachment ${id} announced`);
    const attachment = chat.attachments.get(id);
    const problems = rest.missingDefaultHeaders(ctx.headers);
    const expect = (name, value) => {
      if (ctx.headers[name] === undefined) problems.push(`missing header ${name}`);
      else if (ctx.headers[name] !== value) problems.push(`header ${name} must be ${JSON.stringify(value)}, got ${JSON.stringify(ctx.headers[name])}`);
    };
    expect('x-goog-upload-bot-id', String(chat.botId));
    expect('x-goog-upload-chat-id', chat.chatId);
    expect('content-type', attachment.type);
    if (ctx.rawBody.length === 0) problems.push('body is empty');
    if (problems.length) throw rest.badRequest(problems);
    attachment.bytes = ctx.rawBody;
    return { status: 200, json: {} };
  }

  // An oEmbed answer for any video URL, its thumbnail one of the assets.
  serveOEmbed(method, ctx) {
    if (method !== 'GET') throw new rest.HttpError(405, `oembed expects GET, got ${method}`);
    const video = ctx.query.get('url');
    if (!video) throw new rest.HttpError(400, 'oembed expects the query key url');
    if (ctx.query.get('format') !== 'json') throw new rest.HttpError(400, 'oembed expects format=json');
    return {
      status: 200,
      json: {
        title: `Video ${video}`, author_name: 'Dev backend', author_url: ctx.baseUrl, type: 'video',
        height: 270, width: 480, version: '1.0', provider_name: 'Dev backend', provider_url: ctx.baseUrl,
        thumbnail_height: 27, thumbnail_width: 48, thumbnail_url: `${ctx.baseUrl}/assets/video-thumbnail.png`,
        html: `<iframe src="${video}"></iframe>`,
      },
    };
  }

  serveAsset(method, name) {
    if (method !== 'GET') throw new rest.HttpError(405, `assets expects GET, got ${method}`);
    if (!Object.prototype.hasOwnProperty.call(ASSETS, name)) throw new rest.HttpError(404, `no asset ${name}`);
    if (!this.assetCache.has(name)) this.assetCache.set(name, ASSETS[name]());
    const asset = this.assetCache.get(name);
    return { status: 200, raw: asset.bytes, contentType: asset.type };
  }

  // --- lifecycle ---

  start() {
    const handler = (req, res) => {
      this.handle(req, res).catch((error) => {
        this.warn(`unhandled: ${error.stack || error}`);
        send(res, { status: 500, json: { error: String(error) } });
      });
    };
    this.server = this.options.tls
      ? https.createServer({ cert: this.options.tls.cert, key: this.options.tls.key }, handler)
      : http.createServer(handler);
    // Long keep-alive so a client's reused connection is not closed under it between calls.
    this.server.keepAliveTimeout = 65000;
    this.server.headersTimeout = 66000;
    this.server.on('upgrade', (req, socket, head) => {
      socket.on('error', () => {});
      this.realtime.handleUpgrade(req, socket, head);
    });
    return new Promise((resolve, reject) => {
      this.server.once('error', reject);
      this.server.listen(this.options.port, HOST, () => {
        this.server.off('error', reject);
        this.port = this.server.address().port;
        resolve(this);
      });
    });
  }

  get url() {
    return `${this.options.tls ? 'https' : 'http'}://${HOST}:${this.port}`;
  }

  close() {
    this.closed = true;
    for (const timer of this.timers) clearTimeout(timer);
    this.timers.clear();
    this.realtime.close();
    if (!this.server) return Promise.resolve();
    return new Promise((resolve) => {
      this.server.close(() => resolve());
      this.server.closeAllConnections();
    });
  }
}

module.exports = { DevBackend, HOST, DEFAULT_SCENARIO, loadScenario };
