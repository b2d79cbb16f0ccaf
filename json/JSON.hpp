#pragma once

#include "json/JSONError.hpp"
#include "json/JSONKey.hpp"
#include "json/JSONSerialization.hpp"
#include "json/Number.hpp"
#include "json/Object.hpp"
#include "platform/foundation/URL.hpp"

#include <nlohmann/json_fwd.hpp>

namespace platform::coding {
class Decoder;
}

#include <any>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace json {

// The kind of a JSON value. `boolean` stands for the boolean kind.
enum class Type : int { number = 0, string = 1, boolean = 2, array = 3, dictionary = 4, null = 5, unknown = 6 };

// Nothing for an integer that names no kind.
std::optional<Type> typeFromRawValue(int rawValue);

// Keys of the option dictionary of JSON::rawString; a value of the wrong kind
// counts as absent. jsonSerialization: WritingOptions; castNilToNSNull: bool;
// maxObjextDepth: an integer; encoding: TextEncoding.
enum class writingOptionsKeys { jsonSerialization, castNilToNSNull, maxObjextDepth, encoding };
using WritingOptionsDictionary = std::map<writingOptionsKeys, std::any>;

enum class TextEncoding { utf8, ascii };

// A decoded, JSON-shaped value. Lookups never throw: a failed one returns a
// null value whose error() says why, so chains of lookups can be checked
// once at the end. Copies are independent and cheap (containers are shared
// until written).
//
// Accessors whose natural names are C++ keywords carry a trailing underscore:
// bool_(), int_(), float_(), double_().
class JSON {
public:
  class Index;
  class Iterator;

  // The null value.
  JSON() = default;
  // The object classified into its kind; containers of JSON values are stored
  // as containers of their raw objects.
  JSON(Object object);
  JSON(std::nullptr_t) {}
  JSON(std::nullopt_t) {}
  JSON(bool value) : JSON(Object(value)) {}
  template <typename T>
  requires(std::is_arithmetic_v<T> && !std::same_as<T, bool> && !std::same_as<T, long double>) JSON(T value)
      : JSON(Object(value)) {}
  JSON(const char* text) : JSON(Object(text)) {}
  JSON(std::string text) : JSON(Object(std::move(text))) {}
  JSON(std::string_view text) : JSON(Object(text)) {}
  JSON(const std::vector<JSON>& elements);
  JSON(const std::map<std::string, JSON>& entries);
  template <typename T>
  JSON(const std::optional<T>& value) : JSON(value ? JSON(*value) : JSON(Object(Absent{}))) {}
  // Parses the bytes; text that is not JSON gives the null value, no error.
  JSON(const Data& data);

  // Parses the bytes; throws the reader's JSONSerializationError.
  static JSON fromData(std::span<const std::uint8_t> data, ReadingOptions options = ReadingOptions::none);
  // Parses the text; text that is not JSON gives the null value, no error.
  static JSON parseJSON(std::string_view text);
  static JSON nullJSON() { return JSON(); }

  // Literals: a list of values, and a list of (key, value) pairs in which a
  // later pair replaces an earlier one with the same key.
  static JSON arrayLiteral(std::initializer_list<JSON> elements);
  static JSON dictionaryLiteral(std::initializer_list<std::pair<std::string, JSON>> entries);

  // Nothing when the object is of no JSON kind.
  static std::optional<JSON> fromRawValue(Object object);
  Object rawValue() const { return object(); }

  // The raw object of the current kind; kinds null and unknown read as the null marker.
  Object object() const;
  // Re-classifies the value and clears its error.
  void setObject(Object object);
  Type type() const { return type_; }
  const std::optional<JSONError>& error() const { return error_; }

  // Merges other into this value; throws JSONError::wrongType and leaves this
  // value unchanged when the two differ in kind.
  void merge(const JSON& other);
  JSON merged(const JSON& other) const;

