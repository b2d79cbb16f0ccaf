#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace platform::plist {

// One property-list value. Dictionaries keep string keys; integers are signed.
struct Value {
  using Dictionary = std::map<std::string, Value>;
  using Array = std::vector<Value>;
  using Data = std::vector<std::uint8_t>;
  // Seconds since 1 January 1970, UTC.
  struct Date {
    double secondsSince1970 = 0;
    friend bool operator==(const Date&, const Date&) = default;
  };

  std::variant<std::string, std::int64_t, double, bool, Date, Data, Array, Dictionary> storage;

  Value() = default;
  template <class T>
  Value(T value) : storage(std::move(value)) {}  // NOLINT: implicit, like the variant
  Value(const char* text) : storage(std::string(text)) {}
  Value(int number) : storage(std::int64_t{number}) {}

  // The value when it has that type, else nullptr.
  const std::string* string() const { return std::get_if<std::string>(&storage); }
  const std::int64_t* integer() const { return std::get_if<std::int64_t>(&storage); }
  const double* real() const { return std::get_if<double>(&storage); }
  const bool* boolean() const { return std::get_if<bool>(&storage); }
  const Dictionary* dictionary() const { return std::get_if<Dictionary>(&storage); }
  const Array* array() const { return std::get_if<Array>(&storage); }
  const Data* data() const { return std::get_if<Data>(&storage); }
  const Date* date() const { return std::get_if<Date>(&storage); }

  friend bool operator==(const Value&, const Value&) = default;
};

// Reads an XML or binary property list; nothing when the bytes are neither.
std::optional<Value> parse(std::span<const std::uint8_t> bytes);
std::optional<Value> readFile(const std::filesystem::path& file);

// Writes an XML property list (tests and tools build lists with it).
std::string toXML(const Value& value);

}  // namespace platform::plist
