#include "Talvik/model/settings/FeedbackFormDTO.hpp"

#include "platform/coding/Decoder.hpp"

namespace talvik {

using platform::coding::Decoder;

FeedbackFormDTO FeedbackFormDTO::decode(const Decoder& decoder) {
    FeedbackFormDTO value;
    value.type = decoder.optional<std::string>("type");
    value.freeformEnabled = decoder.optional<bool>("freeform_enabled");
    value.binaryHeadline = decoder.optional<PerLanguageText>("binary_headline");
    value.binary1 = decoder.optional<PerLanguageText>("binary_1");
    value.binary0 = decoder.optional<PerLanguageText>("binary_0");
    value.emojiHeadline = decoder.optional<PerLanguageText>("emoji_headline");
    value.emojiGuideline = decoder.optional<PerLanguageText>("emoji_guideline");
    value.freeformDescription = decoder.optional<PerLanguageText>("freeform_description");
    value.freeformPlaceholder = decoder.optional<PerLanguageText>("freeform_placeholder");
    value.back = decoder.optional<PerLanguageText>("back");
    value.send = decoder.optional<PerLanguageText>("send");
    value.thanks = decoder.optional<PerLanguageText>("thanks");
    value.externalLinkHeadline = decoder.optional<PerLanguageText>("external_link_headline");
    value.externalLinkText = decoder.optional<PerLanguageText>("external_link_text");
    value.externalLinkURL = decoder.optional<PerLanguageText>("external_link_url");
    return value;
}

}  // namespace talvik
