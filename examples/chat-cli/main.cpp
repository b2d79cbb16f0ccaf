// A terminal chat host: embeds the library as an application would and talks
// to a bot through it. `talvik-chat-cli --help` lists the options.
#include <csignal>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "ChatHost.hpp"
#include "Options.hpp"
#include "TerminalInput.hpp"
#include "TerminalOutput.hpp"
#include "platform/dispatch/MainLoop.hpp"

int main(int argc, char** argv) {
  auto parsed = chatcli::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (auto* error = std::get_if<chatcli::UsageError>(&parsed)) {
    std::cerr << "talvik-chat-cli: " << error->message << "\n" << chatcli::usage();
    return 2;
  }
  auto options = std::get<chatcli::Options>(parsed);
  if (options.help) {
    std::cout << chatcli::usage();
    return 0;
  }

  // A reader that went away must not kill the chat half-way through ending it.
  std::signal(SIGPIPE, SIG_IGN);
  auto& loop = platform::dispatch::MainLoop::shared();
  loop.bindToCurrentThread();
  chatcli::routeLibraryOutput(options.verbose);

  std::unique_ptr<chatcli::BackendOverride> backend;
  try {
    if (options.overridesBackend()) backend = std::make_unique<chatcli::BackendOverride>(options);
  } catch (const std::exception& error) {
    std::cerr << "talvik-chat-cli: " << error.what() << "\n";
    return 1;
  }

  chatcli::TerminalOutput output(std::cout, ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO));
  chatcli::ChatHost host(options, output);
  chatcli::TerminalInput input({
      [&host](const std::string& line) { host.handleLine(line); },
      [&host] { host.handleEndOfInput(); },
      [&host] { host.handleInterrupt(); },
  });
  host.start();
  if (!host.finished()) loop.run();
  return 0;
}
