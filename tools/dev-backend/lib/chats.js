'use strict';
// Conversations held by the dev backend: ids, tokens, message history, hand-over state, push keys
// and attachments. Message records are kept in the wire shape the client decodes.
const crypto = require('node:crypto');

const CHANNEL_PREFIX = 'private-chatbubble-';

class Clock {
  constructor() {
    this.last = 0;
  }

  // Server timestamps strictly increase, so two messages never share a creation instant.
  next() {
    this.last = Math.max(Date.now(), this.last + 1);
    return new Date(this.last).toISOString();
  }
}

class Chat {
  constructor({ botKey, botId, languageCode, baseUrl, timeZone }) {
    this.chatId = crypto.randomUUID();
    this.token = crypto.randomBytes(16).toString('hex');
    this.sessionId = crypto.randomUUID();
    this.botKey = botKey;
    this.botId = botId;
    this.languageCode = languageCode;
    this.baseUrl = baseUrl;
    this.timeZone = timeZone;
    this.createdAt = new Date().toISOString();
    this.messages = [];
    this.buttonClicks = [];
    this.attachments = new Map();
    this.forms = new Map();
    this.formSubmissions = new Map();
    this.handover = 'none';
    this.agentReplies = 0;
    this.push = null;
    this.ended = false;
    this.feedback = [];
    this.work = Promise.resolve();
  }

  get channel() {
    return CHANNEL_PREFIX + this.token;
  }

  findMessage(id) {
    return this.messages.find((m) => m.id === id);
  }

  // Messages created at or after the given instant; the client asks with the creation text of
  // the newest message it holds, and duplicates are its own business to drop.
  messagesSince(instant) {
    return this.messages.filter((m) => Date.parse(m.created) >= instant);
  }

  summary() {
    return {
      chatId: this.chatId,
      token: this.token,
      channel: this.channel,
      botKey: this.botKey,
      languageCode: this.languageCode,
      createdAt: this.createdAt,
      handover: this.handover,
      ended: this.ended,
      messageCount: this.messages.length,
      pushRegistered: this.push !== null,
    };
  }
}

class ChatStore {
  constructor() {
    this.byToken = new Map();
    this.byId = new Map();
    this.latest = null;
    this.clock = new Clock();
    this.messageCounter = 0;
  }

  create(options) {
    const chat = new Chat(options);
    this.byToken.set(chat.token, chat);
    this.byId.set(chat.chatId, chat);
    this.latest = chat;
    return chat;
  }

  remove(chat) {
    this.byToken.delete(chat.token);
    this.byId.delete(chat.chatId);
    if (this.latest === chat) this.latest = null;
  }

  // A chat named by its token, its id, or "current" for the one connected last.
  find(ref) {
    if (ref === 'current') return this.latest;
    return this.byToken.get(ref) || this.byId.get(ref) || null;
  }

  byChannel(channel) {
    if (!channel.startsWith(CHANNEL_PREFIX)) return null;
    return this.byToken.get(channel.slice(CHANNEL_PREFIX.length)) || null;
  }

  all() {
    return [...this.byToken.values()];
  }

  nextMessageId() {
    this.messageCounter += 1;
    return `msg-${String(this.messageCounter).padStart(8, '0')}`;
  }

  // A message in the wire shape; `fields` holds wire keys that override the defaults.
  makeMessage(chat, fields) {
    const message = {
      id: this.nextMessageId(),
      session_id: chat.sessionId,
      bot_id: chat.botId,
      message: '',
      chat_source: 'mobile',
      chat_language_code: chat.languageCode,
      sender: 'BOT',
      exchange_type: 'dialogue',
      chat_id: chat.chatId,
      from_bot: true,
      message_format: 'txt',
      ...fields,
    };
    message.created = fields.created || this.clock.next();
    return message;
  }
}

module.exports = { ChatStore, Chat, CHANNEL_PREFIX };
