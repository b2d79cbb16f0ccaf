#include "tests/support/NodePeer.hpp"

#include <filesystem>
#include <stdexcept>

namespace talvik::test {

NodePeer::NodePeer(const std::string& script, const std::vector<std::string>& arguments, double timeoutSeconds) {
  const std::filesystem::path source = TALVIK_SOURCE_DIR;
  const auto scriptPath = source / script;
  if (!std::filesystem::exists(scriptPath.parent_path() / "node_modules")) {
    throw std::runtime_error("node packages missing in " + scriptPath.parent_path().string() + ": run scripts/setup");
  }
  std::vector<std::string> command{"node", scriptPath.string()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  process_ = std::make_unique<Subprocess>(command);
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
