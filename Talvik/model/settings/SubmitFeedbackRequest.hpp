/*
 * Describes one feedback submission as an inner struct with the answers and an outer struct that
 * wraps it for sending. Both types only encode, so nothing here reads them back.
 */
#pragma once

#include "Talvik/model/settings/TriggerType.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::coding {
// A forward declaration is enough because the encode methods take the encoder by reference; their
// definitions include the full header.
class Encoder;
}

namespace talvik {

// The answers of one feedback questionnaire. Members carry their wire names.
struct SubmitFeedbackFeedbackRequest {
  std::string language_code;
  std::int64_t rating_system = 0;
  // Starts at a valid case, so a caller that forgets to set it reports a bot conversation.
  TriggerType trigger_type = TriggerType::botConversation;
  std::int64_t index = 0;
  std::string rating;
  std::string sentiment;
  std::vector<std::string> buttons_chosen;
  std::optional<std::string> freeform_text;
  std::optional<std::string> formTitle;  // written as "form_title"

  void encode(platform::coding::Encoder& encoder) const;
  friend bool operator==(const SubmitFeedbackFeedbackRequest&, const SubmitFeedbackFeedbackRequest&) = default;
};

// Body of "feedback".
struct SubmitFeedbackRequest {
  SubmitFeedbackFeedbackRequest feedback;

  void encode(platform::coding::Encoder& encoder) const;
  friend bool operator==(const SubmitFeedbackRequest&, const SubmitFeedbackRequest&) = default;
};

}  // namespace talvik
