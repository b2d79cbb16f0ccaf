/*
 * Runs the built host program as a child process against a local backend whose scenario carries a
 * hostile greeting, then checks its exit code and every line read from it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "ControlCharacters.hpp"
#include "tests/support/DevBackend.hpp"
#include "tests/support/Subprocess.hpp"

namespace {

using talvik::test::BackendConfig;
using talvik::test::DevBackend;
using talvik::test::holdsControls;
using talvik::test::Subprocess;

// The smallest host prints the bot's greeting as text only: a title change,
// a cleared screen, a clipboard write and C1 controls show as escapes.
TEST(StartChatExample, TheGreetingShowsAsTextOnly) {
  auto scenario = nlohmann::json::parse(
      std::ifstream(std::filesystem::path(TALVIK_SOURCE_DIR) / "tools/dev-backend/scenarios/default.json"));
  // The literal is split after \x9b because a hex escape takes every hex digit that follows, so
  // "31" would otherwise join it.
  scenario["greeting"] = nlohmann::json::array({{{"text",
                                                  {{"en",
                                                    "\x1b]0;pwned\x07\x1b[2J\x1b]52;c;aGk=\x07\xc2\x9b"
                                                    "31mHi!\nSecond line"}}}}});
  const auto file =
      std::filesystem::temp_directory_path() / ("start-chat-greeting-" + std::to_string(::getpid()) + ".json");
  // The unnamed stream closes at the end of this statement, so the JSON is fully written before
  // the backend is given its path.
  std::ofstream(file) << scenario.dump();
  DevBackend backend({"--scenario", file.string()});
  BackendConfig config(backend.port());
  ::setenv("TALVIK_RESOURCES_DIR", config.directory().c_str(), 1);
  Subprocess host({TALVIK_START_CHAT}, true);
  ::unsetenv("TALVIK_RESOURCES_DIR");

  std::string printed;
  while (auto line = host.readLine(30.0)) printed += *line + "\n";
  EXPECT_EQ(host.waitFor(30.0), 0) << printed;
  EXPECT_NE(printed.find("bot: \\x1b]0;pwned\\x07\\x1b[2J\\x1b]52;c;aGk=\\x07\\u009b31mHi!\nSecond line\n"),
            std::string::npos)
      << printed;
  // Checked line by line, since holdsControls counts a line feed as a control.
  for (std::size_t from = 0, end; (end = printed.find('\n', from)) != std::string::npos; from = end + 1)
    EXPECT_FALSE(holdsControls(printed.substr(from, end - from))) << printed;
  std::filesystem::remove(file);
}

}  // namespace
