/*
 * Turns numbers and texts into log form and assembles a record's description piece by piece. The
 * constructor writes the opening line, line() adds one field at a time, and str() closes a copy of
 * the text, so the builder can still take more fields.
 */
#include "platform/coding/Description.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/coding/QuotedText.hpp"

namespace platform::coding {

namespace {

template <class F>
std::string describeFloatingPoint(F value) {
  // Must come before the suffix step: "nan" and "inf" hold neither a dot nor an e and would gain
  // ".0".
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  std::array<char, 64> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  std::string text(buffer.data(), result.ptr);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

std::string quoted(std::string_view text) {
  return quotedText(text, [](char c, std::string& result) {
    if (c == '\0') {
      result += "\\0";
      return;
    }
    std::array<char, 16> escape{};
    std::snprintf(escape.data(), escape.size(), "\\u{%x}", static_cast<unsigned>(c));
    result += escape.data();
  });
}

std::string describeNumber(double value) { return describeFloatingPoint(value); }

std::string describeNumber(float value) { return describeFloatingPoint(value); }

Description::Description(std::string_view typeName, std::string_view indent) : indent_(indent) {
  text_ += typeName;
  text_ += "(\n";
}

Description& Description::line(std::string_view name, std::string_view value) {
  // The separator goes before every field but the first, so the last one has no trailing comma.
  if (hasFields_) text_ += ",\n";
  hasFields_ = true;
  text_ += indent_;
  text_ += name;
  text_ += ": ";
  text_ += value;
  return *this;
}

std::string Description::str() const { return text_ + "\n)"; }

}  // namespace platform::coding
