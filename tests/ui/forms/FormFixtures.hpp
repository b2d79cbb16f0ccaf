/*
 * Builds the form data that the form tests work on: validators, fields and whole forms with fixed
 * texts and ids. The pieces nest: validator makes the entries of the list that field takes,
 * withOptions gives a finished field its choices, and makeForm takes the fields over and wraps
 * them in a shared form.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Talvik/model/settings/FormDTO.hpp"

namespace talvik::testing {

// Arguments are positional, so a maximum length of 5 alone is written validator(std::nullopt,
// std::nullopt, 5).
inline FormFieldValidatorDTO validator(std::optional<std::int64_t> minimum, std::optional<std::int64_t> maximum = {},
                                       std::optional<std::int64_t> maxLength = {},
                                       std::optional<std::string> pattern = {}) {
  return {minimum, maximum, maxLength, std::move(pattern)};
}

// Leaving validators out gives a field without a list, which is distinct from passing an empty
// one.
inline FormFieldDTO field(const std::string& type, const std::string& slug, bool required = false,
                          std::optional<std::vector<FormFieldValidatorDTO>> validators = std::nullopt) {
  FormFieldDTO made{FormFieldInputType::fromWireText(type), required, 0, slug, {}, std::nullopt, std::move(validators)};
  made.texts.label = "Label " + slug;
  return made;
}

// Works on its own copy of the field and replaces the attributes whole, so earlier ones are not
// merged in.
inline FormFieldDTO withOptions(FormFieldDTO made, const std::vector<std::pair<std::string, std::string>>& options) {
  FormFieldAttributesDTO attributes;
  attributes.options.emplace();
  for (const auto& [label, value] : options) attributes.options->push_back({std::nullopt, label, value});
  made.attributes = attributes;
  return made;
}

inline std::shared_ptr<FormDTO> makeForm(std::vector<FormFieldDTO> fields,
                                         std::optional<std::string> title = "Tell us more") {
  FormTextsDTO texts{std::move(title), "Send", "Skip", "You skipped the form.", "", ""};
  return std::make_shared<FormDTO>("form-1", Date{}, Date{}, "submit-dialogue", "cancel-dialogue", "en",
                                   std::move(texts), std::move(fields), "submission-1");
}

}  // namespace talvik::testing
