// The soak host: chats with the dev backend (through the fault proxy) and
// checks the session's message list against the numbered bot messages the
// backend sends. tools/soak/soak.js runs it; `--help` lists the options.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "Options.hpp"
#include "SoakHost.hpp"
#include "platform/dispatch/MainLoop.hpp"

namespace {

const char* const usage =
    "usage: talvik-soak-host --backend URL --messages N [--deadline SECONDS] [--grace SECONDS]\n"
    "                        [--report FILE] [--bot-key KEY] [--verbose]\n"
    "Exits 0 once every numbered bot message is held exactly once and in order.\n";

// Each flag but --verbose takes the next argument as its value. A last flag without one, an
// unknown flag or a value that fails to convert gives nothing, which main turns into the usage
// text and exit code 2. A lone --help ends up there too.
std::optional<soak::HostOptions> parse(const std::vector<std::string>& arguments) {
  soak::HostOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const auto& flag = arguments[i];
    if (flag == "--verbose") {
      options.verbose = true;
      continue;
    }
    if (i + 1 >= arguments.size()) return std::nullopt;
    const auto& value = arguments[++i];
    try {
      if (flag == "--backend")
        options.backend = value;
      else if (flag == "--messages")
        options.messages = std::stoi(value);
      else if (flag == "--deadline")
        options.deadline = std::stod(value);
      else if (flag == "--grace")
        options.grace = std::stod(value);
      else if (flag == "--report")
        options.report = value;
      else if (flag == "--bot-key")
        options.botKey = value;
      else
        return std::nullopt;
    } catch (const std::exception&) {
      // std::stoi and std::stod throw when the value does not start with a number or is out of
      // range.
      return std::nullopt;
    }
  }
  // The default of 0 messages counts as missing, so --messages has to be given and be at least 1.
  if (options.backend.empty() || options.messages <= 0) return std::nullopt;
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  auto options = parse(std::vector<std::string>(argv + 1, argv + argc));
  if (!options) {
    std::cerr << usage;
    return 2;
  }
  auto backendOptions =
      chatcli::parseOptions({"--backend", options->backend, "--bot-key", options->botKey, "--anonymous"});
  if (auto* error = std::get_if<chatcli::UsageError>(&backendOptions)) {
    std::cerr << "talvik-soak-host: " << error->message << "\n";
    return 2;
  }
  // Writing to a socket whose peer has gone raises SIGPIPE, which by default ends the process;
  // ignored, the write fails with an error instead.
  std::signal(SIGPIPE, SIG_IGN);
  auto& loop = platform::dispatch::MainLoop::shared();
  loop.bindToCurrentThread();
  chatcli::routeLibraryOutput(options->verbose);

  // Declared outside the try block and before the host, so it lasts until main returns and is
  // destroyed after the host.
  std::unique_ptr<chatcli::BackendOverride> backend;
  try {
    backend = std::make_unique<chatcli::BackendOverride>(std::get<chatcli::Options>(backendOptions));
  } catch (const std::exception& error) {
    std::cerr << "talvik-soak-host: " << error.what() << "\n";
    return 1;
  }
  soak::SoakHost host(*options);
  host.start();
  // The host may already be finished when start returns, and then the loop is not entered.
  if (!host.finished()) loop.run();
  return host.exitCode();
}
