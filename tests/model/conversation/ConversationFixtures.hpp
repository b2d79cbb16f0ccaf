#pragma once

#include "platform/coding/Coding.hpp"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace conversation_test {

// The text of a shared conversation fixture.
inline std::string fixtureText(const std::string& name) {
  const std::string path = std::string(TALVIK_SOURCE_DIR) + "/tests/support/fixtures/conversation/" + name;
  std::ifstream file(path);
  if (!file) throw std::runtime_error("missing fixture " + path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

inline nlohmann::json fixture(const std::string& name) { return nlohmann::json::parse(fixtureText(name)); }

template <class T>
T decodeFixture(const std::string& name) {
  return platform::coding::decodeJSON<T>(fixtureText(name));
}

template <class T>
T decodeValue(const nlohmann::json& value) {
  return platform::coding::Decoder(value).decode<T>();
}

// The JSON a request body writes, parsed back for comparison as JSON.
template <class T>
nlohmann::json encoded(const T& value) {
  return nlohmann::json::parse(platform::coding::encodeJSON(value));
}

// Decoding `value` fails; returns the error for its path and kind.
template <class T>
platform::coding::CodingError decodingError(const nlohmann::json& value) {
  try {
    decodeValue<T>(value);
  } catch (const platform::coding::CodingError& error) {
    return error;
  }
  throw std::runtime_error("decoding did not fail: " + value.dump());
}

}  // namespace conversation_test
