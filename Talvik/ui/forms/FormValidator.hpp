#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Talvik/model/settings/FormFieldDTO.hpp"
#include "Talvik/ui/forms/FormFieldValue.hpp"

namespace talvik {

// The checks a form's answers pass before they are submitted.
class FormValidator {
public:
  using Answers = std::map<std::string, std::optional<FormFieldValue>>;

  struct Result {
    bool valid = true;
    std::optional<std::string> message;
  };
  struct Problem {
    std::string slug;
    std::string message;
    friend bool operator==(const Problem&, const Problem&) = default;
  };

  static constexpr const char* requiredText = "This field is required.";
  static constexpr const char* requiredImage = "This image is required.";
  static constexpr const char* requiredFile = "This file is required.";

  // One text answer against one field's validators. Number and range fields
  // read their bounds as numbers; every other kind reads the minimum as a
  // length and the maximum length as its upper bound. An empty answer to an
  // optional field is valid.
  static Result validate(const FormFieldDTO& field, const std::string& value);

  // What Submit refuses a text answer to the field for, the required rule
  // included; the text control's live check asks the same, so its border
  // and Submit never disagree.
  static std::optional<std::string> textProblem(const FormFieldDTO& field, const std::string& text);

  // The first problem among the answers, field by field in the form's order:
  // first the answers given, then the required fields left without one. A
  // field of a kind the form cannot show is never asked for.
  static std::optional<Problem> firstProblem(const std::vector<FormFieldDTO>& fields, const Answers& answers);

  FormValidator() = delete;
};

}  // namespace talvik
