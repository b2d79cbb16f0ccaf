#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Talvik/model/settings/FormFieldDTO.hpp"

namespace chatcli {

// What the slider of a range field can be set to: a whole number between its
// bounds (0 and 1 when the field names none) that a slide in the field's
// steps reaches, as the chat screen's slider reports it. The terminal host
// and the chat-screen example refuse other numbers in the same words.
struct SliderRange {
  std::int64_t minimum;
  std::int64_t maximum;
  std::optional<double> step;

  explicit SliderRange(const talvik::FormFieldDTO& field);
  SliderRange(std::int64_t minimum, std::int64_t maximum, std::optional<double> step);

  // The number written in `text`, when the slider can show it.
  std::optional<std::int64_t> reached(const std::string& text) const;
  bool reaches(const std::string& text) const { return reached(text).has_value(); }
  // Where the thumb shows `number`: the first stop at or above it.
  double stopFor(std::int64_t number) const;
  std::string words() const;
};

}  // namespace chatcli
