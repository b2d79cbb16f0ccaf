/*
 * Turns wire text into a form field kind and hashes it.
 */
#include "Talvik/model/settings/FormFieldInputType.hpp"

#include "Talvik/model/settings/Hashing.hpp"
#include "platform/foundation/TextCase.hpp"
#include "platform/coding/Decoder.hpp"

#include <string>

namespace talvik {

// Letter case does not matter: "text" and "Text" both become "TEXT" before the lookup.
FormFieldInputType FormFieldInputType::fromWireText(std::string_view text) {
  return FormFieldInputType(OpenRawValue::fromRawValue(platform::uppercased(text)));
}

FormFieldInputType FormFieldInputType::decode(const platform::coding::Decoder& decoder) {
  return fromWireText(decoder.decode<std::string>());
}

std::size_t FormFieldInputType::hashValue() const {
  if (const auto& case_ = known()) return static_cast<std::size_t>(*case_);
  // One past the last known position, so it moves along when a case is added.
  constexpr std::size_t unknownCase = platform::coding::RawValues<FormFieldInputTypeCase>::table.size();
  std::size_t seed = unknownCase;
  hashing::combine(seed, std::hash<std::string_view>{}(rawValue()));
  return seed;
}

}  // namespace talvik
