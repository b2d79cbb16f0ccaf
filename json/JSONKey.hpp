#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace json {

// One step into a JSON value: a position in an array or a key in a dictionary.
class JSONKey {
public:
  template <std::integral T>
  requires(!std::same_as<T, bool>) JSONKey(T position) : value_(static_cast<std::int64_t>(position)) {}
  JSONKey(std::string key) : value_(std::move(key)) {}
  JSONKey(std::string_view key) : value_(std::string(key)) {}
  JSONKey(const char* key) : value_(std::string(key)) {}

  static JSONKey index(std::int64_t position) { return JSONKey(position); }
  static JSONKey key(std::string name) { return JSONKey(std::move(name)); }

  bool isIndex() const { return std::holds_alternative<std::int64_t>(value_); }
  // Precondition: isIndex().
  std::int64_t index() const { return std::get<std::int64_t>(value_); }
  // Precondition: !isIndex().
  const std::string& key() const { return std::get<std::string>(value_); }

  friend bool operator==(const JSONKey&, const JSONKey&) = default;

private:
  std::variant<std::int64_t, std::string> value_;
};

// Integers give positions, strings give keys; both may be mixed in one path.
template <typename T>
concept JSONSubscriptType = std::convertible_to<T, JSONKey>;

using JSONPath = std::vector<JSONKey>;

}  // namespace json
