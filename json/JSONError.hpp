#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace json {

// Why a lookup, a merge or an output of a JSON value failed. Recorded in the
// value a failed lookup returns, and thrown by merges and raw output.
class JSONError : public std::exception {
public:
  enum Code : int {
    unsupportedType = 999,
    indexOutOfBounds = 900,
    elementTooDeep = 902,
    wrongType = 901,
    notExist = 500,
    invalidJSON = 490,
  };

  static constexpr std::string_view errorDomain = "com.talvik.json.JSONError";
  // The key under which errorUserInfo holds the description.
  static constexpr std::string_view localizedDescriptionKey = "NSLocalizedDescription";

  JSONError(Code code) noexcept : code_(code) {}

  // Nothing for a number that is not one of the six codes.
  static std::optional<JSONError> fromRawValue(int rawValue);

  Code rawValue() const noexcept { return code_; }
  int errorCode() const noexcept { return code_; }
  std::string_view localizedDescription() const noexcept;
  std::map<std::string, std::string> errorUserInfo() const;
  const char* what() const noexcept override { return localizedDescription().data(); }

  friend bool operator==(const JSONError& a, const JSONError& b) noexcept { return a.code_ == b.code_; }

private:
  Code code_;
};

}  // namespace json

template <>
struct std::hash<json::JSONError> {
  std::size_t operator()(const json::JSONError& error) const noexcept { return std::hash<int>{}(error.errorCode()); }
};
