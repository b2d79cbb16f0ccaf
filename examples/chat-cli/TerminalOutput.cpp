#include "TerminalOutput.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "platform/foundation/VisibleText.hpp"

namespace chatcli {

namespace {

constexpr std::string_view prompt = "> ";

std::size_t terminalColumns() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// The columns a character takes on a terminal: two for the wide ones (CJK,
// most emoji), none for combining marks and other zero-width characters.
std::size_t characterColumns(UChar32 character) {
  if (character < 0) return 1;  // a byte that is not UTF-8 shows as one replacement sign
  const auto category = u_charType(character);
  if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_FORMAT_CHAR ||
      category == U_CONTROL_CHAR) {
    return 0;
  }
  if (u_hasBinaryProperty(character, UCHAR_EMOJI_PRESENTATION)) return 2;
  const auto width = u_getIntPropertyValue(character, UCHAR_EAST_ASIAN_WIDTH);
  return width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
}

// How many rows below its first the prompt line takes on a terminal
// `width` columns wide: a wide character that does not fit at the end of a
// row starts the next one.
std::size_t wrappedRows(std::string_view text, std::size_t width) {
  std::size_t rows = 0;
  std::size_t column = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t offset = 0; offset < length;) {
    UChar32 character = 0;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), offset, length, character);
    const auto taken = characterColumns(character);
    if (column + taken > width) {
      ++rows;
      column = 0;
    }
    column += taken;
  }
  return rows;
}

}  // namespace

TerminalOutput::TerminalOutput(std::ostream& stream, bool interactive) : stream_(stream), interactive_(interactive) {}

void TerminalOutput::line(std::string_view text) {
  erasePrompt();
  stream_ << platform::visibleText(text) << '\n';
  if (interactive_ && !promptClosed_) drawPrompt();
  stream_.flush();
}

void TerminalOutput::showPrompt() {
  if (!interactive_ || promptShown_ || promptClosed_) return;
  drawPrompt();
  stream_.flush();
}

void TerminalOutput::setTyped(std::string typed) {
  typed_ = std::move(typed);
  if (!interactive_ || promptClosed_) return;
  erasePrompt();
  drawPrompt();
  stream_.flush();
}

void TerminalOutput::inputTaken() {
  typed_.clear();
  if (!promptShown_) return;
  stream_ << '\n';
  promptShown_ = false;
  if (!promptClosed_) drawPrompt();
  stream_.flush();
}

void TerminalOutput::closePrompt() {
  typed_.clear();
  erasePrompt();
  stream_.flush();
  promptClosed_ = true;
}

void TerminalOutput::drawPrompt() {
  drawn_ = std::string(prompt) + platform::visibleText(typed_);
  stream_ << drawn_;
  promptShown_ = true;
}

// The prompt line may have wrapped: back to its first row, then clear to the
// end of the screen. The rows are those of the text drawn, not of the typed
// text, which may have changed since.
void TerminalOutput::erasePrompt() {
  if (!promptShown_) return;
  const auto rows = wrappedRows(drawn_, terminalColumns());
  if (rows > 0) stream_ << "\033[" << rows << 'A';
  stream_ << "\r\033[J";
  promptShown_ = false;
}

}  // namespace chatcli
