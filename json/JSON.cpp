/*
 * Holds a JSON value as a type tag, a raw object and an optional error, with lookup, merging,
 * iteration and comparison on top. Raw objects enter through setObject, which keeps tag and object
 * in step; the other methods check the tag and then dereference the object without a further test.
 * A failed lookup returns a value carrying an error instead of throwing, while merging unlike
 * types throws. Writing along a path reads each level, changes the deepest one and stores the
 * levels back upward.
 */
#include "json/JSON.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>
#include <vector>

namespace json {

namespace {

// Reference numbers that tell a boolean from the integers 1 and 0: same value
// and same storage code.
const Number& booleanTrueNumber() {
  static const Number number(true);
  return number;
}
const Number& booleanFalseNumber() {
  static const Number number(false);
  return number;
}
std::string_view booleanTrueTypeCode() { return booleanTrueNumber().typeCode(); }
std::string_view booleanFalseTypeCode() { return booleanFalseNumber().typeCode(); }

bool isBooleanNumber(const Number& number) {
  return (number.compare(booleanTrueNumber()) == ComparisonResult::same &&
          number.typeCode() == booleanTrueTypeCode()) ||
         (number.compare(booleanFalseNumber()) == ComparisonResult::same &&
          number.typeCode() == booleanFalseTypeCode());
}

std::int64_t elementCount(const Object::Array& array) { return static_cast<std::int64_t>(array.size()); }

}  // namespace

// The cast relies on number and unknown being the lowest and highest values of Type, with no gaps
// between them.
std::optional<Type> typeFromRawValue(int rawValue) {
  if (rawValue < static_cast<int>(Type::number) || rawValue > static_cast<int>(Type::unknown)) {
    return std::nullopt;
  }
  return static_cast<Type>(rawValue);
}

JSON::JSON(Object object) { setObject(std::move(object)); }

JSON::JSON(const std::vector<JSON>& elements) {
  Object::Array raw;
  raw.reserve(elements.size());
  for (const JSON& element : elements) {
    // Takes the raw object only: an element's error is dropped, and an element of unknown type
    // goes in as null.
    raw.push_back(element.object());
  }
  setObject(std::move(raw));
}

JSON::JSON(const std::map<std::string, JSON>& entries) {
  Object::Dictionary raw;
  for (const auto& [key, value] : entries) {
    // The map hands out its keys in sorted order, so the end is the likely place; a wrong hint
    // would cost time, not correctness.
    raw.emplace_hint(raw.end(), key, value.object());
  }
  setObject(std::move(raw));
}

// A parse failure ends here as a default-constructed value, with nothing kept of the reason.
// Callers that need the reason use fromData, which lets the exception through.
JSON::JSON(const Data& data) {
  try {
    *this = fromData(data);
  } catch (const JSONSerializationError&) {
    *this = JSON();
  }
}

JSON JSON::fromData(std::span<const std::uint8_t> data, ReadingOptions options) {
  return JSON(JSONSerialization::jsonObject(data, options));
}

// Goes through the Data constructor, so malformed text gives a default-constructed value and no
// JSONSerializationError.
JSON JSON::parseJSON(std::string_view text) { return JSON(Data(text.begin(), text.end())); }

JSON JSON::arrayLiteral(std::initializer_list<JSON> elements) { return JSON(std::vector<JSON>(elements)); }

JSON JSON::dictionaryLiteral(std::initializer_list<std::pair<std::string, JSON>> entries) {
  Object::Dictionary raw;
  for (const auto& [key, value] : entries) {
    // A repeated key keeps its last value: "a" given as 1 and then as 2 ends up as 2.
    raw.insert_or_assign(key, value.object());
  }
  return JSON(std::move(raw));
}

std::optional<JSON> JSON::fromRawValue(Object object) {
  JSON value(std::move(object));
  // Only an unsupported object is refused; null is a valid value and comes back as one.
  if (value.type() == Type::unknown) {
    return std::nullopt;
  }
  return value;
}

Object JSON::object() const {
  if (type_ == Type::null || type_ == Type::unknown) {
    return Null{};
  }
  return object_;
}

// Sets tag, object and error together, which the unchecked dereferences elsewhere depend on. A
// kind of value added here needs its own branch, or it ends up unknown with an unsupportedType
// error and a null object.
void JSON::setObject(Object object) {
  error_.reset();
  if (const Number* number = object.number()) {
    // Booleans are stored as numbers too, so the tag has to be decided here: true becomes boolean
    // and the integer 1 becomes number.
    type_ = isBooleanNumber(*number) ? Type::boolean : Type::number;
    object_ = std::move(object);
  } else if (object.string() != nullptr) {
    type_ = Type::string;
    object_ = std::move(object);
  } else if (object.isNull() || object.isAbsent()) {
    type_ = Type::null;
    object_ = Null{};
  } else if (object.array() != nullptr) {
    type_ = Type::array;
    object_ = std::move(object);
  } else if (object.dictionary() != nullptr) {
    type_ = Type::dictionary;
    object_ = std::move(object);
  } else {
    type_ = Type::unknown;
    error_ = JSONError::unsupportedType;
    object_ = Null{};
  }
}

JSON JSON::failure(JSONError error) {
  JSON result;
  result.error_ = error;
  return result;
}

// Merging

namespace {

// Level by level from a work list rather than by recursion, so that values
// nested to any depth merge safely. Nested dictionaries merge, arrays join,
// anything else is replaced by the source's entry.
void mergeDictionaries(Object& target, const Object& source) {
  // Merging {"a": {"x": 1}, "b": [1]} with {"a": {"y": 2}, "b": [2]} gives {"a": {"x": 1, "y": 2},
  // "b": [1, 2]}. Pointers to nested entries wait here while their parent takes further inserts,
  // so Dictionary must keep the addresses of its elements stable.
  std::vector<std::pair<Object*, const Object*>> pending{{&target, &source}};
  while (!pending.empty()) {
    auto [into, from] = pending.back();
    pending.pop_back();
    Object::Dictionary& entries = into->mutableDictionary();
    for (const auto& [key, value] : *from->dictionary()) {
      auto found = entries.find(key);
      if (found != entries.end() && found->second.dictionary() && value.dictionary()) {
        pending.emplace_back(&found->second, &value);
      } else if (found != entries.end() && found->second.array() && value.array()) {
        Object::Array& joined = found->second.mutableArray();
        joined.insert(joined.end(), value.array()->begin(), value.array()->end());
      } else {
        // The detour through JSON normalises the entry: an absent or unsupported object is stored
        // as null.
        entries.insert_or_assign(key, JSON(value).object());
      }
    }
  }
}

}  // namespace

void JSON::merge(const JSON& other) {
  // Checked before anything is written, so a mismatch throws and leaves this value unchanged. Only
  // the top level is strict; nested entries of unlike types are replaced.
  if (type_ != other.type_) {
    throw JSONError(JSONError::wrongType);
  }
  if (type_ == Type::dictionary) {
    const Object source = other.object_;  // shared, so writing to this value cannot disturb it
    mergeDictionaries(object_, source);
  } else if (type_ == Type::array) {
    // Joins into a separate array, so merging a value with itself works: [1, 2] becomes [1, 2, 1,
    // 2].
    Object::Array joined = *object_.array();
    const Object::Array& tail = *other.object_.array();
    joined.insert(joined.end(), tail.begin(), tail.end());
    *this = JSON(std::move(joined));
  } else {
    *this = other;
  }
}

JSON JSON::merged(const JSON& other) const {
  JSON copy = *this;
  copy.merge(other);
  return copy;
}

// Lookups and writes

JSON JSON::operator[](const JSONKey& key) const {
  if (key.isIndex()) {
    if (type_ != Type::array) {
      return failure(handedOnError());
    }
    const Object::Array& elements = *object_.array();
    const std::int64_t position = key.index();
    // Negative positions do not count from the end; -1 is out of bounds like any other.
    if (position < 0 || position >= elementCount(elements)) {
      return failure(JSONError::indexOutOfBounds);
    }
    return JSON(elements[static_cast<std::size_t>(position)]);
  }
  if (type_ != Type::dictionary) {
    return failure(handedOnError());
  }
  const Object::Dictionary& entries = *object_.dictionary();
  const auto found = entries.find(key.key());
  if (found == entries.end()) {
    return failure(JSONError::notExist);
  }
  return JSON(found->second);
}

JSON JSON::operator[](const JSONPath& path) const {
  // An empty path returns the value itself. After a failed step the loop still runs on, looking up
  // the remaining keys in the failed value.
  JSON result = *this;
  for (const JSONKey& key : path) {
    result = result[key];
  }
  return result;
}

void JSON::write(const JSONKey& key, const JSON& value) {
  // A value that carries an error is never stored; set relies on this to leave the parents alone
  // when a level of the path is missing.
  if (value.error_) {
    return;
  }
  if (key.isIndex()) {
    if (type_ != Type::array) {
      return;
    }
    const std::int64_t position = key.index();
    // An index can only replace an existing element, so writing at the count does not append. A
    // dictionary key, by contrast, is added when it is new.
    if (position < 0 || position >= elementCount(*object_.array())) {
      return;
    }
    object_.mutableArray()[static_cast<std::size_t>(position)] = value.object();
  } else if (type_ == Type::dictionary) {
    object_.mutableDictionary().insert_or_assign(key.key(), value.object());
  }
}

void JSON::set(const JSONKey& key, const JSON& value) { set(JSONPath{key}, value); }

void JSON::set(const JSONPath& path, const JSON& value) {
  if (path.empty()) {
    return;
  }
  // Read every level down the path, then write each back from the bottom up.
  std::vector<JSON> levels;
  levels.reserve(path.size());
  // This value is moved from until the last line puts it back, so nothing in between may return
  // early.
  levels.push_back(std::move(*this));
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    levels.push_back(levels.back()[path[i]]);
  }
  JSON element = levels.back()[path.back()];
  // Replacing the object also clears the error of a failed lookup, so write accepts the element
  // and a new key can be added.
  element.setObject(value.object());
  levels.back().write(path.back(), element);
  // For the path "a", 0, "b" the changed level 2 goes into index 0 of level 1, and that into "a"
  // of the root. If "a" does not exist, its level carries an error and the root stays as it was.
  for (std::size_t i = path.size() - 1; i > 0; --i) {
    levels[i - 1].write(path[i - 1], levels[i]);
  }
  *this = std::move(levels.front());
}

