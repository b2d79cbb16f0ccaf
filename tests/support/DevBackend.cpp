/*
 * Runs the Node dev backend as a child process, talks to its control API and points the library's
 * configuration at it. launch starts the process and learns the port from its output; url builds
 * on that port, control on url, and the small helpers on control, so these requests need a running
 * backend. BackendConfig is handed a port, writes a configuration into a temporary directory of
 * its own and puts the earlier directory back when it goes.
 */
#include "tests/support/DevBackend.hpp"

#include <fstream>
#include <stdexcept>

#include <unistd.h>

#include "Talvik/core/Config.hpp"
#include "Talvik/core/ResourceBundle.hpp"
#include "platform/dispatch/Queue.hpp"
#include "platform/dispatch/Semaphore.hpp"
#include "platform/net/session/URLSession.hpp"
#include "platform/plist/PropertyList.hpp"

namespace talvik::test {

namespace {

// launch parses the digits right after this prefix, so it has to match the server's ready line
// exactly.
constexpr std::string_view readyLine = "dev-backend listening on 127.0.0.1:";

}  // namespace

DevBackend::DevBackend(const std::vector<std::string>& extraArguments) : extraArguments_(extraArguments) { launch(0); }

// Port 0 leaves the choice of a free port to the system; restart passes the earlier number
// instead.
void DevBackend::launch(int port) {
  const std::filesystem::path directory = std::filesystem::path(TALVIK_SOURCE_DIR) / "tools" / "dev-backend";
  if (!std::filesystem::exists(directory / "node_modules")) {
    throw std::runtime_error("node packages missing in " + directory.string() + ": run scripts/setup");
  }
  std::vector<std::string> command{
      "node", (directory / "server.js").string(), "--port", std::to_string(port), "--time-scale", "0", "--quiet"};
  command.insert(command.end(), extraArguments_.begin(), extraArguments_.end());
  process_ = std::make_unique<Subprocess>(command);
  // Cleared first, so that 0 after the loop means no ready line came, not a port left from an
  // earlier run.
  port_ = 0;
  while (auto line = process_->readLine(15.0)) {
    if (line->starts_with(readyLine)) {
      port_ = std::stoi(line->substr(readyLine.size()));
      break;
    }
  }
  if (port_ == 0) throw std::runtime_error("the dev backend did not report its port");
}

// port_ keeps its value, so url still names the dead port and restart can ask for the same one.
void DevBackend::stop() {
  if (process_) process_->kill();
  process_.reset();
}

void DevBackend::restart() {
  const int port = port_;
  stop();
  launch(port);
}

std::string DevBackend::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

nlohmann::json DevBackend::control(const std::string& method, const std::string& path,
                                   const std::optional<nlohmann::json>& body) const {
  platform::net::URLRequest request(platform::URL::parse(url("/__control/" + path)), 10.0);
  request.httpMethod = method;
  if (body) {
    auto text = body->dump();
    request.httpBody = std::vector<std::uint8_t>(text.begin(), text.end());
  }
  // Shared with the callback: an answer that comes after the time-out finds it still there.
  struct Answer {
    platform::dispatch::Semaphore done;
    platform::net::DataTaskResult result;
  };
  auto answer = std::make_shared<Answer>();
  platform::net::URLSession::shared()
      ->dataTask(
          request,
          [answer](platform::net::DataTaskResult outcome) {
            // The result is stored before the signal, so the waiting thread finds it complete.
            answer->result = std::move(outcome);
            answer->done.signal();
          },
          platform::dispatch::Queue::global())
      ->resume();
  if (!answer->done.waitFor(10.0)) throw std::runtime_error("control " + path + ": no answer");
  const auto& result = answer->result;
  if (result.error || !result.response || result.response->statusCode >= 300 || !result.data) {
    throw std::runtime_error("control " + path + " failed");
  }
  // A body that is not JSON makes parse throw, so that too reaches the caller as an exception.
  return nlohmann::json::parse(result.data->begin(), result.data->end());
}

void DevBackend::reset(bool chats) const {
  control("POST", "reset", chats ? nlohmann::json{{"chats", true}} : nlohmann::json::object());
}

std::vector<nlohmann::json> DevBackend::requests(const std::string& endpoint) const {
  auto answer = control("GET", "requests?endpoint=" + endpoint);
  // Takes a bare array or an object with a "requests" member; at() throws on anything else. The
  // reference points into answer.
  const auto& list = answer.is_array() ? answer : answer.at("requests");
  return std::vector<nlohmann::json>(list.begin(), list.end());
}

void DevBackend::fail(const std::string& endpoint, int status, int count) const {
  control("POST", "fail", nlohmann::json{{"endpoint", endpoint}, {"status", status}, {"count", count}});
}

// The directory in use is remembered before it is replaced. Nested configurations must go in
// reverse order, or the wrong one comes back.
BackendConfig::BackendConfig(int port, const std::string& apiEndpoint) : previous_(ResourceBundle::directory()) {
  static int counter = 0;
  // The process id keeps test processes running side by side apart, and the counter separates
  // configurations within one process.
  directory_ = std::filesystem::temp_directory_path() /
               ("talvik-backend-config-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
  std::filesystem::create_directories(directory_);
  using Dictionary = platform::plist::Value::Dictionary;
  auto local = Dictionary{{"development", Dictionary{{"host", "http://127.0.0.1"}, {"port", port}}}};
  Dictionary config{
      {"ENVIRONMENT", "development"},
      {"API_ENDPOINT", apiEndpoint},
      {"API_BASE_URL", local},
      {"SETTINGS_BASE_URL", local},
      {"REALTIME_BASE_URL", local},
      {"PUSHER_KEY", Dictionary{{"development", "talvik-dev-key"}}},
      {"SENTRY", Dictionary{{"dsn", "http://key@127.0.0.1/1"}}},
      {"VERSION", "9.8.7"},
      {"whereami", "local"},
  };
  // The temporary stream is closed and flushed at the end of this statement, so the file is
  // complete before the library is pointed at it.
  std::ofstream(directory_ / "Config.plist", std::ios::trunc) << platform::plist::toXML(config);
  ResourceBundle::setDirectory(directory_);
}

BackendConfig::~BackendConfig() {
  // The library is switched back before the directory is deleted, so it never points at a removed
  // one.
  ResourceBundle::setDirectory(previous_);
  std::error_code error;
  // The form with an error code reports a failed deletion there instead of throwing, which a
  // destructor must not do.
  std::filesystem::remove_all(directory_, error);
}

}  // namespace talvik::test
