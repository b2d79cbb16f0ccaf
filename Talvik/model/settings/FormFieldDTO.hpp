/*
 * Describes one field of a bot form as nested value records: the field owns its texts, optional
 * attributes and optional validators, and the attributes own the choices. Each record is built by
 * its static decode and then offers a log text, a hash and member-wise equality. Equality and
 * hashing cover the same members, which keeps the records usable as keys in unordered containers.
 */
#pragma once

#include "Talvik/model/CoderDeclarations.hpp"
#include "Talvik/model/settings/FormFieldInputType.hpp"
#include "Talvik/model/settings/Hashing.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace talvik {

// Only the label is required to hold a value; an absent placeholder or help text is distinct from
// an empty one.
struct FormFieldTextsDTO {
  std::string label;
  std::optional<std::string> placeholderText;
  std::optional<std::string> helpText;

  static FormFieldTextsDTO decode(const platform::coding::Decoder& decoder);
  std::string description() const;
  std::size_t hashValue() const;
  friend bool operator==(const FormFieldTextsDTO&, const FormFieldTextsDTO&) = default;
};

// One choice of a select, radio or check-box field.
struct FormFieldOptionDTO {
  std::optional<std::string> id;
  std::string label;
  std::string value;  // the answer sent when this choice is made

  static FormFieldOptionDTO decode(const platform::coding::Decoder& decoder);
  std::string description() const;
  std::size_t hashValue() const;
  friend bool operator==(const FormFieldOptionDTO&, const FormFieldOptionDTO&) = default;
};

// Extras that depend on the kind of field. Both are optional, so a field can carry attributes with
// neither a step nor choices.
struct FormFieldAttributesDTO {
  std::optional<double> step;
  // Absent and empty lists are unequal; the order of the choices counts in equality and in the
  // hash.
  std::optional<std::vector<FormFieldOptionDTO>> options;

  static FormFieldAttributesDTO decode(const platform::coding::Decoder& decoder);
  std::string description() const;
  std::size_t hashValue() const;
  friend bool operator==(const FormFieldAttributesDTO&, const FormFieldAttributesDTO&) = default;
};

// One set of limits. Each is independently optional, so check for presence before use: the log
// prints an absent limit as zero.
struct FormFieldValidatorDTO {
  // The limits are whole numbers, whereas the step of the attributes is a double.
  std::optional<std::int64_t> minimum;
  std::optional<std::int64_t> maximum;
  std::optional<std::int64_t> maxLength;
  std::optional<std::string> pattern;  // a regular expression

  static FormFieldValidatorDTO decode(const platform::coding::Decoder& decoder);
  std::string description() const;
  std::size_t hashValue() const;
  friend bool operator==(const FormFieldValidatorDTO&, const FormFieldValidatorDTO&) = default;
};

// One field of a bot form; `slug` keys its answer.
struct FormFieldDTO {
  // Has no default value, so a FormFieldDTO cannot be created without naming a kind.
  FormFieldInputType inputType;
  bool required = false;
  std::int64_t order = 0;  // kept as sent: fields show in array order
  // FormDTO keeps its answers in a map under this key, so two fields with the same slug would
  // share one entry.
  std::string slug;
  FormFieldTextsDTO texts;
  std::optional<FormFieldAttributesDTO> attributes;
  std::optional<std::vector<FormFieldValidatorDTO>> validators;  // absent differs from empty

  static FormFieldDTO decode(const platform::coding::Decoder& decoder);
  std::string description() const;
  std::size_t hashValue() const;
  friend bool operator==(const FormFieldDTO&, const FormFieldDTO&) = default;
};

}  // namespace talvik

// The hashing helpers reach a record through std::hash, also inside vectors and optionals, so each
// record needs its specialisation here, before a hash over it is instantiated.
template <>
struct std::hash<talvik::FormFieldTextsDTO> : talvik::hashing::ByHashValue<talvik::FormFieldTextsDTO> {};
template <>
struct std::hash<talvik::FormFieldOptionDTO> : talvik::hashing::ByHashValue<talvik::FormFieldOptionDTO> {};
template <>
struct std::hash<talvik::FormFieldAttributesDTO> : talvik::hashing::ByHashValue<talvik::FormFieldAttributesDTO> {};
template <>
struct std::hash<talvik::FormFieldValidatorDTO> : talvik::hashing::ByHashValue<talvik::FormFieldValidatorDTO> {};
template <>
struct std::hash<talvik::FormFieldDTO> : talvik::hashing::ByHashValue<talvik::FormFieldDTO> {};
