'use strict';
// Shapes of what the dev backend answers, as the client's strict models decode them. Objects are
// closed so a misspelt key in an answer shows up here instead of as a silently absent field.
const { str, bool, int, num, any, text, oneOf, arrayOf, mapOf, optional, object } = require('../lib/shape');

const serverDate = text(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
const perLanguage = mapOf(str);
const o = optional;

const chatButton = object({
  id: o(str), button_type: o(str), label: str, value: o(str), index: o(int), context: o(mapOf(any)),
});

const chatImage = object({ imageUrl: str, title: o(str), _description: o(str), altText: o(str), linkUrl: o(str) });

const form = object({
  id: str,
  created_at: serverDate,
  updated_at: serverDate,
  submit_dialogue_id: str,
  cancel_dialogue_id: str,
  language_code: str,
  texts: object({
    title: o(str), submit_button_text: str, cancel_button_text: str, cancel_text: str, error_text: str, unanswered_text: str,
  }),
  fields: arrayOf(object({
    input_type: str,
    required: bool,
    order: int,
    slug: str,
    texts: object({ label: str, placeholder_text: o(str), help_text: o(str) }),
    attributes: o(object({ step: o(num), options: o(arrayOf(object({ id: o(str), label: str, value: str }))) })),
    validators: o(arrayOf(object({ minimum: o(int), maximum: o(int), max_length: o(int), pattern: o(str) }))),
  })),
  submission_id: str,
});

const chatMessage = object({
  id: str,
  session_id: o(str),
  bot_id: int,
  message: str,
  chat_source: str,
  chat_language_code: str,
  buttons: o(arrayOf(chatButton)),
  image_carousel: o(arrayOf(chatImage)),
  image_carousel_size: o(int),
  exchange_type: o(str),
  sender: o(str),
  video_source: o(str),
  created: serverDate,
  exchange_id: o(str),
  chat_id: o(str),
  from_bot: o(bool),
  is_followup: o(bool),
  message_format: o(str),
  handler: o(str),
  reply_type: o(str),
  from_webhook: o(bool),
  agent_joined: o(bool),
  system_dialogue_category: o(str),
  system_dialogue_message_type: o(str),
  name: o(str),
  avatar: o(str),
  chatbubble_hide_input_field: o(bool),
  reply_to_id: o(str),
  reply_to_message: o(str),
  skill_subscription_id: o(str),
  during_business_hours: o(bool),
  title: o(str),
  parent_exchange_id: o(str),
  handover_request_when_triggered: o(bool),
  triggered_chat_start: o(bool),
  form: o(form),
  message_references: o(arrayOf(object({ url: str, offset: int, _id: str }))),
  __v: o(int),
  event_message: o(str),
  attachment_ids: o(arrayOf(str)),
});

const connection = object({
  chat_id: str,
  token: str,
  all_greetings_hide_input: bool,
  bot_name: str,
  bot_avatar: o(str),
  bot_typing_duration: int,
  bot_typing_indicator: bool,
  greeting: o(chatMessage),
  live_translation_system_dialogue: o(chatMessage),
});

const attachmentRecord = object({
  name: str, type: str, status: str, sender: str, temporary_id: str, size_kb: int, storage_path: str, id: str, upload_url: o(str),
});

const latest = object({
  chatMessages: arrayOf(chatMessage),
  takenOver: o(bool),
  requestedTakeover: o(bool),
  buttonClicks: arrayOf(chatButton),
  attachments: o(arrayOf(attachmentRecord)),
  supports_attachments: o(bool),
});

const takeover = object({
  has_requested_takeover: o(bool), taken_over: o(bool), avatar: o(str), name: o(str), supports_attachments: o(bool),
});

const attachmentsUpdated = object({ attachments: arrayOf(attachmentRecord), chatMessageId: str });

const formSubmitted = object({
  form_submission_id: str, form_id: str, state: oneOf('ACTIVE', 'SUBMITTED', 'CANCELLED', 'UNANSWERED', 'ERRORED'), updated_context: mapOf(str),
});

const feedbackForm = object({
  id: str,
  is_active: bool,
  form_title: str,
  headline: str,
  button_label: str,
  next_button: str,
  back_button: str,
  send_button: str,
  thanks_text: str,
  feedback_type: str,
  trigger_type: oneOf('bot_conversation', 'handover_conversation'),
  rating_scale: o(object({
    title: str,
    edit_labels: arrayOf(object({ id: str, image: str, rating: str, sentiment: str, show_rating: bool })),
    rating_system: int,
  })),
  predefined_buttons: o(object({
    sentiments: mapOf(object({ title: str, buttons: arrayOf(object({ id: str, text: str })) })),
    enable_step: bool,
    use_sentiment_buttons: bool,
  })),
  free_form: o(object({ title: str, enable_step: bool, placeholder: str })),
  url_for_feedback: o(str),
  allow_bot_feedback_after_handover_feedback: bool,
});

const TEXT_KEYS = [
  'cancel_button', 'cancel_chat_text', 'cancel_chat_button', 'change_language_button', 'change_language_text',
  'chat_deleted_header', 'chat_deleted_text', 'confirm_action_button', 'delete_button', 'delete_text',
  'download_button', 'download_format_text', 'ios_file_selector_button', 'ios_photo_selector_button', 'placeholder',
  'settings_button', 'settings_header', 'start_over_button', 'upload_file_failed', 'upload_file_subtext',
  'upload_file_text', 'agent_joined_text', 'agent_left_text', 'handover_queue_text', 'handover_queue_link',
  'takeover_queue_text', 'takeover_queue_link', 'leave_queue_text', 'leave_queue_link', 'chatting_with_agent_text',
  'user_end_handover_button_text', 'user_end_handover_modal_title_text', 'user_end_handover_modal_description_text',
];

const STYLE_KEYS = [
  'color_chat_log_elements', 'color_button_background', 'color_bubble_button_background', 'color_button_text',
  'color_background', 'color_header_background', 'color_header_text', 'color_input_background', 'color_input_text',
  'color_user_message_background', 'color_user_message_text_color', 'color_bot_message_background',
  'color_bot_message_text_color', 'color_button_outline', 'color_chatbubble_text', 'color_global_icons_button_background',
  'color_panel_background', 'color_secondary_button_background', 'chatbubble_icon_avatar_image',
];

const allOptional = (keys, schema) => object(Object.fromEntries(keys.map((k) => [k, o(schema)])));

const settingsDocument = object({
  settings: object({
    id: int,
    avatar: o(str),
    bubble_size: o(str),
    chatbubble_heartbeat_enabled: o(bool),
    chatbubble_heartbeat_ttl_s: o(int),
    conversion_page_url: o(str),
    disabled_transports: o(arrayOf(str)),
    email_enabled: o(bool),
    handover_mode: o(str),
    languages: arrayOf(object({ code: str, name: str, active: bool })),
    supported_languages: o(arrayOf(object({
      code: str, name_local: str, name_english: str, is_active: bool, is_primary: bool, is_live_translation: bool,
    }))),
    live_translation_language_codes: o(arrayOf(str)),
    name: str,
    no_feedback_after_handover: o(bool),
    refreshed_at: o(str),
    seasonal_appearance: o(str),
    show_handover_queue: o(bool),
    show_takeover_queue: o(bool),
    split_test_enabled: o(bool),
    global_icons_enabled: o(bool),
    text_right_to_left: o(bool),
    track_utm: o(bool),
    typing_duration: o(int),
    typing_indicator: o(bool),
    updated_at: o(str),
    use_bubble_outline: o(bool),
    use_chatbubble_text: o(bool),
    user_idle_timeout_seconds: o(int),
    whitelabel_enabled: o(bool),
    feedback_settings: o(mapOf(object({ id: str, forms: arrayOf(feedbackForm) }))),
  }),
  style: allOptional(STYLE_KEYS, str),
  text: allOptional(TEXT_KEYS, perLanguage),
  maintenance_alert: o(object({ alert_enabled: o(bool), link_text: o(perLanguage), link_location: o(perLanguage), text_content: o(perLanguage) })),
  notifications: o(object({
    tab_notification: o(bool),
    sound_notification: o(bool),
    bubble_notification: o(bool),
    use_push_greetings: o(bool),
    push_greetings: o(arrayOf(object({
      enabled: o(mapOf(bool)), title: o(perLanguage), url: o(str), message: o(perLanguage), autopopup_time: o(int),
    }))),
  })),
  welcome_page: o(object({
    welcome_page_enabled: o(bool), background_image: o(str), logo: o(str), heading: o(perLanguage), subheading: o(perLanguage), button_text: o(perLanguage),
  })),
  chatbubble: o(object({
    domains: o(arrayOf(str)),
    key: o(str),
    realtime_analytics: o(bool),
    heartbeat_enabled: o(bool),
    heartbeat_ttl_s: o(int),
    icon_avatar_image: o(str),
    persist_state: o(bool),
    persist_state_lifespan_seconds: o(int),
    autopopup: o(bool),
    autopopup_time: o(int),
    keep_open: o(bool),
    keep_open_mobile: o(bool),
    input_limit_enabled: o(bool),
    input_limit: o(int),
    auth_public_key: o(str),
  })),
  feedback_form: o(object({
    type: o(str),
    freeform_enabled: o(bool),
    ...Object.fromEntries([
      'binary_headline', 'binary_1', 'binary_0', 'emoji_headline', 'emoji_guideline', 'freeform_description',
      'freeform_placeholder', 'back', 'send', 'thanks', 'external_link_headline', 'external_link_text', 'external_link_url',
    ].map((k) => [k, o(perLanguage)])),
  })),
});

module.exports = { chatMessage, connection, latest, takeover, attachmentsUpdated, formSubmitted, settingsDocument, TEXT_KEYS };
