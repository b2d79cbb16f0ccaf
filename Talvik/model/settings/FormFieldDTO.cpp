#include "Talvik/model/settings/FormFieldDTO.hpp"

#include "Talvik/model/settings/Hashing.hpp"
#include "platform/coding/Decoder.hpp"
#include "platform/coding/Description.hpp"

#include <utility>

namespace talvik {

using platform::coding::Decoder;
using platform::coding::Description;
using platform::coding::describeNumber;

FormFieldTextsDTO FormFieldTextsDTO::decode(const Decoder& decoder) {
    FormFieldTextsDTO texts;
    texts.label = decoder.required<std::string>("label");
    texts.placeholderText = decoder.optional<std::string>("placeholder_text");
    texts.helpText = decoder.optional<std::string>("help_text");
    return texts;
}

std::string FormFieldTextsDTO::description() const {
    return Description("FormFieldTextsDTO")
        .field("label", label)
        .field("placeholderText", placeholderText)
        .field("helpText", helpText)
        .str();
}

std::size_t FormFieldTextsDTO::hashValue() const {
    return hashing::hashFields(label, placeholderText, helpText);
}

FormFieldOptionDTO FormFieldOptionDTO::decode(const Decoder& decoder) {
    FormFieldOptionDTO option;
    option.id = decoder.optional<std::string>("id");
    option.label = decoder.required<std::string>("label");
    option.value = decoder.required<std::string>("value");
    return option;
}

std::string FormFieldOptionDTO::description() const {
    return Description("FormFieldOptionDTO").field("id", id).field("label", label).field("value", value).str();
}

std::size_t FormFieldOptionDTO::hashValue() const {
    return hashing::hashFields(id, label, value);
}

FormFieldAttributesDTO FormFieldAttributesDTO::decode(const Decoder& decoder) {
    FormFieldAttributesDTO attributes;
    attributes.step = decoder.optional<double>("step");
    attributes.options = decoder.optional<std::vector<FormFieldOptionDTO>>("options");
    return attributes;
}

std::string FormFieldAttributesDTO::description() const {
    // An absent step prints as zero, the way the form's logs always showed it.
    return Description("FormFieldAttributesDTO")
        .line("step", describeNumber(step.value_or(0.0)))
        .field("options", options)
        .str();
}

std::size_t FormFieldAttributesDTO::hashValue() const {
    return hashing::hashFields(step, options);
}

FormFieldValidatorDTO FormFieldValidatorDTO::decode(const Decoder& decoder) {
    FormFieldValidatorDTO validator;
    validator.minimum = decoder.optional<std::int64_t>("minimum");
    validator.maximum = decoder.optional<std::int64_t>("maximum");
    validator.maxLength = decoder.optional<std::int64_t>("max_length");
    validator.pattern = decoder.optional<std::string>("pattern");
    return validator;
}

std::string FormFieldValidatorDTO::description() const {
    // Absent limits print as zero, the way the form's logs always showed them.
    return Description("FormFieldValidatorDTO")
        .field("minimum", minimum.value_or(0))
        .field("maximum", maximum.value_or(0))
        .field("maxLength", maxLength.value_or(0))
        .field("pattern", pattern)
        .str();
}

std::size_t FormFieldValidatorDTO::hashValue() const {
    return hashing::hashFields(minimum, maximum, maxLength, pattern);
}

FormFieldDTO FormFieldDTO::decode(const Decoder& decoder) {
    auto inputType = decoder.required<FormFieldInputType>("input_type");
    auto required = decoder.required<bool>("required");
    auto order = decoder.required<std::int64_t>("order");
    auto slug = decoder.required<std::string>("slug");
    auto texts = decoder.required<FormFieldTextsDTO>("texts");
    auto attributes = decoder.optional<FormFieldAttributesDTO>("attributes");
    auto validators = decoder.optional<std::vector<FormFieldValidatorDTO>>("validators");
    return FormFieldDTO{
        .inputType = std::move(inputType),
        .required = required,
        .order = order,
        .slug = std::move(slug),
        .texts = std::move(texts),
        .attributes = std::move(attributes),
        .validators = std::move(validators),
    };
}

std::string FormFieldDTO::description() const {
    return Description("FormFieldDTO")
        .line("inputType", inputType.wireName())
        .field("required", required)
        .field("order", order)
        .field("slug", slug)
        .field("texts", texts)
        .field("attributes", attributes)
        .field("validators", validators)
        .str();
}

std::size_t FormFieldDTO::hashValue() const {
    return hashing::hashFields(inputType, required, order, slug, texts, attributes, validators);
}

}  // namespace talvik
