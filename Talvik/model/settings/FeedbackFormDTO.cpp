/*
 * Reads the feedback questionnaire out of the remote settings through one compile-time table that
 * ties each wire key to a member. decode hands the whole record to that table, so a member without
 * a row there is not filled.
 */
#include "Talvik/model/settings/FeedbackFormDTO.hpp"

#include "Talvik/model/FieldTable.hpp"
#include "platform/coding/Decoder.hpp"

namespace talvik {

using platform::coding::Decoder;

// Keys and members are paired by hand, and neighbours such as binary_1 and binary_0 have the same
// type. Pairing "binary_1" with binary0 would still compile and would swap the two texts.
constexpr auto feedbackFormDTOFields = fields::table<FeedbackFormDTO>(
    fields::field("type", &FeedbackFormDTO::type), fields::field("freeform_enabled", &FeedbackFormDTO::freeformEnabled),
    fields::field("binary_headline", &FeedbackFormDTO::binaryHeadline),
    fields::field("binary_1", &FeedbackFormDTO::binary1), fields::field("binary_0", &FeedbackFormDTO::binary0),
    fields::field("emoji_headline", &FeedbackFormDTO::emojiHeadline),
    fields::field("emoji_guideline", &FeedbackFormDTO::emojiGuideline),
    fields::field("freeform_description", &FeedbackFormDTO::freeformDescription),
    fields::field("freeform_placeholder", &FeedbackFormDTO::freeformPlaceholder),
    fields::field("back", &FeedbackFormDTO::back), fields::field("send", &FeedbackFormDTO::send),
    fields::field("thanks", &FeedbackFormDTO::thanks),
    fields::field("external_link_headline", &FeedbackFormDTO::externalLinkHeadline),
    fields::field("external_link_text", &FeedbackFormDTO::externalLinkText),
    fields::field("external_link_url", &FeedbackFormDTO::externalLinkURL));

FeedbackFormDTO FeedbackFormDTO::decode(const Decoder& decoder) { return feedbackFormDTOFields.decode(decoder); }

}  // namespace talvik
