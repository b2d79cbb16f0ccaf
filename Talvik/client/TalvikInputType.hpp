#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace talvik {

// Kinds of text input a form field asks for, by their raw values.
enum class TalvikInputType { email, phone, text, number };

// Exactly "email", "tel", "text" or "number" (case-sensitive); nothing otherwise.
std::optional<TalvikInputType> makeTalvikInputType(std::string_view rawValue);
std::string rawValue(TalvikInputType type);

}  // namespace talvik
