/*
 * Writes a feedback answer as JSON in two levels: the outer request puts the inner one under the
 * single key "feedback".
 */
#include "Talvik/model/settings/SubmitFeedbackRequest.hpp"

#include "platform/coding/Encoder.hpp"

namespace talvik {

// Only the last two keys depend on a value being present; the others are written even when their
// text or list is empty.
void SubmitFeedbackFeedbackRequest::encode(platform::coding::Encoder& encoder) const {
  encoder.set("language_code", language_code)
      .set("rating_system", rating_system)
      .set("trigger_type", trigger_type)
      .set("index", index)
      .set("rating", rating)
      .set("sentiment", sentiment)
      .set("buttons_chosen", buttons_chosen)
      .setIfPresent("freeform_text", freeform_text)
      .setIfPresent("form_title", formTitle);
}

void SubmitFeedbackRequest::encode(platform::coding::Encoder& encoder) const { encoder.set("feedback", feedback); }

}  // namespace talvik
