/*
 * Turns JSON bytes into raw objects and back. Reading feeds nlohmann's parser events to a builder
 * that keeps two stacks in step, open containers and pending keys; a finished value goes into the
 * container on top, or becomes the root when none is open. Writing checks the object, copies it
 * into an nlohmann tree and dumps that as text. The check must come before the copy, because the
 * copy recurses and turns unknown kinds into null.
 */
#include "json/JSONSerialization.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace json {

namespace {

// Builds raw objects straight from the parser's events; containers under
// construction wait on an explicit stack, so depth costs no call stack.
class ObjectBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
  bool null() override { return add(Null{}); }
  bool boolean(bool value) override { return add(Number(value)); }
  bool number_integer(number_integer_t value) override { return add(Number(static_cast<std::int64_t>(value))); }
  bool number_unsigned(number_unsigned_t value) override {
    // Integers are signed wherever they fit, as a literal of the same value would be.
    if (value <= static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
      return add(Number(static_cast<std::int64_t>(value)));
    }
    // Only values from 9223372036854775808 up get here; a cast to int64 would make them negative.
    return add(Number(static_cast<std::uint64_t>(value)));
  }
  bool number_float(number_float_t value, const string_t&) override {
    if (!std::isfinite(value)) {
      return fail("Number out of range");
    }
    return add(Number(static_cast<double>(value)));
  }
  bool string(string_t& value) override { return add(Object(std::move(value))); }
  bool binary(binary_t&) override { return fail("Binary values are not JSON"); }
  bool start_object(std::size_t) override { return open(Object(Object::Dictionary{})); }
  bool key(string_t& value) override {
    // Fills the slot that open() pushed for this dictionary. The key waits there while its value
    // is built: in {"a":{"b":1}} the inner dictionary has a slot of its own, so "a" is still
    // intact when the inner one closes.
    keys_.back() = std::move(value);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Object(Object::Array{})); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) override {
    return fail("Invalid JSON text at byte " + std::to_string(position) + ": " + error.what());
  }

  const std::string& failure() const { return failure_; }
  Object takeRoot() { return std::move(root_).value_or(Object()); }

private:
  bool open(Object container) {
    // Tested before the push, so 512 open containers are accepted and the 513th is refused.
    if (open_.size() >= JSONSerialization::maximumDepth) {
      return fail("Arrays and dictionaries nested deeper than " + std::to_string(JSONSerialization::maximumDepth) +
                  " levels");
    }
    open_.push_back(std::move(container));
    // Arrays get a key slot too, though they never use it, so close() can pop both stacks without
    // asking which kind ended.
    keys_.emplace_back();
    return true;
  }

  bool close() {
    // The finished container has to leave the stack before add() runs, since add() stores into
    // whatever is on top, which must by then be the parent.
    Object done = std::move(open_.back());
    open_.pop_back();
    keys_.pop_back();
    return add(std::move(done));
  }

  bool add(Object value) {
    if (open_.empty()) {
      root_ = std::move(value);
    } else if (open_.back().array() != nullptr) {
      open_.back().mutableArray().push_back(std::move(value));
    } else {
      // A repeated key replaces the earlier value: {"a":1,"a":2} yields 2 for "a".
      open_.back().mutableDictionary().insert_or_assign(std::move(keys_.back()), std::move(value));
    }
    return true;
  }

  bool fail(std::string reason) {
    if (failure_.empty()) {
      failure_ = std::move(reason);
    }
    return false;
  }

  std::vector<Object> open_;
  std::vector<std::string> keys_;
  std::optional<Object> root_;
  std::string failure_;
};

bool isContainer(const Object& object) { return object.array() != nullptr || object.dictionary() != nullptr; }

nlohmann::json toNlohmann(const Object& object) {
  if (const Number* number = object.number()) {
    // Booleans have their own case so they are written as true or false, not 1 or 0. Unsigned
    // kinds avoid the signed read, which would change values above the int64 maximum. A float32 is
    // widened, so 0.1f comes out as 0.10000000149011612.
    switch (number->kind()) {
      case Number::Kind::boolean: return number->boolValue();
      case Number::Kind::uint8:
      case Number::Kind::uint16:
      case Number::Kind::uint32:
      case Number::Kind::uint64: return number->unsignedLongLongValue();
      case Number::Kind::float32:
      case Number::Kind::float64: return number->doubleValue();
      default: return number->longLongValue();
    }
  }
  if (const std::string* text = object.string()) {
    return *text;
  }
  if (const Object::Array* array = object.array()) {
    nlohmann::json result = nlohmann::json::array();
    for (const Object& element : *array) {
      result.push_back(toNlohmann(element));
    }
    return result;
  }
  if (const Object::Dictionary* dictionary = object.dictionary()) {
    nlohmann::json result = nlohmann::json::object();
    for (const auto& [key, value] : *dictionary) {
      result[key] = toNlohmann(value);
    }
    return result;
  }
  // Reached by the null marker. Absent and Unsupported would land here as well, but data() has
  // already refused them through isValidJSONObject().
  return nullptr;
}

}  // namespace

Object JSONSerialization::jsonObject(std::span<const std::uint8_t> data, ReadingOptions options) {
  ObjectBuilder builder;
  if (!nlohmann::json::sax_parse(data.begin(), data.end(), &builder)) {
    throw JSONSerializationError(builder.failure().empty() ? "Invalid JSON text" : builder.failure());
  }
  Object root = builder.takeRoot();
  if (!contains(options, ReadingOptions::fragmentsAllowed) && !isContainer(root)) {
    throw JSONSerializationError("JSON text does not start with an array or a dictionary");
  }
  return root;
}

Object JSONSerialization::jsonObject(std::string_view text, ReadingOptions options) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  return jsonObject(std::span<const std::uint8_t>(bytes, text.size()), options);
}

bool JSONSerialization::isValidJSONObject(const Object& object) {
  if (!isContainer(object)) {
    return false;
  }
  // The root counts as depth 1, which matches the reader's limit. Pointers into the object suffice
  // because nothing is changed during the walk.
  std::vector<std::pair<const Object*, std::size_t>> pending{{&object, 1}};
  while (!pending.empty()) {
    auto [next, depth] = pending.back();
    pending.pop_back();
    if (const Object::Array* array = next->array()) {
      // Depth is tested for containers alone, so a number inside the 512th level, visited with
      // depth 513, still passes.
      if (depth > maximumDepth) {
        return false;
      }
      for (const Object& element : *array) {
        pending.emplace_back(&element, depth + 1);
      }
    } else if (const Object::Dictionary* dictionary = next->dictionary()) {
      if (depth > maximumDepth) {
        return false;
      }
      for (const auto& entry : *dictionary) {
        pending.emplace_back(&entry.second, depth + 1);
      }
    } else if (const Number* number = next->number()) {
      if (!number->isFinite()) {
        return false;
      }
    } else if (!next->isNull() && next->string() == nullptr) {
      return false;
    }
  }
  return true;
}

Data JSONSerialization::data(const Object& object, WritingOptions options) {
  if (!isValidJSONObject(object)) {
    throw JSONSerializationError("Invalid object for JSON writing");
  }
  // A negative indent makes dump() write everything on one line.
  const int indent = contains(options, WritingOptions::prettyPrinted) ? 2 : -1;
  std::string text;
  try {
    // dump() throws on strings that are not UTF-8, which the validity check does not look at.
    text = toNlohmann(object).dump(indent);
  } catch (const nlohmann::json::exception& error) {
    throw JSONSerializationError(std::string("Cannot write JSON text: ") + error.what());
  }
  return Data(text.begin(), text.end());
}

}  // namespace json