  // Lookups: never throw, a failure is recorded in the result's error.
  JSON operator[](const JSONKey& key) const;
  JSON operator[](const JSONPath& path) const;
  template <JSONSubscriptType... Keys>
  JSON operator()(Keys&&... keys) const {
    return (*this)[JSONPath{JSONKey(std::forward<Keys>(keys))...}];
  }
  // Writes: never throw; a write that cannot be done changes nothing, and no
  // missing level is ever created.
  void set(const JSONKey& key, const JSON& value);
  void set(const JSONPath& path, const JSON& value);
  // Reads along the path, lets change modify the copy and writes it back.
  void update(const JSONPath& path, const std::function<void(JSON&)>& change);

  // The collection of (key, value) pairs: array elements keyed "0", "1" ...,
  // dictionary entries by key; empty for every other kind.
  Index startIndex() const;
  Index endIndex() const;
  Index index(const Index& after) const;
  std::pair<std::string, JSON> operator[](const Index& position) const;
  Iterator begin() const;
  Iterator end() const;
  std::size_t count() const;
  bool isEmpty() const { return count() == 0; }

  // Typed accessors.
  std::optional<std::vector<JSON>> array() const;
  std::vector<JSON> arrayValue() const;
  std::optional<Object::Array> arrayObject() const;
  void setArrayObject(std::optional<Object::Array> value);
  std::optional<std::map<std::string, JSON>> dictionary() const;
  std::map<std::string, JSON> dictionaryValue() const;
  std::optional<Object::Dictionary> dictionaryObject() const;
  void setDictionaryObject(std::optional<Object::Dictionary> value);
  std::optional<bool> bool_() const;
  void setBool(std::optional<bool> value);
  bool boolValue() const;
  void setBoolValue(bool value);
  std::optional<std::string> string() const;
  void setString(std::optional<std::string> value);
  std::string stringValue() const;
  void setStringValue(std::string value);
  std::optional<Number> number() const;
  void setNumber(std::optional<Number> value);
  Number numberValue() const;
  void setNumberValue(Number value);
  std::optional<Null> null() const;
  // Stores the null marker whatever is given.
  void setNull(std::optional<Null> value = std::nullopt);
  std::optional<platform::URL> url() const;
  void setURL(const std::optional<platform::URL>& value);
  bool exists() const { return !error_.has_value(); }

