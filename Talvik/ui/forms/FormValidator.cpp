/*
 * Checks form answers against the rules of their fields and turns the first failure into a message
 * for the user. firstProblem finds each known field's answer by slug and hands it to
 * answerProblem, which branches on the answer's kind; text goes on through textProblem to
 * validate, where the field's validators run in turn. In the helpers an empty optional means no
 * problem, so the first one that holds a message ends the search. The only thing kept between
 * calls is the compiled email expression.
 */
#include "Talvik/ui/forms/FormValidator.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

#include "platform/foundation/Trimming.hpp"
#include "platform/ui/text/Graphemes.hpp"
#include "platform/ui/text/RegularExpression.hpp"

namespace talvik {

namespace {

constexpr std::string_view emailPattern =
    "^(?:[a-zA-Z0-9!#$%&'*+/=?^_`{|}~-]+(?:\\.[a-zA-Z0-9!#$%&'*+/"
    "=?^_`{|}~-]+)*)@(?:(?:[a-zA-Z0-9-]+\\.)+[a-zA-Z]{2,})$";

bool readsAsNumber(const FormFieldDTO& field) {
  return field.inputType == FormFieldInputTypeCase::number || field.inputType == FormFieldInputTypeCase::range;
}

// The whole text as a finite decimal number (an optional sign, digits, a
// fraction and an exponent), or nothing.
std::optional<double> parseNumber(std::string_view text) {
  // std::from_chars takes a minus sign but no plus, so a leading plus is dropped first and "+5"
  // reads as 5.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  double number = 0;
  const auto* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, number, std::chars_format::general);
  // Parsing stops at the first character that does not fit, so "12abc" leaves stop short of end
  // and is refused. The isfinite test is needed because from_chars also accepts "inf" and "nan".
  if (error != std::errc() || stop != end || !std::isfinite(number)) return std::nullopt;
  return number;
}

// The bound is inclusive: with a minimum of 3, a length of 2 is refused and 3 passes.
std::optional<std::string> lengthProblem(const FormFieldValidatorDTO& validator, std::size_t length) {
  if (validator.minimum && static_cast<std::int64_t>(length) < *validator.minimum) {
    return "Text is too short. Minimum length is " + std::to_string(*validator.minimum) + ".";
  }
  return std::nullopt;
}

// Applies to number and range fields as well, where it counts the characters typed: a maxLength of
// 3 refuses "1000" whatever its value.
std::optional<std::string> maxLengthProblem(const FormFieldValidatorDTO& validator, std::size_t length) {
  if (validator.maxLength && static_cast<std::int64_t>(length) > *validator.maxLength) {
    return "Text is too long. Maximum length is " + std::to_string(*validator.maxLength) + ".";
  }
  return std::nullopt;
}

// A pattern that does not compile is no check at all.
std::optional<std::string> patternProblem(const FormFieldValidatorDTO& validator, const std::string& value) {
  if (!validator.pattern) return std::nullopt;
  auto expression = ui::RegularExpression::make(platform::trimmingWhitespaceAndNewlines(*validator.pattern));
  // The pattern may match anywhere in the value: "[0-9]" accepts "a1", and only a pattern with its
  // own anchors constrains the whole text.
  if (!expression || expression->search(value)) return std::nullopt;
  return "Text does not match the required pattern.";
}

// The text is parsed only when there is a bound to compare with. Both bounds are inclusive: with a
// maximum of 10, "10" passes and "10.5" is too large.
std::optional<std::string> numberProblem(const FormFieldValidatorDTO& validator, const std::string& value) {
  if (!validator.minimum && !validator.maximum) return std::nullopt;
  auto number = parseNumber(value);
  if (!number) return "Text is not a valid number.";
  if (validator.minimum && *number < static_cast<double>(*validator.minimum)) {
    return "Number is too small. Minimum value is " + std::to_string(*validator.minimum) + ".";
  }
  if (validator.maximum && *number > static_cast<double>(*validator.maximum)) {
    return "Number is too large. Maximum value is " + std::to_string(*validator.maximum) + ".";
  }
  return std::nullopt;
}

// The order decides which message the user sees when several rules fail. The minimum is read once,
// either as a length here or as a value in numberProblem, depending on the input type.
std::optional<std::string> validatorProblem(const FormFieldDTO& field, const FormFieldValidatorDTO& validator,
                                            const std::string& value, std::size_t length) {
  const bool numeric = readsAsNumber(field);
  if (!numeric) {
    if (auto problem = lengthProblem(validator, length)) return problem;
  }
  if (auto problem = maxLengthProblem(validator, length)) return problem;
  if (auto problem = patternProblem(validator, value)) return problem;
  if (numeric) return numberProblem(validator, value);
  return std::nullopt;
}

// Only text runs through the validators; the other kinds are checked for presence alone, and only
// when the field is required.
std::optional<std::string> answerProblem(const FormFieldDTO& field, const FormFieldValue& answer) {
  switch (answer.kind()) {
    case FormFieldValue::Kind::text: return FormValidator::textProblem(field, *answer.asText());
    case FormFieldValue::Kind::image: {
      const auto& image = *answer.asImage();
      // A null image pointer is a possible payload and counts as no image, so it is tested before
      // isEmpty is called.
      if (field.required && (!image || image->isEmpty())) return FormValidator::requiredImage;
      return std::nullopt;
    }
    case FormFieldValue::Kind::multipleText:
      if (field.required && answer.asMultipleText()->empty()) return FormValidator::requiredText;
      return std::nullopt;
    case FormFieldValue::Kind::fileData:
      if (field.required && answer.asFileData()->data.empty()) return FormValidator::requiredFile;
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

FormValidator::Result FormValidator::validate(const FormFieldDTO& field, const std::string& value) {
  // Letting an empty optional answer through here keeps it from failing a minimum length or the
  // email check.
  if (!field.validators || (value.empty() && !field.required)) return {};
  if (field.inputType == FormFieldInputTypeCase::email) {
    // Compiled on the first email check and then reused. Unlike a validator's pattern, an
    // expression that failed to compile would refuse the address.
    static const auto email = ui::RegularExpression::make(emailPattern);
    if (!email || !email->matchesWhole(value)) return {false, "Please enter a valid email address."};
  }
  // Counted in graphemes, so an emoji built from several code points is one character, and counted
  // once for all validators.
  const auto length = ui::Graphemes::count(value);
  for (const auto& validator : *field.validators) {
    if (auto problem = validatorProblem(field, validator, value, length)) return {false, std::move(problem)};
  }
  return {};
}

std::optional<std::string> FormValidator::textProblem(const FormFieldDTO& field, const std::string& text) {
  // Tested before the validators so that an empty required field gets this message and not one
  // about its length; it also covers fields that have no validators.
  if (field.required && text.empty()) return requiredText;
  return validate(field, text).message;
}

// Two passes, because a bad answer outranks a missing one: if the first field is required but has
// no entry and the second holds a bad text, the second is reported.
std::optional<FormValidator::Problem> FormValidator::firstProblem(const std::vector<FormFieldDTO>& fields,
                                                                  const Answers& answers) {
  for (const auto& field : fields) {
    if (!field.inputType.isKnown()) continue;
    auto entry = answers.find(field.slug);
    if (entry == answers.end()) continue;
    // An entry without a value means the field is known to the form but unanswered, so it is
    // reported in this pass; a slug with no entry at all waits for the second loop.
    if (!entry->second) {
      if (field.required) return Problem{field.slug, requiredText};
      continue;
    }
    if (auto message = answerProblem(field, *entry->second)) return Problem{field.slug, *message};
  }
  for (const auto& field : fields) {
    if (field.required && field.inputType.isKnown() && !answers.contains(field.slug)) {
      return Problem{field.slug, requiredText};
    }
  }
  return std::nullopt;
}

}  // namespace talvik
