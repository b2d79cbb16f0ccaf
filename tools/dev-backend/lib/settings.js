'use strict';
// The remote settings document of a bot: languages, colours, texts, notices and feedback forms.

const TEXTS = {
  cancel_button: ['Cancel', 'Abbrechen'],
  cancel_chat_text: ['Do you want to end this chat?', 'Möchtest du diesen Chat beenden?'],
  cancel_chat_button: ['End chat', 'Chat beenden'],
  change_language_button: ['Change language', 'Sprache ändern'],
  change_language_text: ['Choose the language of the chat', 'Wähle die Sprache des Chats'],
  chat_deleted_header: ['Chat deleted', 'Chat gelöscht'],
  chat_deleted_text: ['Your chat history has been deleted.', 'Dein Chatverlauf wurde gelöscht.'],
  confirm_action_button: ['Confirm', 'Bestätigen'],
  delete_button: ['Delete chat', 'Chat löschen'],
  delete_text: ['Delete the whole conversation?', 'Die ganze Unterhaltung löschen?'],
  download_button: ['Download chat', 'Chat herunterladen'],
  download_format_text: ['Choose a format', 'Wähle ein Format'],
  ios_file_selector_button: ['Choose a file', 'Datei wählen'],
  ios_photo_selector_button: ['Choose a photo', 'Foto wählen'],
  placeholder: ['Type a message…', 'Nachricht schreiben…'],
  settings_button: ['Settings', 'Einstellungen'],
  settings_header: ['Chat settings', 'Chat-Einstellungen'],
  start_over_button: ['Start over', 'Neu beginnen'],
  upload_file_failed: ['Upload failed', 'Hochladen fehlgeschlagen'],
  upload_file_subtext: ['Pick where the file comes from', 'Woher kommt die Datei?'],
  upload_file_text: ['Upload a file', 'Datei hochladen'],
  agent_joined_text: ['joined the chat', 'ist dem Chat beigetreten'],
  agent_left_text: ['left the chat', 'hat den Chat verlassen'],
  handover_queue_text: ['You are in the queue for an agent.', 'Du wartest auf einen Mitarbeiter.'],
  handover_queue_link: ['Leave queue', 'Warteschlange verlassen'],
  takeover_queue_text: ['An agent will be with you shortly.', 'Gleich ist ein Mitarbeiter für dich da.'],
  takeover_queue_link: ['Leave queue', 'Warteschlange verlassen'],
  leave_queue_text: ['Do you want to leave the queue?', 'Möchtest du die Warteschlange verlassen?'],
  leave_queue_link: ['Leave', 'Verlassen'],
  chatting_with_agent_text: ['You are chatting with an agent', 'Du chattest mit einem Mitarbeiter'],
  user_end_handover_button_text: ['End conversation', 'Gespräch beenden'],
  user_end_handover_modal_title_text: ['End the conversation?', 'Gespräch beenden?'],
  user_end_handover_modal_description_text: [
    'The agent will leave and the bot takes over again.',
    'Der Mitarbeiter verlässt den Chat und der Bot übernimmt wieder.',
  ],
};

function perLanguage(en, de) {
  return { en, de };
}

function textSection() {
  const text = {};
  for (const [key, [en, de]] of Object.entries(TEXTS)) text[key] = perLanguage(en, de);
  return text;
}

function feedbackForm({ id, trigger, title, headline, baseUrl }) {
  const label = (n, sentiment) => ({
    id: `${id}-rating-${n}`,
    image: `${baseUrl}/assets/rating-${n}.png`,
    rating: String(n),
    sentiment,
    show_rating: true,
  });
  return {
    id,
    is_active: true,
    form_title: title,
    headline,
    button_label: 'Give feedback',
    next_button: 'Next',
    back_button: 'Back',
    send_button: 'Send',
    thanks_text: 'Thank you for your feedback!',
    feedback_type: 'emoji',
    trigger_type: trigger,
    rating_scale: {
      title: 'How was your experience?',
      edit_labels: [label(1, 'negative'), label(2, 'neutral'), label(3, 'positive')],
      rating_system: 3,
    },
    predefined_buttons: {
      sentiments: {
        positive: { title: 'What did you like?', buttons: [{ id: 'fast', text: 'Fast answers' }, { id: 'clear', text: 'Clear answers' }] },
        neutral: { title: 'What could be better?', buttons: [{ id: 'speed', text: 'Speed' }, { id: 'detail', text: 'More detail' }] },
        negative: { title: 'What went wrong?', buttons: [{ id: 'wrong', text: 'Wrong answer' }, { id: 'slow', text: 'Too slow' }] },
      },
      enable_step: true,
      use_sentiment_buttons: true,
    },
    free_form: { title: 'Anything else?', enable_step: true, placeholder: 'Tell us more' },
    allow_bot_feedback_after_handover_feedback: false,
  };
}

function feedbackSettings(baseUrl) {
  const forms = [
    feedbackForm({ id: 'fb-bot', trigger: 'bot_conversation', title: 'Bot feedback', headline: 'Rate the bot', baseUrl }),
    feedbackForm({ id: 'fb-handover', trigger: 'handover_conversation', title: 'Agent feedback', headline: 'Rate the agent', baseUrl }),
  ];
  return { en: { id: 'feedback-en', forms } };
}

