#include "Talvik/model/settings/FormFieldDTO.hpp"

#include "Talvik/model/settings/Hashing.hpp"
#include "Talvik/model/FieldTable.hpp"
#include "platform/coding/Decoder.hpp"
#include "platform/coding/Description.hpp"

#include <tuple>
#include <utility>


namespace talvik {

using platform::coding::Decoder;
using platform::coding::Description;
using platform::coding::describeNumber;

constexpr auto formFieldTextsDTOFields = fields::table<FormFieldTextsDTO>(
    fields::field("label", &FormFieldTextsDTO::label),
    fields::field("placeholder_text", &FormFieldTextsDTO::placeholderText),
    fields::field("help_text", &FormFieldTextsDTO::helpText));

FormFieldTextsDTO FormFieldTextsDTO::decode(const Decoder& decoder) { return formFieldTextsDTOFields.decode(decoder); }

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

constexpr auto formFieldOptionDTOFields = fields::table<FormFieldOptionDTO>(
    fields::field("id", &FormFieldOptionDTO::id),
    fields::field("label", &FormFieldOptionDTO::label),
    fields::field("value", &FormFieldOptionDTO::value));

FormFieldOptionDTO FormFieldOptionDTO::decode(const Decoder& decoder) {
    return formFieldOptionDTOFields.decode(decoder);
}

std::string FormFieldOptionDTO::description() const {
    return Description("FormFieldOptionDTO").field("id", id).field("label", label).field("value", value).str();
}

std::size_t FormFieldOptionDTO::hashValue() const {
    return hashing::hashFields(id, label, value);
}

constexpr auto formFieldAttributesDTOFields = fields::table<FormFieldAttributesDTO>(
    fields::field("step", &FormFieldAttributesDTO::step),
    fields::field("options", &FormFieldAttributesDTO::options));

FormFieldAttributesDTO FormFieldAttributesDTO::decode(const Decoder& decoder) {
    return formFieldAttributesDTOFields.decode(decoder);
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

constexpr auto formFieldValidatorDTOFields = fields::table<FormFieldValidatorDTO>(
    fields::field("minimum", &FormFieldValidatorDTO::minimum),
    fields::field("maximum", &FormFieldValidatorDTO::maximum),
    fields::field("max_length", &FormFieldValidatorDTO::maxLength),
    fields::field("pattern", &FormFieldValidatorDTO::pattern));

FormFieldValidatorDTO FormFieldValidatorDTO::decode(const Decoder& decoder) {
    return formFieldValidatorDTOFields.decode(decoder);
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

constexpr auto formFieldDTOFields = fields::table<FormFieldDTO>(
    fields::field("input_type", &FormFieldDTO::inputType),
    fields::field("required", &FormFieldDTO::required),
    fields::field("order", &FormFieldDTO::order),
    fields::field("slug", &FormFieldDTO::slug),
    fields::field("texts", &FormFieldDTO::texts),
    fields::field("attributes", &FormFieldDTO::attributes),
    fields::field("validators", &FormFieldDTO::validators));

FormFieldDTO FormFieldDTO::decode(const Decoder& decoder) {
    // Built from every member in declaration order: an input type has no default.
    return std::apply([](auto&&... values) { return FormFieldDTO{std::move(values)...}; },
                      formFieldDTOFields.values(decoder));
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
