/*
 * Rebuilds a parsed JSON tree so that its numbers follow one rule, however they were written. Both
 * entry points run the same recursive pass, which copies texts, booleans and null unchanged; only
 * decode first refuses binary and discarded values.
 */
#include "Talvik/model/conversation/AnyDecodable.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

namespace talvik {

namespace {

using Json = nlohmann::json;

// Integers of JSON text beyond the signed range have no integer reading and
// fall to the double one; whole doubles read as integers, as the strict
// decoder reads them.
Json normalised(const Json& value) {
  switch (value.type()) {
    case Json::value_t::number_unsigned: {
      const auto number = value.get<Json::number_unsigned_t>();
      if (number <= static_cast<Json::number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
        return Json(static_cast<std::int64_t>(number));
      }
      // The conversion may round, since a double has 53 significant bits: 18446744073709551615
      // becomes 18446744073709551616.0.
      return Json(static_cast<double>(number));
    }
    case Json::value_t::number_float: {
      const double number = value.get<double>();
      constexpr double bound = 9223372036854775808.0;  // 2^63
      // The upper bound is exclusive because 2^63 is one past the largest signed value and the
      // cast would be undefined; -2^63 itself fits. So 3.0 becomes 3, while 2.5 and 1e19 stay
      // doubles.
      if (std::isfinite(number) && std::trunc(number) == number && number >= -bound && number < bound) {
        return Json(static_cast<std::int64_t>(number));
      }
      return value;
    }
    case Json::value_t::object: {
      Json object = Json::object();
      for (auto it = value.begin(); it != value.end(); ++it) object[it.key()] = normalised(it.value());
      return object;
    }
    case Json::value_t::array: {
      Json array = Json::array();
      for (const auto& element : value) array.push_back(normalised(element));
      return array;
    }
    default: return value;
  }
}

}  // namespace

AnyDecodable AnyDecodable::decode(const platform::coding::Decoder& decoder) {
  const Json& value = decoder.json();
  if (value.is_binary() || value.is_discarded()) decoder.failTypeMismatch("AnyDecodable");
  return {normalised(value)};
}

nlohmann::json AnyDecodable::dynamicValue(const nlohmann::json& value) { return normalised(value); }

}  // namespace talvik
