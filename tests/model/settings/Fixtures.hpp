/*
 * Loads test fixtures as text or parsed JSON, reading the file again on each call.
 */
#pragma once

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace settings_test {

// The text of a shared fixture in tests/support/fixtures/.
inline std::string fixtureText(const std::string& name) {
  // The environment variable takes precedence over the compiled-in directory, so built tests can
  // run against another source tree.
  const char* root = std::getenv("TALVIK_SOURCE_DIR");
  const std::string path = std::string(root ? root : TALVIK_SOURCE_DIR) + "/tests/support/fixtures/" + name;
  std::ifstream file(path);
  if (!file) throw std::runtime_error("missing fixture " + path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

inline nlohmann::json fixtureJSON(const std::string& name) { return nlohmann::json::parse(fixtureText(name)); }

}  // namespace settings_test
