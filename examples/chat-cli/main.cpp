// A terminal chat host: embeds the library as an application would and talks
// to a bot through it. `talvik-chat-cli --help` lists the options.
#include <csignal>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "ChatHost.hpp"
#include "LineEditor.hpp"
#include "Options.hpp"
#include "TerminalInput.hpp"
#include "TerminalOutput.hpp"
#include "Talvik/core/Config.hpp"
#include "platform/dispatch/MainLoop.hpp"

// Exit status is 2 for options that do not parse, 1 when the backend override cannot be built, 0
// after the help text, and otherwise what the host reports.
int main(int argc, char** argv) {
  auto parsed = chatcli::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  // std::get throws on a variant that holds the other type, so holds_alternative is asked first;
  // options that failed to parse count as not verbose.
  const bool verbose = std::holds_alternative<chatcli::Options>(parsed) && std::get<chatcli::Options>(parsed).verbose;
  chatcli::routeLibraryOutput(verbose);
  if (auto* error = std::get_if<chatcli::UsageError>(&parsed)) {
    std::cerr << "talvik-chat-cli: " << error->message << "\n" << chatcli::usage(talvik::Config::API_BASE_URL());
    return 2;
  }
  auto options = std::get<chatcli::Options>(parsed);
  if (options.help) {
    std::cout << chatcli::usage(talvik::Config::API_BASE_URL());
    return 0;
  }

  // A reader that went away must not kill the chat half-way through ending it.
  std::signal(SIGPIPE, SIG_IGN);
  auto& loop = platform::dispatch::MainLoop::shared();
  loop.bindToCurrentThread();

  // Declared outside the try block so that it outlives the host and is destroyed after it.
  std::unique_ptr<chatcli::BackendOverride> backend;
  try {
    if (options.overridesBackend()) backend = std::make_unique<chatcli::BackendOverride>(options);
  } catch (const std::exception& error) {
    std::cerr << "talvik-chat-cli: " << error.what() << "\n";
    return 1;
  }

  // Both ends must be terminals for a prompt: with output sent to a file, typed keys still arrive
  // but no prompt is drawn.
  const bool interactive = ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
  chatcli::TerminalOutput output(std::cout, interactive);
  chatcli::ChatHost host(options, output, !::isatty(STDIN_FILENO));
  chatcli::LineEditor editor(output, {
                                         [&host](const std::string& line) { host.handleLine(line); },
                                         [&host] { host.handleEndOfInput(); },
                                     });
  // Declared last, so destroyed first: the reader thread stops and the terminal gets its mode back
  // while the editor and host that these handlers hold by reference still exist.
  chatcli::TerminalInput input({
                                   [&editor](const std::string& bytes) { editor.feed(bytes); },
                                   [&editor] { editor.finish(); },
                                   [&host] { host.handleInterrupt(); },
                               },
                               interactive);
  host.start();
  // A host already finished after start() skips the loop and goes straight to its exit status.
  if (!host.finished()) loop.run();
  return host.exitStatus();
}