  std::optional<double> double_() const { return numberAs<double>(); }
  void setDouble(std::optional<double> value) { storeNumber<double>(value); }
  double doubleValue() const { return numberValue().doubleValue(); }
  void setDoubleValue(double value) { setObject(Number(value)); }
  std::optional<float> float_() const { return numberAs<float>(); }
  void setFloat(std::optional<float> value) { storeNumber<float>(value); }
  float floatValue() const { return numberValue().floatValue(); }
  void setFloatValue(float value) { setObject(Number(value)); }
  std::optional<std::int64_t> int_() const { return numberAs<std::int64_t>(); }
  void setInt(std::optional<std::int64_t> value) { storeNumber<std::int64_t>(value); }
  std::int64_t intValue() const { return numberValue().integerValue(); }
  void setIntValue(std::int64_t value) { setObject(Number(value)); }
  std::optional<std::uint64_t> uInt() const { return numberAs<std::uint64_t>(); }
  void setUInt(std::optional<std::uint64_t> value) { storeNumber<std::uint64_t>(value); }
  std::uint64_t uIntValue() const { return numberValue().unsignedIntegerValue(); }
  void setUIntValue(std::uint64_t value) { setObject(Number(value)); }
  // An 8-bit signed value is stored as a 64-bit integer.
  std::optional<std::int8_t> int8() const { return numberAs<std::int8_t>(); }
  void setInt8(std::optional<std::int8_t> value) { storeNumber<std::int64_t>(value); }
  std::int8_t int8Value() const { return numberValue().charValue(); }
  void setInt8Value(std::int8_t value) { setObject(Number(std::int64_t{value})); }
  std::optional<std::uint8_t> uInt8() const { return numberAs<std::uint8_t>(); }
  void setUInt8(std::optional<std::uint8_t> value) { storeNumber<std::uint8_t>(value); }
  std::uint8_t uInt8Value() const { return numberValue().unsignedCharValue(); }
  void setUInt8Value(std::uint8_t value) { setObject(Number(value)); }
  std::optional<std::int16_t> int16() const { return numberAs<std::int16_t>(); }
  void setInt16(std::optional<std::int16_t> value) { storeNumber<std::int16_t>(value); }
  std::int16_t int16Value() const { return numberValue().shortValue(); }
  void setInt16Value(std::int16_t value) { setObject(Number(value)); }
  std::optional<std::uint16_t> uInt16() const { return numberAs<std::uint16_t>(); }
  void setUInt16(std::optional<std::uint16_t> value) { storeNumber<std::uint16_t>(value); }
  std::uint16_t uInt16Value() const { return numberValue().unsignedShortValue(); }
  void setUInt16Value(std::uint16_t value) { setObject(Number(value)); }
  std::optional<std::int32_t> int32() const { return numberAs<std::int32_t>(); }
  void setInt32(std::optional<std::int32_t> value) { storeNumber<std::int32_t>(value); }
  std::int32_t int32Value() const { return numberValue().intValue(); }
  void setInt32Value(std::int32_t value) { setObject(Number(value)); }
  std::optional<std::uint32_t> uInt32() const { return numberAs<std::uint32_t>(); }
  void setUInt32(std::optional<std::uint32_t> value) { storeNumber<std::uint32_t>(value); }
  std::uint32_t uInt32Value() const { return numberValue().unsignedIntValue(); }
  void setUInt32Value(std::uint32_t value) { setObject(Number(value)); }
  std::optional<std::int64_t> int64() const { return numberAs<std::int64_t>(); }
  void setInt64(std::optional<std::int64_t> value) { storeNumber<std::int64_t>(value); }
  std::int64_t int64Value() const { return numberValue().longLongValue(); }
  void setInt64Value(std::int64_t value) { setObject(Number(value)); }
  std::optional<std::uint64_t> uInt64() const { return numberAs<std::uint64_t>(); }
  void setUInt64(std::optional<std::uint64_t> value) { storeNumber<std::uint64_t>(value); }
  std::uint64_t uInt64Value() const { return numberValue().unsignedLongLongValue(); }
  void setUInt64Value(std::uint64_t value) { setObject(Number(value)); }

  // Output. rawData throws JSONError::invalidJSON for a value the writer
  // refuses (every scalar at the top level) and the writer's own errors.
  Data rawData(WritingOptions options = WritingOptions::none) const;
  std::optional<std::string> rawString(TextEncoding encoding = TextEncoding::utf8,
                                       WritingOptions options = WritingOptions::prettyPrinted) const;
  std::optional<std::string> rawString(const WritingOptionsDictionary& options) const;
  std::string description() const;
  std::string debugDescription() const { return description(); }

  // Coding as a single value: any input decodes (an absent or undecodable one
  // as the null value, nothing nested deeper than JSONSerialization::maximumDepth);
  // encoding throws JSONError::elementTooDeep past that depth.
  static JSON decode(const platform::coding::Decoder& decoder);
  static JSON decode(const nlohmann::json& container);
  void encode(nlohmann::json& container) const;

