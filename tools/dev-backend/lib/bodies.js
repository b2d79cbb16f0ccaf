'use strict';
// The request bodies the client sends, one closed shape per endpoint.
const { str, bool, int, num, any, oneOf, arrayOf, mapOf, optional, object } = require('./shape');

const BUTTON_TYPES = [
  'abort_followup', 'dialogue_trigger', 'email', 'link', 'phone', 'quick_reply',
  'suggestion_dialogue_trigger', 'takeover_request', 'unknown', 'upload_attachment',
];
const SENDERS = ['AGENT', 'BOT', 'SYSTEM', 'unknown', 'USER', 'WEBHOOK', 'EXTERNAL'];
const FORM_STATES = ['ACTIVE', 'SUBMITTED', 'CANCELLED', 'UNANSWERED', 'ERRORED'];
const TRIGGER_TYPES = ['bot_conversation', 'handover_conversation'];
const ATTACHMENT_STATUSES = ['CLEAN', 'ERROR', 'PROCESSING', 'unknown'];
const MIME_TYPES = ['image/jpeg', 'application/pdf', 'image/png', 'text/*'];

const context = mapOf(str);

const connect = object({ context: optional(context) });

const userMessage = object({ message: str, new_context: optional(context) });

const pusherAuth = object({ socket_id: str, channel_name: str });

const buttonClick = object({
  button: object({
    id: optional(str),
    button_type: oneOf(...BUTTON_TYPES),
    value: str,
    context: optional(mapOf(any)),
  }),
  chatMessage: object({ id: str, sender: oneOf(...SENDERS) }),
  new_context: optional(context),
});

const trigger = object({ exchange_id: str });

const formSubmit = object({ submission_id: str, context, state: oneOf(...FORM_STATES) });

const feedback = object({
  feedback: object({
    language_code: str,
    rating_system: int,
    trigger_type: oneOf(...TRIGGER_TYPES),
    index: int,
    rating: str,
    sentiment: str,
    buttons_chosen: arrayOf(str),
    freeform_text: optional(str),
    form_title: optional(str),
  }),
});

const handoverCancel = object({ source: oneOf('end-user') });

const notificationServices = object({ notification_token: str, bundle_id: str, production: bool });

const attachmentCreate = object({
  attachments: arrayOf(object({
    name: str,
    type: oneOf(...MIME_TYPES),
    status: oneOf(...ATTACHMENT_STATUSES),
    sender: oneOf(...SENDERS),
    temporaryId: str,
    sizeKb: num,
  })),
  temporaryChatMessageId: optional(str),
});

const uploadsComplete = object({
  attachmentIds: arrayOf(str),
  temporaryChatMessageId: optional(str),
  chatMessageId: optional(str),
  exchangeId: optional(str),
});

module.exports = {
  BUTTON_TYPES, SENDERS, FORM_STATES, TRIGGER_TYPES,
  connect, userMessage, pusherAuth, buttonClick, trigger, formSubmit, feedback, handoverCancel,
  notificationServices, attachmentCreate, uploadsComplete,
};
