/*
 * Works out which whole numbers a slider field can be set to. The bounds come from the field's
 * validators and the step from its attributes; reached() checks a typed answer against them
 * through stopFor(), and words() describes the same range to the user.
 */
#include "SliderRange.hpp"

#include <cmath>
#include <vector>

namespace chatcli {

namespace {

// The member pointer picks minimum or maximum; the first validator that sets it wins.
std::optional<std::int64_t> firstBound(const talvik::FormFieldDTO& field,
                                       std::optional<std::int64_t> talvik::FormFieldValidatorDTO::*bound) {
  for (const auto& validator : field.validators.value_or(std::vector<talvik::FormFieldValidatorDTO>{})) {
    if (validator.*bound) return validator.*bound;
  }
  return std::nullopt;
}

// A zero or negative step counts as none, which keeps stopFor from dividing by zero.
std::optional<double> usableStep(std::optional<double> step) {
  if (step && *step > 0) return step;
  return std::nullopt;
}

}  // namespace

SliderRange::SliderRange(const talvik::FormFieldDTO& field)
    : SliderRange(firstBound(field, &talvik::FormFieldValidatorDTO::minimum).value_or(0),
                  firstBound(field, &talvik::FormFieldValidatorDTO::maximum).value_or(1),
                  field.attributes ? field.attributes->step : std::nullopt) {}

SliderRange::SliderRange(std::int64_t minimum, std::int64_t maximum, std::optional<double> step)
    : minimum(minimum), maximum(maximum), step(usableStep(step)) {}

std::optional<std::int64_t> SliderRange::reached(const std::string& text) const {
  // At most 18 characters always fit an int64, so stoll cannot overflow.
  if (text.empty() || text.size() > 18 || text.find_first_not_of("-0123456789") != std::string::npos ||
      text.find('-', 1) != std::string::npos || text == "-") {
    return std::nullopt;
  }
  const auto number = std::stoll(text);
  if (number < minimum || number > maximum) return std::nullopt;
  // The first stop at or above the number must still show as that number.
  const double stop = stopFor(number);
  // With 0 to 10 in steps of 2.5, 2 leads to stop 2.5 and passes, while 3 leads to 5 and is
  // refused.
  if (stop >= static_cast<double>(number) + 1 || stop > static_cast<double>(maximum)) return std::nullopt;
  return number;
}

double SliderRange::stopFor(std::int64_t number) const {
  if (!step) return static_cast<double>(number);
  return static_cast<double>(minimum) + std::ceil((static_cast<double>(number - minimum)) / *step) * *step;
}

std::string SliderRange::words() const {
  std::string text = "a whole number from " + std::to_string(minimum) + " to " + std::to_string(maximum);
  if (step && *step > 1) {
    const auto whole = static_cast<std::int64_t>(*step);
    // A step of 5.0 reads "5"; 2.5 keeps its decimals.
    text += " in steps of " + (whole == *step ? std::to_string(whole) : std::to_string(*step));
  }
  return text;
}

}  // namespace chatcli
