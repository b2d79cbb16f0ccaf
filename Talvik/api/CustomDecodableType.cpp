/*
 * Turns JSON into CustomDecodableType values and back. The two decode() overloads walk an already
 * parsed tree recursively, while parse() builds no such tree and lets Builder assemble the value
 * from nlohmann's SAX events. Unsigned and floating-point numbers from all of these routes go
 * through decodeUnsigned and decodeDouble, so 120 and 120.0 end as the same int_ whichever way
 * they came in. json() and describe() go the other way, visiting the stored variant to give a JSON
 * value or a readable text.
 */
#include "Talvik/api/CustomDecodableType.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

#include "json/JSONSerialization.hpp"
#include "platform/coding/Description.hpp"

namespace talvik {

namespace {

// A whole number is one that reads back unchanged as a 64-bit integer.
CustomDecodableType decodeUnsigned(std::uint64_t value) {
  // INT64_MAX itself still fits; 9223372036854775808, one more, becomes a double, and above that
  // neighbouring integers may round to the same double.
  if (value <= static_cast<std::uint64_t>(INT64_MAX))
    return CustomDecodableType::int_(static_cast<std::int64_t>(value));
  return CustomDecodableType::double_(static_cast<double>(value));
}

CustomDecodableType decodeDouble(double value) {
  constexpr double limit = 9223372036854775808.0;  // 2^63
  // The upper bound is strict because 2^63 is one past INT64_MAX, while -2^63 is INT64_MIN and
  // fits. Casting a double outside this range is undefined, so the test must come before the cast.
  // 120.0 gives int 120, 1.5 stays a double, and NaN fails the comparison with itself.
  if (std::isfinite(value) && std::trunc(value) == value && value >= -limit && value < limit) {
    return CustomDecodableType::int_(static_cast<std::int64_t>(value));
  }
  return CustomDecodableType::double_(value);
}

CustomDecodableType decodeNumber(const json::Number& number) {
  using Kind = json::Number::Kind;
  // A Boolean is also held as a json::Number, so it is picked out by kind before any numeric
  // reading.
  if (number.kind() == Kind::boolean) return CustomDecodableType::bool_(number.boolValue());
  if (number.kind() == Kind::uint64) return decodeUnsigned(number.unsignedIntegerValue());
  if (number.isInteger()) return CustomDecodableType::int_(number.integerValue());
  return decodeDouble(number.doubleValue());
}

// Builds decoded values straight from the parser's events, with the reader's
// limits: containers only at the top, finite numbers, bounded depth.
class Builder : public nlohmann::json_sax<nlohmann::json> {
public:
  bool null() override { return add(CustomDecodableType::null()); }
  bool boolean(bool value) override { return add(CustomDecodableType::bool_(value)); }
  bool number_integer(number_integer_t value) override { return add(CustomDecodableType::int_(value)); }
  bool number_unsigned(number_unsigned_t value) override { return add(decodeUnsigned(value)); }
  bool number_float(number_float_t value, const string_t&) override {
    // Returning false from a handler stops the parser, so one number that is not finite refuses
    // the whole text.
    return std::isfinite(value) && add(decodeDouble(value));
  }
  bool string(string_t& value) override { return add(CustomDecodableType::string(std::move(value))); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(CustomDecodableType::dictionary({})); }
  bool key(string_t& value) override {
    // The key waits in the innermost open object until its value is complete, which may be many
    // events later when that value is a container. The parser sends a key only inside an object,
    // so open_ is not empty here.
    open_.back().key = std::move(value);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(CustomDecodableType::array({})); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  std::optional<CustomDecodableType> root;

private:
  // A container still being filled, with the key its next member will take; the key stays unused
  // for an array.
  struct Open {
    CustomDecodableType container;
    std::string key;
  };

  bool open(CustomDecodableType container) {
    // Tested before the push, so at most maximumDepth containers are open at once.
    if (open_.size() >= json::JSONSerialization::maximumDepth) return false;
    open_.push_back({std::move(container), {}});
    return true;
  }
  bool close() {
    // The finished container is moved out and its entry popped before add() runs, so that add()
    // sees the parent on top. For {"a":[1]} the array closes first and goes into the object under
    // "a"; then the object closes, leaves the stack empty and becomes root.
    auto done = std::move(open_.back().container);
    open_.pop_back();
    if (open_.empty()) {
      root = std::move(done);
      return true;
    }
    return add(std::move(done));
  }
  bool add(CustomDecodableType value) {
    if (open_.empty()) return false;  // a bare value is no document here
    auto& top = open_.back();
    if (auto* members = std::get_if<CustomDecodableType::Dictionary>(&top.container.mutableValue())) {
      // A repeated key keeps its last value: {"a":1,"a":2} gives a = 2. The key can be moved out
      // because the next member brings its own key event.
      members->insert_or_assign(std::move(top.key), std::move(value));
    } else {
      // open() is given only dictionaries and arrays, so what is not a dictionary here must be an
      // array and std::get cannot throw.
      std::get<CustomDecodableType::Array>(top.container.mutableValue()).push_back(std::move(value));
    }
    return true;
  }

  // The path from the outermost open container to the innermost; empty before the document starts
  // and again once root is set.
  std::vector<Open> open_;
};

}  // namespace

CustomDecodableType CustomDecodableType::decode(const json::Object& value) {
  if (const auto* number = value.number()) return decodeNumber(*number);
  if (const auto* text = value.string()) return string(*text);
  if (const auto* elements = value.array()) {
    Array decoded;
    decoded.reserve(elements->size());
    for (const auto& element : *elements) decoded.push_back(decode(element));
    return array(std::move(decoded));
  }
  if (const auto* members = value.dictionary()) return dictionary(decodeDictionary(*members));
  // Reached when none of the typed reads above gave a value.
  return null();
}

CustomDecodableType CustomDecodableType::decode(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::number_integer: return int_(value.get<std::int64_t>());
    case Type::number_unsigned: return decodeUnsigned(value.get<std::uint64_t>());
    case Type::number_float: return decodeDouble(value.get<double>());
    // Reads the text by reference, so the only copy is the one made for the new value.
    case Type::string: return string(value.get_ref<const std::string&>());
    case Type::boolean: return bool_(value.get<bool>());
    case Type::array: {
      Array decoded;
      decoded.reserve(value.size());
      for (const auto& element : value) decoded.push_back(decode(element));
      return array(std::move(decoded));
    }
    case Type::object: {
      Dictionary decoded;
      // nlohmann::json keeps object keys sorted by default, so each key belongs at the end and the
      // hint spares a search of the map.
      for (const auto& [key, member] : value.items()) decoded.emplace_hint(decoded.end(), key, decode(member));
      return dictionary(std::move(decoded));
    }
    // Covers null as well as the binary and discarded kinds, which have no case of their own.
    default: return null();
  }
}

nlohmann::json CustomDecodableType::json() const {
  return std::visit(
      [](const auto& inner) -> nlohmann::json {
        using T = std::decay_t<decltype(inner)>;
        // Null is an empty struct with no JSON conversion, so it needs its own branch; the
        // integer, text, double and Boolean cases convert by themselves in the last one.
        if constexpr (std::is_same_v<T, Null>) {
          return nullptr;
        } else if constexpr (std::is_same_v<T, Array>) {
          auto array = nlohmann::json::array();
          for (const auto& element : inner) array.push_back(element.json());
          return array;
        } else if constexpr (std::is_same_v<T, Dictionary>) {
          auto object = nlohmann::json::object();
          for (const auto& [key, element] : inner) object[key] = element.json();
          return object;
        } else {
          return inner;
        }
      },
      value_);
}

std::optional<CustomDecodableType> CustomDecodableType::parse(std::string_view text) {
  Builder builder;
  // False for malformed text, for text left over after the document, and whenever a Builder
  // handler refused an event. On success the outermost container has been closed, so root is set.
  if (!nlohmann::json::sax_parse(text.begin(), text.end(), &builder)) return std::nullopt;
  return std::move(builder.root);
}

CustomDecodableType::Dictionary CustomDecodableType::decodeDictionary(const json::Object::Dictionary& members) {
  Dictionary decoded;
  // The hint affects speed only: the map puts a key in its sorted place even when the end is the
  // wrong guess.
  for (const auto& [key, member] : members) decoded.emplace_hint(decoded.end(), key, decode(member));
  return decoded;
}

namespace {

// Writes each case with its name around it, calling describe() again for nested values: [1, true]
// becomes array([int(1), bool(true)]).
struct Describer {
  std::string operator()(std::int64_t v) const { return "int(" + std::to_string(v) + ")"; }
  std::string operator()(const std::string& v) const { return "string(" + platform::coding::quoted(v) + ")"; }
  std::string operator()(double v) const { return "double(" + platform::coding::describeNumber(v) + ")"; }
  std::string operator()(bool v) const { return std::string("bool(") + (v ? "true" : "false") + ")"; }
  std::string operator()(const CustomDecodableType::Array& v) const {
    std::string out = "array([";
    for (std::size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + describe(v[i]);
    return out + "])";
  }
  std::string operator()(const CustomDecodableType::Dictionary& v) const {
    // The colon tells an empty dictionary from an empty array, which reads array([]).
    if (v.empty()) return "dictionary([:])";
    std::string out = "dictionary([";
    bool first = true;
    for (const auto& [key, member] : v) {
      out += (first ? "" : ", ") + platform::coding::quoted(key) + ": " + describe(member);
      first = false;
    }
    return out + "])";
  }
  std::string operator()(CustomDecodableType::Null) const { return "null"; }
};

}  // namespace

std::string describe(const CustomDecodableType& value) { return std::visit(Describer{}, value.value()); }

}  // namespace talvik
