#include "TerminalOutput.hpp"

namespace chatcli {

namespace {
constexpr std::string_view prompt = "> ";
constexpr std::string_view clearLine = "\r\033[K";
}  // namespace

TerminalOutput::TerminalOutput(std::ostream& stream, bool interactive) : stream_(stream), interactive_(interactive) {}

void TerminalOutput::line(std::string_view text) {
  if (promptShown_) stream_ << clearLine;
  promptShown_ = false;
  stream_ << text << '\n';
  stream_.flush();
}

void TerminalOutput::showPrompt() {
  if (!interactive_ || promptShown_ || promptClosed_) return;
  stream_ << prompt;
  stream_.flush();
  promptShown_ = true;
}

void TerminalOutput::leavePromptLine() {
  if (!promptShown_) return;
  stream_ << '\n';
  stream_.flush();
  promptShown_ = false;
}

void TerminalOutput::closePrompt() {
  leavePromptLine();
  promptClosed_ = true;
}

}  // namespace chatcli

