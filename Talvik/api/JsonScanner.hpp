#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace talvik {

// Steps through JSON text for the quick readers of realtime frames. It only
// takes what it is sure of: any step that meets something the full reader
// should judge (a \u escape, a control character, bad UTF-8) says no.
class JsonScanner {
public:
  explicit JsonScanner(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  explicit JsonScanner(std::string_view text)
      : bytes_(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()) {}

  void skipSpace() {
    while (at_ < bytes_.size() && isSpace(bytes_[at_])) ++at_;
  }
  bool take(std::uint8_t expected) {
    skipSpace();
    if (at_ >= bytes_.size() || bytes_[at_] != expected) return false;
    ++at_;
    return true;
  }
  bool atEnd() {
    skipSpace();
    return at_ == bytes_.size();
  }
  bool peekIs(std::uint8_t expected) {
    skipSpace();
    return at_ < bytes_.size() && bytes_[at_] == expected;
  }
  // The next byte after any space, 0 at the end.
  std::uint8_t peek() {
    skipSpace();
    return at_ < bytes_.size() ? bytes_[at_] : 0;
  }

  // A text at the current position, its escapes resolved into `out` when given.
  bool text(std::string* out);
  // `word` exactly ("true", "false", "null").
  bool literal(std::string_view word);
  // An integer without fraction or exponent and of at most 18 digits, so it
  // fits either sign; its sign and magnitude.
  bool wholeNumber(bool& negative, std::uint64_t& magnitude);

private:
  static bool isSpace(std::uint8_t byte) { return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r'; }

  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

}  // namespace talvik
