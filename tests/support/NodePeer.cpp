/*
 * Runs a Node.js script as a child process and follows it through the lines it prints. The public
 * constructor reads lines until the script names its port, while client() does not wait and leaves
 * the port at 0. A line is gone once read, so those skipped in a search cannot be read again.
 */
#include "tests/support/NodePeer.hpp"

#include <chrono>
#include <filesystem>
#include <stdexcept>

namespace talvik::test {

std::vector<std::string> NodePeer::command(const std::string& script, const std::vector<std::string>& arguments) {
  const std::filesystem::path source = TALVIK_SOURCE_DIR;
  const auto scriptPath = source / script;
  // Checked before the start, so missing packages give a clear message instead of a peer that ends
  // without a port.
  if (!std::filesystem::exists(scriptPath.parent_path() / "node_modules")) {
    throw std::runtime_error("node packages missing in " + scriptPath.parent_path().string() + ": run scripts/setup");
  }
  std::vector<std::string> line{"node", scriptPath.string()};
  line.insert(line.end(), arguments.begin(), arguments.end());
  return line;
}

NodePeer::NodePeer(ClientTag, const std::string& script, const std::vector<std::string>& arguments)
    : process_(std::make_unique<Subprocess>(command(script, arguments))) {}

std::unique_ptr<NodePeer> NodePeer::client(const std::string& script, const std::vector<std::string>& arguments) {
  return std::unique_ptr<NodePeer>(new NodePeer(ClientTag{}, script, arguments));
}

std::optional<std::string> NodePeer::readLine(double timeoutSeconds) { return process_->readLine(timeoutSeconds); }

std::optional<std::string> NodePeer::waitForLine(const std::string& prefix, double timeoutSeconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  for (;;) {
    // One deadline covers the whole search: with 10 seconds given and 4 spent on other lines, the
    // next read waits at most 6.
    const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return std::nullopt;
    auto line = process_->readLine(left);
    if (!line) return std::nullopt;
    if (line->rfind(prefix, 0) == 0) return line;
  }
}

int NodePeer::wait() { return process_->wait(); }

NodePeer::NodePeer(const std::string& script, const std::vector<std::string>& arguments, double timeoutSeconds) {
  process_ = std::make_unique<Subprocess>(command(script, arguments));
  // The timeout is for each line, not the whole wait. "PORT 8080" gives 8080; a timeout or the
  // peer's end stops the loop with port_ still 0.
  while (auto line = process_->readLine(timeoutSeconds)) {
    if (line->rfind("PORT ", 0) == 0) {
      port_ = std::stoi(line->substr(5));
      break;
    }
  }
  if (port_ == 0) throw std::runtime_error("peer " + script + " did not report its port");
}

std::string NodePeer::url(const std::string& path, bool tls, const std::string& host) const {
  return std::string(tls ? "wss://" : "ws://") + host + ":" + std::to_string(port_) + path;
}

}  // namespace talvik::test
