#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/Subprocess.hpp"

namespace talvik::test {

// The dev backend (tools/dev-backend) on a free port of 127.0.0.1, answering
// at once, with its control API. Stopped when this object goes.
class DevBackend {
public:
  // Throws when node or the backend's packages are missing or it does not start.
  explicit DevBackend(const std::vector<std::string>& extraArguments = {});

  int port() const { return port_; }

  // A dead backend: the process ends, its port refuses connections.
  void stop();
  // A restarted one on the same port: every chat forgotten, ids counted from
  // the start again. Also starts a stopped one.
  void restart();
  // "http://127.0.0.1:<port>" + path.
  std::string url(const std::string& path = "") const;

  // A request to the control API ("reset", "requests?endpoint=connect", ...);
  // throws when it does not answer 2xx with JSON.
  nlohmann::json control(const std::string& method, const std::string& path,
                         const std::optional<nlohmann::json>& body = std::nullopt) const;

  // Clears the request log, failures and overrides (and the chats).
  void reset(bool chats = false) const;
  // The logged requests of one endpoint, oldest first.
  std::vector<nlohmann::json> requests(const std::string& endpoint) const;
  // The next `count` requests of `endpoint` answer `status`.
  void fail(const std::string& endpoint, int status, int count = 1) const;

private:
  void launch(int port);

  std::vector<std::string> extraArguments_;
  std::unique_ptr<Subprocess> process_;
  int port_ = 0;
};

// Points the library's "Config" at a backend for as long as it lives: a
// generated list in a fresh resources directory, development environment,
// every log level let through ("whereami" local). Afterwards the library reads
// the directory it read before.
class BackendConfig {
public:
  explicit BackendConfig(int port, const std::string& apiEndpoint = "api");
  ~BackendConfig();
  BackendConfig(const BackendConfig&) = delete;
  BackendConfig& operator=(const BackendConfig&) = delete;

  // Where the list is, for a host in another process.
  const std::filesystem::path& directory() const { return directory_; }

private:
  std::filesystem::path previous_;
  std::filesystem::path directory_;
};

}  // namespace talvik::test
