/*
 * Decodes, describes and hashes a form field together with its texts, options, attributes and
 * validators. Each record has a table that serves both decode and description, while its hashValue
 * names the members by hand. A new member must be added in both places. Hashes nest: a field's
 * hash takes in those of its attributes and validators, and the attributes' hash takes in those of
 * the options.
 */
#include "Talvik/model/settings/FormFieldDTO.hpp"

#include "Talvik/model/settings/Hashing.hpp"
#include "Talvik/model/FieldTable.hpp"
#include "platform/coding/Decoder.hpp"
#include "platform/coding/Description.hpp"

#include <tuple>
#include <utility>

namespace talvik {

using platform::coding::Decoder;
using platform::coding::describeNumber;

constexpr auto formFieldTextsDTOFields =
    fields::table<FormFieldTextsDTO>(fields::field("label", &FormFieldTextsDTO::label),
                                     fields::field("placeholder_text", &FormFieldTextsDTO::placeholderText),
                                     fields::field("help_text", &FormFieldTextsDTO::helpText));

FormFieldTextsDTO FormFieldTextsDTO::decode(const Decoder& decoder) { return formFieldTextsDTOFields.decode(decoder); }

std::string FormFieldTextsDTO::description() const {
  return formFieldTextsDTOFields.describe(*this, "FormFieldTextsDTO");
}

// The two optional texts hash by presence first, so a missing placeholder starts from 0 and an
// empty one from 1 before its text is mixed in.
std::size_t FormFieldTextsDTO::hashValue() const { return hashing::hashFields(label, placeholderText, helpText); }

constexpr auto formFieldOptionDTOFields = fields::table<FormFieldOptionDTO>(
    fields::field("id", &FormFieldOptionDTO::id), fields::field("label", &FormFieldOptionDTO::label),
    fields::field("value", &FormFieldOptionDTO::value));

FormFieldOptionDTO FormFieldOptionDTO::decode(const Decoder& decoder) {
  return formFieldOptionDTOFields.decode(decoder);
}

std::string FormFieldOptionDTO::description() const {
  return formFieldOptionDTOFields.describe(*this, "FormFieldOptionDTO");
}

// The order of the arguments matters to the mixing, so exchanging label and value normally gives
// another hash.
std::size_t FormFieldOptionDTO::hashValue() const { return hashing::hashFields(id, label, value); }

namespace {

// An absent step prints as zero, the way the form's logs always showed it.
struct StepForm {
  static std::string print(const std::optional<double>& step) { return describeNumber(step.value_or(0.0)); }
};

// Prints the wire text in place of the case. For an unknown kind this is the upper-cased text it
// carries, so the log still shows what was sent.
struct InputTypeForm {
  static std::string print(const FormFieldInputType& type) { return std::string(type.wireName()); }
};

}  // namespace

constexpr auto formFieldAttributesDTOFields =
    fields::table<FormFieldAttributesDTO>(fields::field("step", &FormFieldAttributesDTO::step).printedAs<StepForm>(),
                                          fields::field("options", &FormFieldAttributesDTO::options));

FormFieldAttributesDTO FormFieldAttributesDTO::decode(const Decoder& decoder) {
  return formFieldAttributesDTOFields.decode(decoder);
}

std::string FormFieldAttributesDTO::description() const {
  return formFieldAttributesDTOFields.describe(*this, "FormFieldAttributesDTO");
}

// Absent options hash to 0. An empty list has hash 0 itself but is mixed into a seed of 1, which
// gives 0x9e3779b97f4a7c54 with a 64-bit size_t, so the two stay apart.
std::size_t FormFieldAttributesDTO::hashValue() const { return hashing::hashFields(step, options); }

// Absent limits print as zero, the way the form's logs always showed them.
constexpr auto formFieldValidatorDTOFields = fields::table<FormFieldValidatorDTO>(
    fields::field("minimum", &FormFieldValidatorDTO::minimum).printedAs<fields::DefaultWhenAbsent>(),
    fields::field("maximum", &FormFieldValidatorDTO::maximum).printedAs<fields::DefaultWhenAbsent>(),
    fields::field("max_length", &FormFieldValidatorDTO::maxLength).printedAs<fields::DefaultWhenAbsent>(),
    fields::field("pattern", &FormFieldValidatorDTO::pattern));

FormFieldValidatorDTO FormFieldValidatorDTO::decode(const Decoder& decoder) {
  return formFieldValidatorDTOFields.decode(decoder);
}

std::string FormFieldValidatorDTO::description() const {
  return formFieldValidatorDTOFields.describe(*this, "FormFieldValidatorDTO");
}

// Works on the optionals and not on their printed form: an absent minimum and a minimum of 0 look
// the same in the log but are unequal and take different paths through the hash.
std::size_t FormFieldValidatorDTO::hashValue() const {
  return hashing::hashFields(minimum, maximum, maxLength, pattern);
}

// The rows must follow the declaration order of FormFieldDTO, because decode passes the values on
// by position.
constexpr auto formFieldDTOFields = fields::table<FormFieldDTO>(
    fields::field("input_type", &FormFieldDTO::inputType).printedAs<InputTypeForm>(),
    fields::field("required", &FormFieldDTO::required), fields::field("order", &FormFieldDTO::order),
    fields::field("slug", &FormFieldDTO::slug), fields::field("texts", &FormFieldDTO::texts),
    fields::field("attributes", &FormFieldDTO::attributes), fields::field("validators", &FormFieldDTO::validators));

// Brace initialisation accepts fewer values than there are members. If the last row were dropped
// from the table, this would still compile and leave validators absent for every field.
FormFieldDTO FormFieldDTO::decode(const Decoder& decoder) {
  // Built from every member in declaration order: an input type has no default.
  return std::apply([](auto&&... values) { return FormFieldDTO{std::move(values)...}; },
                    formFieldDTOFields.values(decoder));
}

std::string FormFieldDTO::description() const { return formFieldDTOFields.describe(*this, "FormFieldDTO"); }

// order takes part here although it does not decide how fields are shown, which matches the
// equality. Validators are mixed in list order, so the same ones rearranged normally hash
// differently.
std::size_t FormFieldDTO::hashValue() const {
  return hashing::hashFields(inputType, required, order, slug, texts, attributes, validators);
}

}  // namespace talvik