void JSON::update(const JSONPath& path, const std::function<void(JSON&)>& change) {
  // The change works on a copy, which is then written back through set, even if the callback left
  // it alone. Missing parents are therefore not created here either.
  JSON element = (*this)[path];
  change(element);
  if (path.empty()) {
    *this = std::move(element);
  } else {
    set(path, element);
  }
}

// Collection view

JSON::Index JSON::startIndex() const {
  if (type_ == Type::dictionary) {
    // A dictionary index carries the end beside its position. Values that are neither array nor
    // dictionary start and end at the null index.
    return Index::dictionary(object_.dictionary()->begin(), object_.dictionary()->end());
  }
  return type_ == Type::array ? Index::array(0) : Index::null();
}

JSON::Index JSON::endIndex() const {
  if (type_ == Type::dictionary) {
    return Index::dictionary(object_.dictionary()->end(), object_.dictionary()->end());
  }
  return type_ == Type::array ? Index::array(elementCount(*object_.array())) : Index::null();
}

JSON::Index JSON::index(const Index& after) const {
  if (after.isArray()) {
    // Array positions advance without a bounds check; reading one past the last element gives an
    // empty key and a default value. A dictionary position stays at the end once there.
    return Index::array(after.arrayPosition() + 1);
  }
  if (after.isDictionary() && type_ == Type::dictionary) {
    const auto end = object_.dictionary()->end();
    const auto position = after.dictionaryPosition();
    return Index::dictionary(position == end ? end : std::next(position), end);
  }
  return Index::null();
}

