#pragma once

#include "Talvik/model/CoderDeclarations.hpp"
#include "Talvik/model/settings/Hashing.hpp"
#include "platform/coding/OpenRawValue.hpp"
#include "platform/coding/NamedCases.hpp"

#include <cstddef>
#include <functional>
#include <string_view>
#include <utility>

namespace talvik {

// The known kinds of form field, in wire order.
enum class FormFieldInputTypeCase {
  text,
  textArea,
  email,
  number,
  range,
  select,
  file,
  radio,
  checkbox,
};

}  // namespace talvik

template <>
struct platform::coding::RawValues<talvik::FormFieldInputTypeCase>
    : NamedCases<talvik::FormFieldInputTypeCase, "text textArea email number range select file radio checkbox",
                 WireSpelling::upperCase> {};

namespace talvik {

// A field's kind: one of the known cases, or `unknown` carrying the upper-cased
// wire text (`isKnown()` false). An unknown kind never fails a form.
class FormFieldInputType : public platform::coding::OpenRawValue<FormFieldInputTypeCase> {
public:
  FormFieldInputType(FormFieldInputTypeCase known) : OpenRawValue(known) {}  // NOLINT: a case is a value

  // Upper-cases the text (full Unicode upper-casing) before matching the wire names.
  static FormFieldInputType fromWireText(std::string_view text);
  static FormFieldInputType decode(const platform::coding::Decoder& decoder);

  // The wire name of a known case, or the carried text.
  std::string_view wireName() const { return rawValue(); }

  // Known cases hash by position (text 0 ... checkbox 8), unknown by 9 and its text.
  std::size_t hashValue() const;

  friend bool operator==(const FormFieldInputType&, const FormFieldInputType&) = default;

private:
  explicit FormFieldInputType(OpenRawValue value) : OpenRawValue(std::move(value)) {}
};

}  // namespace talvik

template <>
struct std::hash<talvik::FormFieldInputType> : talvik::hashing::ByHashValue<talvik::FormFieldInputType> {};
