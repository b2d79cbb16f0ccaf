/*
 * Turns plain integers back into error codes and gives each code its text, which what() and the
 * user info dictionary both take from localizedDescription().
 */
#include "json/JSONError.hpp"

namespace json {

std::optional<JSONError> JSONError::fromRawValue(int rawValue) {
  // The listed cases guard the cast: 500 gives notExist, 501 gives nothing. A new code has to be
  // added here as well.
  switch (rawValue) {
    case unsupportedType:
    case indexOutOfBounds:
    case elementTooDeep:
    case wrongType:
    case notExist:
    case invalidJSON: return JSONError(static_cast<Code>(rawValue));
    default: return std::nullopt;
  }
}

// Every text is a literal, so what() can hand out its data as a C string.
std::string_view JSONError::localizedDescription() const noexcept {
  switch (code_) {
    case unsupportedType: return "It is an unsupported type.";
    case indexOutOfBounds: return "Array Index is out of bounds.";
    case elementTooDeep: return "Element too deep. Increase maxObjectDepth and make sure there is no reference loop.";
    case wrongType: return "Couldn't merge, because the JSONs differ in type on top level.";
    case notExist: return "Dictionary key does not exist.";
    case invalidJSON: return "JSON is invalid.";
  }
  // This has to be a literal too, since a default std::string_view would make what() return a null
  // pointer.
  return "";
}

std::map<std::string, std::string> JSONError::errorUserInfo() const {
  return {{std::string(localizedDescriptionKey), std::string(localizedDescription())}};
}

}  // namespace json