std::pair<std::string, JSON> JSON::operator[](const Index& position) const {
  if (position.isArray() && type_ == Type::array) {
    const std::int64_t at = position.arrayPosition();
    if (at >= 0 && at < elementCount(*object_.array())) {
      // Array elements are paired with their position as text, so the third one comes with the key
      // "2".
      return {std::to_string(at), JSON((*object_.array())[static_cast<std::size_t>(at)])};
    }
  } else if (position.isDictionary() && type_ == Type::dictionary) {
    // The position must point at an entry of this value's own dictionary, not at its end.
    return {position.dictionaryPosition()->first, JSON(position.dictionaryPosition()->second)};
  }
  return {"", JSON()};
}

JSON::Iterator JSON::begin() const { return Iterator(*this, startIndex()); }

JSON::Iterator JSON::end() const { return Iterator(*this, endIndex()); }

std::size_t JSON::count() const {
  if (type_ == Type::array) {
    return object_.array()->size();
  }
  return type_ == Type::dictionary ? object_.dictionary()->size() : 0;
}

// Comparison

namespace {

enum class Relation { unrelated, less, equal, greater };

// Values of different types are unrelated, so for 1 and true all five operators below return
// false. Errors play no part: only the tag and the content are compared.
Relation relation(const JSON& a, const JSON& b) {
  if (a.type() != b.type()) {
    return Relation::unrelated;
  }
  switch (a.type()) {
    case Type::number: {
      const ComparisonResult result = a.number()->compare(*b.number());
      return result == ComparisonResult::ascending ? Relation::less
             : result == ComparisonResult::same    ? Relation::equal
                                                   : Relation::greater;
    }
    case Type::string: {
      const int result = a.string()->compare(*b.string());
      return result < 0 ? Relation::less : (result == 0 ? Relation::equal : Relation::greater);
    }
    case Type::boolean:
    case Type::array:
    case Type::dictionary:
      // Equal or unrelated: these kinds have no order.
      return a.object() == b.object() ? Relation::equal : Relation::unrelated;
    case Type::null: return Relation::equal;
    // An unknown value is not equal even to itself.
    case Type::unknown: return Relation::unrelated;
  }
  return Relation::unrelated;
}

}  // namespace

bool operator==(const JSON& a, const JSON& b) { return relation(a, b) == Relation::equal; }
bool operator<(const JSON& a, const JSON& b) { return relation(a, b) == Relation::less; }
bool operator<=(const JSON& a, const JSON& b) {
  // Not written as the negation of the opposite comparison, since that would make unrelated values
  // compare true. Equal arrays satisfy this operator although arrays have no order.
  const Relation r = relation(a, b);
  return r == Relation::less || r == Relation::equal;
}
bool operator>=(const JSON& a, const JSON& b) {
  const Relation r = relation(a, b);
  return r == Relation::greater || r == Relation::equal;
}
bool operator>(const JSON& a, const JSON& b) { return relation(a, b) == Relation::greater; }

}  // namespace json