// The full document every bot key gets unless a test replaced it.
function defaultSettings({ botId, botName, baseUrl }) {
  return {
    settings: {
      id: botId,
      avatar: `${baseUrl}/assets/avatar.png`,
      bubble_size: 'medium',
      chatbubble_heartbeat_enabled: false,
      chatbubble_heartbeat_ttl_s: 60,
      disabled_transports: [],
      email_enabled: false,
      handover_mode: 'takeover',
      languages: [
        { code: 'en', name: 'English', active: true },
        { code: 'de', name: 'Deutsch', active: true },
      ],
      supported_languages: [
        { code: 'en', name_local: 'English', name_english: 'English', is_active: true, is_primary: true, is_live_translation: false },
        { code: 'de', name_local: 'Deutsch', name_english: 'German', is_active: true, is_primary: false, is_live_translation: false },
      ],
      live_translation_language_codes: [],
      name: botName,
      no_feedback_after_handover: false,
      refreshed_at: '2024-01-01T00:00:00.000Z',
      show_handover_queue: true,
      show_takeover_queue: true,
      split_test_enabled: false,
      global_icons_enabled: false,
      text_right_to_left: false,
      track_utm: false,
      typing_duration: 600,
      typing_indicator: true,
      updated_at: '2024-01-01T00:00:00.000Z',
      use_bubble_outline: false,
      use_chatbubble_text: false,
      user_idle_timeout_seconds: 900,
      whitelabel_enabled: false,
      feedback_settings: feedbackSettings(baseUrl),
    },
    style: {
      color_chat_log_elements: '#727272',
      color_button_background: '#FFFFFF',
      color_bubble_button_background: '#0069FF',
      color_button_text: '#0069FF',
      color_background: '#FFFFFF',
      color_header_background: '#1D2B3A',
      color_header_text: '#FFFFFF',
      color_input_background: '#F4F7FA',
      color_input_text: '#0C141F',
      color_user_message_background: '#0069FF',
      color_user_message_text_color: '#FFFFFF',
      color_bot_message_background: '#F1F4F8',
      color_bot_message_text_color: '#232F41',
      color_button_outline: '#0069FF',
      color_chatbubble_text: '#FFFFFF',
      color_global_icons_button_background: '#0069FF',
      color_panel_background: '#FFFFFF',
      color_secondary_button_background: '#E3E8EF',
      chatbubble_icon_avatar_image: `${baseUrl}/assets/avatar.png`,
    },
    text: textSection(),
    maintenance_alert: {
      alert_enabled: false,
      link_text: perLanguage('Status page', 'Statusseite'),
      link_location: perLanguage(`${baseUrl}/status`, `${baseUrl}/status`),
      text_content: perLanguage('The chat is under maintenance.', 'Der Chat wird gewartet.'),
    },
    notifications: {
      tab_notification: true,
      sound_notification: false,
      bubble_notification: true,
      use_push_greetings: false,
      push_greetings: [],
    },
    welcome_page: {
      welcome_page_enabled: false,
      heading: perLanguage('Hi there!', 'Hallo!'),
      subheading: perLanguage('How can we help?', 'Wie können wir helfen?'),
      button_text: perLanguage('Start chat', 'Chat starten'),
    },
    chatbubble: {
      domains: [],
      key: 'dev',
      realtime_analytics: false,
      heartbeat_enabled: false,
      heartbeat_ttl_s: 60,
      persist_state: true,
      persist_state_lifespan_seconds: 86400,
      autopopup: false,
      autopopup_time: 0,
      keep_open: false,
      keep_open_mobile: false,
      input_limit_enabled: true,
      input_limit: 1000,
    },
    feedback_form: {
      type: 'emoji',
      freeform_enabled: true,
      binary_headline: perLanguage('Was this helpful?', 'War das hilfreich?'),
      binary_1: perLanguage('Yes', 'Ja'),
      binary_0: perLanguage('No', 'Nein'),
      emoji_headline: perLanguage('How did we do?', 'Wie war es?'),
      emoji_guideline: perLanguage('Pick one', 'Wähle eins'),
      freeform_description: perLanguage('Tell us more', 'Erzähl uns mehr'),
      freeform_placeholder: perLanguage('Your feedback', 'Dein Feedback'),
      back: perLanguage('Back', 'Zurück'),
      send: perLanguage('Send', 'Senden'),
      thanks: perLanguage('Thanks!', 'Danke!'),
    },
  };
}

function isPlainObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

// Objects merge key by key; anything else (arrays included) replaces; null removes the key.
function deepMerge(base, overlay) {
  if (!isPlainObject(base) || !isPlainObject(overlay)) return overlay;
  const result = { ...base };
  for (const [key, value] of Object.entries(overlay)) {
    if (value === null) delete result[key];
    else result[key] = key in result ? deepMerge(result[key], value) : value;
  }
  return result;
}

module.exports = { defaultSettings, deepMerge, TEXT_KEYS: Object.keys(TEXTS) };
