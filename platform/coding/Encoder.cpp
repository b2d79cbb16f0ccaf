/*
 * Raises the encoder's errors. An error starts with an empty path where it occurs, and each
 * enclosing key or index is put in front as it travels outwards.
 */
#include "platform/coding/Encoder.hpp"

namespace platform::coding::detail {

void rethrowUnderKey(const CodingError& error, std::string_view key) {
  std::string path(key);
  // An index follows a key without a dot: "messages" before "[3].sender" gives
  // "messages[3].sender", while "a" before "b" gives "a.b".
  if (!error.path().empty() && error.path().front() != '[') path += '.';
  path += error.path();
  throw CodingError(error.kind(), std::move(path), error.reason());
}

void rethrowUnderIndex(const CodingError& error, std::size_t index) {
  std::string path = "[" + std::to_string(index) + "]";
  if (!error.path().empty() && error.path().front() != '[') path += '.';
  path += error.path();
  throw CodingError(error.kind(), std::move(path), error.reason());
}

void failNonFiniteNumber() { throw CodingError(CodingError::Kind::invalidValue, "", "not a finite number"); }

void failNullRecord() { throw CodingError(CodingError::Kind::invalidValue, "", "null record"); }

}  // namespace platform::coding::detail