  // Each operator is defined on its own; values of different kinds are never
  // equal nor ordered.
  friend bool operator==(const JSON& a, const JSON& b);
  friend bool operator<(const JSON& a, const JSON& b);
  friend bool operator<=(const JSON& a, const JSON& b);
  friend bool operator>=(const JSON& a, const JSON& b);
  friend bool operator>(const JSON& a, const JSON& b);

private:
  template <typename T>
  std::optional<T> numberAs() const {
    const std::optional<Number> boxed = number();
    return boxed ? std::optional<T>(boxed->as<T>()) : std::nullopt;
  }
  template <typename Stored, typename T>
  void storeNumber(const std::optional<T>& value) {
    setObject(value ? Object(Number(static_cast<Stored>(*value))) : Object(Null{}));
  }
  static JSON failure(JSONError error);
  static JSON decode(const nlohmann::json& container, std::size_t depth);
  void encode(nlohmann::json& container, std::size_t depth) const;
  JSONError handedOnError() const { return error_.value_or(JSONError::wrongType); }
  void write(const JSONKey& key, const JSON& value);
  std::optional<std::string> renderString(TextEncoding encoding, const WritingOptionsDictionary& options,
                                          int maxObjectDepth) const;
  std::optional<std::string> renderElements(TextEncoding encoding, const WritingOptionsDictionary& options,
                                            int maxObjectDepth) const;
  std::optional<std::string> printingFailure(TextEncoding encoding, const WritingOptionsDictionary& options,
                                             int maxObjectDepth) const;

  Object object_;  // the raw object of the current kind
  Type type_ = Type::null;
  std::optional<JSONError> error_;
};

// A position in a JSON value seen as a collection.
class JSON::Index {
public:
  static Index array(std::int64_t position) { return Index(position); }
  // end is the dictionary's end position, which orders positions.
  static Index dictionary(Object::Dictionary::const_iterator position, Object::Dictionary::const_iterator end) {
    return Index(DictionaryPosition{position, end});
  }
  static Index null() { return Index(); }

  bool isArray() const { return std::holds_alternative<std::int64_t>(value_); }
  bool isDictionary() const { return std::holds_alternative<DictionaryPosition>(value_); }
  bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
  std::int64_t arrayPosition() const { return std::get<std::int64_t>(value_); }
  Object::Dictionary::const_iterator dictionaryPosition() const { return std::get<DictionaryPosition>(value_).at; }

  friend bool operator==(const Index& a, const Index& b) { return a.value_ == b.value_; }
  // Positions of one array or one dictionary are ordered; no other pair is.
  friend bool operator<(const Index& a, const Index& b) {
    if (a.isArray() && b.isArray()) {
      return a.arrayPosition() < b.arrayPosition();
    }
    if (a.isDictionary() && b.isDictionary()) {
      // Storage order is key order; the end position comes last.
      const auto& left = std::get<DictionaryPosition>(a.value_);
      const auto& right = std::get<DictionaryPosition>(b.value_);
      return left.at != left.end && (right.at == right.end || left.at->first < right.at->first);
    }
    return false;
  }

private:
  struct DictionaryPosition {
    Object::Dictionary::const_iterator at;
    Object::Dictionary::const_iterator end;
    friend bool operator==(const DictionaryPosition& a, const DictionaryPosition& b) { return a.at == b.at; }
  };
  Index() = default;
  explicit Index(std::int64_t position) : value_(position) {}
  explicit Index(DictionaryPosition position) : value_(position) {}

  std::variant<std::monostate, std::int64_t, DictionaryPosition> value_;
};

// Forward iteration over (key, value) pairs. It keeps the container it walks
// alive, so writes to the value during iteration do not disturb it.
class JSON::Iterator {
public:
  using iterator_concept = std::forward_iterator_tag;
  using iterator_category = std::input_iterator_tag;
  using value_type = std::pair<std::string, JSON>;
  using difference_type = std::ptrdiff_t;
  using reference = value_type;

  Iterator() = default;
  Iterator(JSON owner, Index position) : owner_(std::move(owner)), position_(std::move(position)) {}

  value_type operator*() const { return owner_[position_]; }
  Iterator& operator++() {
    position_ = owner_.index(position_);
    return *this;
  }
  Iterator operator++(int) {
    Iterator before = *this;
    ++*this;
    return before;
  }
  friend bool operator==(const Iterator& a, const Iterator& b) { return a.position_ == b.position_; }

private:
  JSON owner_;
  Index position_ = Index::null();
};

// Hooks for nlohmann-json based coding: a JSON value decodes from any document
// and encodes back.
void to_json(nlohmann::json& container, const JSON& value);
void from_json(const nlohmann::json& container, JSON& value);

}  // namespace json
