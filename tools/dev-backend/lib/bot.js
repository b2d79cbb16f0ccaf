'use strict';
// The scripted bot: reads a scenario (greeting, dialogues, rules, hand-over script) and speaks
// through the backend, which keeps each message in the chat's history and publishes it on the
// chat's private channel.
const crypto = require('node:crypto');

function pick(value, languageCode) {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return value;
  return value[languageCode] ?? value.en ?? Object.values(value)[0];
}

function fill(text, vars) {
  return String(text).replace(/\{(\w+)\}/g, (whole, name) => (name in vars ? vars[name] : whole));
}

// Relative asset paths in a scenario become absolute URLs of this backend.
function absolute(url, chat) {
  return typeof url === 'string' && url.startsWith('/') ? chat.baseUrl + url : url;
}

class ScenarioError extends Error {}

function validateScenario(scenario) {
  const problems = [];
  const dialogues = scenario.dialogues || {};
  const known = (id, where) => {
    if (!(id in dialogues)) problems.push(`${where} names unknown dialogue "${id}"`);
  };
  if (!Array.isArray(scenario.greeting || [])) problems.push('greeting must be a list of steps');
  for (const [i, rule] of (scenario.rules || []).entries()) {
    if (!rule.text && !rule.button) problems.push(`rules[${i}] needs "text" or "button"`);
    if (rule.text) {
      try {
        new RegExp(rule.text, 'i');
      } catch (error) {
        problems.push(`rules[${i}].text is not a regular expression: ${error.message}`);
      }
    }
    if (rule.run) known(rule.run, `rules[${i}]`);
    else if (!rule.handover) problems.push(`rules[${i}] needs "run" or "handover"`);
  }
  if (scenario.fallback) known(scenario.fallback, 'fallback');
  for (const [id, steps] of Object.entries(dialogues)) {
    if (!Array.isArray(steps)) problems.push(`dialogues.${id} must be a list of steps`);
    else steps.forEach((step, i) => { if (step.run) known(step.run, `dialogues.${id}[${i}]`); });
  }
  if (problems.length) throw new ScenarioError(`invalid scenario: ${problems.join('; ')}`);
  return scenario;
}

class Bot {
  constructor(scenario, host, { timeScale = 1 } = {}) {
    this.scenario = validateScenario(scenario);
    this.host = host;
    this.timeScale = timeScale;
    this.timing = { replyMs: 500, stepMs: 400, ...(scenario.timing || {}) };
    this.handover = {
      agent: { name: 'Alex', avatar: '/assets/agent.png' },
      startedMs: 1500,
      requestText: 'Connecting you to an agent…',
      joinedText: '{agent} joined the chat',
      greeting: 'Hi, I am {agent}. How can I help?',
      replies: ['Thanks, I am looking into it.'],
      endText: '^(bye|end|done)\\b',
      goodbye: 'Glad I could help. Goodbye!',
      leftText: '{agent} left the chat',
      cancelText: 'You left the queue.',
      ...(scenario.handover || {}),
    };
  }

  get botInfo() {
    return { id: 1001, name: 'Talvik Demo Bot', typingDuration: 600, typingIndicator: true, ...(this.scenario.bot || {}) };
  }

  delay(ms) {
    return this.host.sleep(ms * this.timeScale);
  }

  // Runs `work` after the chat's earlier bot work, so replies keep their order.
  enqueue(chat, work) {
    chat.work = chat.work.then(work).catch((error) => {
      if (!this.host.closed) this.host.warn(`bot: ${error.message}`);
    });
    return chat.work;
  }

  // Greeting messages are made at once (the connect answer carries the first one) and published
  // too; the client picks them up through "latest" after it subscribed.
  greet(chat) {
    const steps = this.scenario.greeting || [];
    const made = [];
    for (const step of steps) {
      if (this.isMessageStep(step)) made.push(this.host.say(chat, this.messageFields(chat, step, { exchange_type: 'greeting', handler: 'GREETING' })));
    }
    return made;
  }

  dialogueExists(id) {
    return Object.prototype.hasOwnProperty.call(this.scenario.dialogues || {}, id);
  }

  // Starts a dialogue; answers the id its first message will carry.
  trigger(chat, dialogueId) {
    const firstId = this.host.reserveMessageId();
    this.enqueue(chat, async () => {
      await this.delay(this.timing.replyMs);
      await this.runSteps(chat, this.scenario.dialogues[dialogueId], { firstId, exchangeId: dialogueId });
    });
    return firstId;
  }

  onUserText(chat, text) {
    return this.enqueue(chat, async () => {
      if (chat.handover === 'started') return this.agentAnswer(chat, text);
      if (chat.handover === 'requested') return undefined;
      const rule = (this.scenario.rules || []).find((r) => r.text && new RegExp(r.text, 'i').test(text));
      await this.delay(this.timing.replyMs);
      return this.follow(chat, rule ? rule : { run: this.scenario.fallback }, { text });
    });
  }

  onButton(chat, button, label) {
    const type = button.button_type;
    if (['link', 'email', 'phone', 'upload_attachment', 'unknown'].includes(type)) return undefined;
    return this.enqueue(chat, async () => {
      this.host.say(chat, { message: label, sender: 'USER', from_bot: false, exchange_type: 'user_says' });
      await this.delay(this.timing.replyMs);
      if (type === 'takeover_request') return this.requestHandover(chat);
      if (type === 'dialogue_trigger' || type === 'suggestion_dialogue_trigger') {
        if (this.dialogueExists(button.value)) return this.runSteps(chat, this.scenario.dialogues[button.value], { exchangeId: button.value });
      }
      const rule = (this.scenario.rules || []).find((r) => r.button === button.value)
        || (this.scenario.rules || []).find((r) => r.text && new RegExp(r.text, 'i').test(button.value));
      return this.follow(chat, rule ? rule : { run: this.scenario.fallback }, { text: label });
    });
  }

