#include "TerminalOutput.hpp"

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <span>

#include <langinfo.h>
#include <locale.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/foundation/Utf8.hpp"
#include "platform/foundation/VisibleText.hpp"
#include "platform/ui/text/Graphemes.hpp"

namespace chatcli {

namespace {

constexpr std::string_view prompt = "> ";
// Terminals wrap no text between these, so the prompt's rows end only where it ends them.
constexpr std::string_view wrappingOff = "\033[?7l";
constexpr std::string_view wrappingOn = "\033[?7h";

std::size_t terminalColumns() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// The text's code points, each a byte that is not UTF-8 on its own.
std::vector<std::string_view> codePointsOf(std::string_view text) {
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  std::vector<std::string_view> codePoints;
  for (std::size_t at = 0; at < bytes.size();) {
    const auto length = std::max<std::size_t>(platform::utf8CharacterLength(bytes, at), 1);
    codePoints.push_back(text.substr(at, length));
    at += length;
  }
  return codePoints;
}

// Terminals take a character's columns from the C library's wcwidth, which
// answers by the character set of the thread's locale: a UTF-8 one is made
// the thread's for as long as this lives, and the host's is left as it is.
class Utf8Widths {
public:
  Utf8Widths() {
    // Made once and kept for the life of the process.
    static const locale_t utf8 = utf8Locale();
    if (utf8) previous_ = ::uselocale(utf8);
  }
  ~Utf8Widths() {
    if (previous_) ::uselocale(previous_);
  }
  Utf8Widths(const Utf8Widths&) = delete;
  Utf8Widths& operator=(const Utf8Widths&) = delete;

  // The columns of one user-perceived character: those of the characters in
  // it, a mark or joiner taking none. One the C library does not know takes
  // one, as most terminals give it.
  std::size_t columns(std::string_view grapheme) const {
    std::size_t columns = 0;
    for (const auto codePoint : codePointsOf(grapheme)) {
      const std::span bytes(reinterpret_cast<const std::uint8_t*>(codePoint.data()), codePoint.size());
      const auto width = ::wcwidth(static_cast<wchar_t>(platform::utf8CodePoint(bytes)));
      columns += width < 0 ? 1 : static_cast<std::size_t>(width);
    }
    return columns;
  }

private:
  // One of the usual UTF-8 locales, else the environment's when it is UTF-8:
  // in the C locale wcwidth knows no character beyond ASCII.
  static locale_t utf8Locale() {
    for (const auto* name : {"C.UTF-8", "en_US.UTF-8"}) {
      if (const auto locale = ::newlocale(LC_CTYPE_MASK, name, locale_t{})) return locale;
    }
    const auto environments = ::newlocale(LC_CTYPE_MASK, "", locale_t{});
    if (environments && std::string_view(::nl_langinfo_l(CODESET, environments)) == "UTF-8") return environments;
    if (environments) ::freelocale(environments);
    return locale_t{};
  }

  locale_t previous_ = nullptr;
};

struct Row {
  std::string text;
  std::size_t columns = 0;
};

// The text cut into rows of at most `width` columns, where a terminal would
// wrap it: a character that does not fit at the end of a row starts the next,
// and no character is split between rows unless it alone is wider than a row,
// when it is split between its code points as no row would hold it whole.
std::vector<Row> rowsOf(std::string_view text, std::size_t width) {
  const Utf8Widths widths;
  std::vector<Row> rows(1);
  auto add = [&](std::string_view piece) {
    const auto columns = widths.columns(piece);
    if (columns > 0 && rows.back().columns + columns > width && rows.back().columns > 0) rows.emplace_back();
    rows.back().text += piece;
    rows.back().columns += columns;
  };
  const auto boundaries = ui::Graphemes::boundaries(text);
  for (std::size_t i = 0; i + 1 < boundaries.size(); ++i) {
    const auto grapheme = text.substr(boundaries[i], boundaries[i + 1] - boundaries[i]);
    if (widths.columns(grapheme) <= width) {
      add(grapheme);
    } else {
      for (const auto codePoint : codePointsOf(grapheme)) add(codePoint);
    }
  }
  return rows;
}

}  // namespace

TerminalOutput::TerminalOutput(std::ostream& stream, bool interactive) : stream_(stream), interactive_(interactive) {}

void TerminalOutput::line(std::string_view text) {
  erasePrompt();
  stream_ << platform::visibleLine(text) << '\n';
  if (interactive_ && !promptClosed_) drawPrompt();
  stream_.flush();
}

void TerminalOutput::lines(std::string_view text) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  for (std::size_t from = 0;;) {
    const auto end = text.find('\n', from);
    line(text.substr(from, end == std::string_view::npos ? end : end - from));
    if (end == std::string_view::npos) return;
    from = end + 1;
  }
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

// The prompt ends its rows itself, with wrapping off: however the terminal
// counts a character's columns, the prompt takes the rows it was drawn in,
// a row the terminal finds too long losing its end rather than pushing on.
void TerminalOutput::drawPrompt() {
  const auto columns = terminalColumns();
  const auto rows = rowsOf(std::string(prompt) + platform::visibleLine(typed_), columns);
  // Counted before the first byte goes, so nothing between wrapping off and
  // on can throw and leave it off.
  drawnRows_.clear();
  for (const auto& row : rows) drawnRows_.push_back(std::min(row.columns, columns));
  stream_ << wrappingOff;
  for (std::size_t i = 0; i < rows.size(); ++i) stream_ << (i > 0 ? "\r\n" : "") << rows[i].text;
  stream_ << wrappingOn;
  promptShown_ = true;
}

// Back to the prompt's first row, then clear to the end of the screen. A
// terminal made narrower since has wrapped each row that no longer fits.
void TerminalOutput::erasePrompt() {
  if (!promptShown_) return;
  const auto columns = terminalColumns();
  std::size_t rows = 0;
  for (const auto width : drawnRows_) rows += std::max<std::size_t>((width + columns - 1) / columns, 1);
  if (rows > 1) stream_ << "\033[" << rows - 1 << 'A';
  stream_ << "\r\033[J";
  promptShown_ = false;
}

}  // namespace chatcli
