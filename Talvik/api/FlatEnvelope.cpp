#include "Talvik/api/FlatEnvelope.hpp"

#include <string_view>

#include "platform/foundation/Utf8.hpp"

namespace talvik {

namespace {

class Scanner {
public:
  explicit Scanner(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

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

  // A text at the current position, its escapes resolved into `out` when
  // given; false for anything the full reader should judge.
  bool text(std::string* out) {
    if (!take('"')) return false;
    if (out) out->clear();
    std::size_t runStart = at_;
    while (at_ < bytes_.size()) {
      const std::uint8_t byte = bytes_[at_];
      if (byte == '"') {
        append(out, runStart, at_);
        ++at_;
        return true;
      }
      if (byte < 0x20) return false;
      if (byte == '\\') {
        append(out, runStart, at_);
        if (++at_ >= bytes_.size()) return false;
        const char resolved = escaped(bytes_[at_]);
        if (resolved == 0) return false;
        if (out) out->push_back(resolved);
        runStart = ++at_;
        continue;
      }
      if (byte < 0x80) {
        ++at_;
        continue;
      }
      const std::size_t length = platform::utf8CharacterLength(bytes_, at_);
      if (length == 0) return false;
      at_ += length;
    }
    return false;
  }

private:
  static bool isSpace(std::uint8_t byte) { return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r'; }

  // The character of a one-letter escape; 0 for \u and anything unknown.
  static char escaped(std::uint8_t letter) {
    switch (letter) {
      case '"': return '"';
      case '\\': return '\\';
      case '/': return '/';
      case 'b': return '\b';
      case 'f': return '\f';
      case 'n': return '\n';
      case 'r': return '\r';
      case 't': return '\t';
      default: return 0;
    }
  }

  void append(std::string* out, std::size_t from, std::size_t to) const {
    if (out && to > from) out->append(reinterpret_cast<const char*>(bytes_.data() + from), to - from);
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<FlatEnvelope> FlatEnvelope::scan(std::span<const std::uint8_t> bytes) {
  Scanner scanner(bytes);
  if (!scanner.take('{')) return std::nullopt;
  FlatEnvelope envelope;
  std::string key;
  std::string value;
  bool more = !scanner.peekIs('}');
  while (more) {
    if (!scanner.text(&key) || !scanner.take(':')) return std::nullopt;
    std::optional<std::string>* slot = key == "event"     ? &envelope.event
                                       : key == "channel" ? &envelope.channel
                                       : key == "data"    ? &envelope.data
                                                          : nullptr;
    if (!scanner.text(slot ? &value : nullptr)) return std::nullopt;
    if (slot) {
      if (slot == &envelope.event && !envelope.firstEvent) envelope.firstEvent = value;
      *slot = std::move(value);
    }
    more = scanner.take(',');
  }
  if (!scanner.take('}') || !scanner.atEnd()) return std::nullopt;
  return envelope;
}

}  // namespace talvik