  follow(chat, rule, vars) {
    if (rule.handover) return this.requestHandover(chat);
    if (!rule.run) return undefined;
    return this.runSteps(chat, this.scenario.dialogues[rule.run], { exchangeId: rule.run, vars });
  }

  isMessageStep(step) {
    return ['text', 'buttons', 'form', 'images', 'video'].some((key) => key in step);
  }

  async runSteps(chat, steps, { firstId, exchangeId, vars = {} } = {}) {
    let first = true;
    for (const step of steps) {
      if (this.host.closed) return;
      if (!first) await this.delay(step.pauseMs ?? this.timing.stepMs);
      if (step.run) {
        await this.runSteps(chat, this.scenario.dialogues[step.run], { exchangeId: step.run, vars });
      } else if (step.handover) {
        await this.requestHandover(chat);
      } else if (step.takeover) {
        this.host.takeover(chat, step.takeover);
      } else if (this.isMessageStep(step)) {
        const fields = this.messageFields(chat, step, { exchange_id: exchangeId }, vars);
        if (first && firstId) fields.id = firstId;
        this.host.say(chat, fields);
      }
      first = false;
    }
  }

  messageFields(chat, step, extra = {}, vars = {}) {
    const lang = chat.languageCode;
    const fields = { message: fill(pick(step.text ?? '', lang), vars), ...extra };
    if (step.sender) fields.sender = step.sender;
    if (step.format) fields.message_format = step.format;
    if (step.buttons) {
      fields.buttons = step.buttons.map((b, index) => {
        const button = {
          id: `${fields.exchange_id || 'btn'}-${index}-${crypto.randomBytes(3).toString('hex')}`,
          button_type: b.type || 'quick_reply',
          label: pick(b.label, lang),
          value: absolute(b.value ?? pick(b.label, lang), chat),
          index,
        };
        if (b.context) button.context = b.context;
        return button;
      });
    }
    if (step.images) {
      fields.image_carousel = step.images.map((img) => {
        const image = { imageUrl: absolute(img.image, chat) };
        if (img.title) image.title = pick(img.title, lang);
        if (img.description) image._description = pick(img.description, lang);
        if (img.alt) image.altText = img.alt;
        if (img.link) image.linkUrl = absolute(img.link, chat);
        return image;
      });
      if (step.carouselSize) fields.image_carousel_size = step.carouselSize;
    }
    if (step.video) fields.video_source = absolute(step.video, chat);
    if (step.form) fields.form = this.host.makeForm(chat, step.form);
    return fields;
  }

  // Hand-over to a scripted agent: requested, then started with an agent greeting.
  async requestHandover(chat) {
    if (chat.handover === 'requested' || chat.handover === 'started') return;
    const h = this.handover;
    const agent = this.agentInfo(chat);
    chat.handover = 'requested';
    chat.agentReplies = 0;
    this.host.say(chat, this.systemFields(chat, 'request', fill(h.requestText, agent)));
    this.host.takeover(chat, { has_requested_takeover: true, taken_over: false, supports_attachments: false });
    await this.delay(h.startedMs);
    if (chat.handover !== 'requested' || this.host.closed) return;
    chat.handover = 'started';
    this.host.takeover(chat, { has_requested_takeover: false, taken_over: true, name: agent.agent, avatar: agent.avatar, supports_attachments: true });
    this.host.say(chat, { ...this.systemFields(chat, 'start', fill(h.joinedText, agent)), agent_joined: true, name: agent.agent });
    await this.delay(this.timing.stepMs);
    this.host.say(chat, this.agentFields(chat, fill(h.greeting, agent)));
  }

  async agentAnswer(chat, text) {
    const h = this.handover;
    const agent = this.agentInfo(chat);
    await this.delay(this.timing.replyMs);
    if (new RegExp(h.endText, 'i').test(text)) {
      this.host.say(chat, this.agentFields(chat, fill(h.goodbye, agent)));
      await this.delay(this.timing.stepMs);
      this.endHandover(chat, 'end');
      return;
    }
    const reply = h.replies[chat.agentReplies % h.replies.length];
    chat.agentReplies += 1;
    this.host.say(chat, this.agentFields(chat, fill(reply, { ...agent, text })));
  }

  // Ends a hand-over in any state; `reason` is "end" or "cancel".
  endHandover(chat, reason) {
    if (chat.handover !== 'requested' && chat.handover !== 'started') return false;
    const agent = this.agentInfo(chat);
    const text = reason === 'cancel' && chat.handover === 'requested' ? this.handover.cancelText : this.handover.leftText;
    chat.handover = 'ended';
    this.host.takeover(chat, { has_requested_takeover: false, taken_over: false, supports_attachments: false });
    this.host.say(chat, this.systemFields(chat, reason === 'cancel' ? 'cancel' : 'end', fill(text, agent)));
    return true;
  }

  agentInfo(chat) {
    return { agent: this.handover.agent.name, avatar: absolute(this.handover.agent.avatar, chat) };
  }

  agentFields(chat, text) {
    const agent = this.agentInfo(chat);
    return { message: text, sender: 'AGENT', from_bot: false, name: agent.agent, avatar: agent.avatar, exchange_type: 'dialogue' };
  }

  systemFields(chat, kind, text) {
    return {
      message: text,
      sender: 'SYSTEM',
      from_bot: false,
      exchange_type: 'system-dialogue',
      system_dialogue_category: 'takeover',
      system_dialogue_message_type: kind,
    };
  }
}

module.exports = { Bot, ScenarioError, validateScenario, pick };
