#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace chatcli {

// Where a service answers: "scheme://host" and the port when one is named.
struct BaseURL {
  std::string host;
  std::optional<int> port;
};

// What the command line asks for.
struct Options {
  std::string botKey = "demo-bot";
  // Each unset address keeps the one of the library's own configuration
  // (the dev backend on 127.0.0.1 in the development environment).
  std::optional<BaseURL> settingsURL;
  std::optional<BaseURL> apiURL;
  std::optional<BaseURL> realtimeURL;
  std::optional<std::string> realtimeKey;
  // A fixed user token; without it the dev backend hands one out.
  std::optional<std::string> userToken;
  bool anonymous = false;
  bool verbose = false;
  bool help = false;

  bool overridesBackend() const { return settingsURL || apiURL || realtimeURL || realtimeKey; }
};

struct UsageError {
  std::string message;
};

std::variant<Options, UsageError> parseOptions(const std::vector<std::string>& arguments);
// `defaultBackend`: the address used when the command line names none.
std::string usage(const std::string& defaultBackend);

// Standard output belongs to the host: the library's console lines go to standard
// error when asked for (else nowhere, and the session's order listing is off),
// and of its log only the errors unless asked for all. They show as
// visibleText has them.
void routeLibraryOutput(bool verbose);

// A copy of the library's "Config" list with the addresses the options name,
// in a directory of its own that is removed with this object.
class BackendOverride {
public:
  // Throws std::runtime_error when the library's list cannot be read or written.
  explicit BackendOverride(const Options& options);
  ~BackendOverride();
  BackendOverride(const BackendOverride&) = delete;
  BackendOverride& operator=(const BackendOverride&) = delete;

  const std::filesystem::path& directory() const { return directory_; }

private:
  std::filesystem::path directory_;
};

}  // namespace chatcli
