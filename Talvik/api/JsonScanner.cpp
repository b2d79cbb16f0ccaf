/*
 * Moves a position through JSON bytes one token at a time. Each step skips leading space, then
 * returns true with the position behind the token, or false. A failed literal() or wholeNumber()
 * leaves the position at the token, but a failed text() can stop inside it with `out` partly
 * filled, so the scan cannot be resumed from there.
 */
#include "Talvik/api/JsonScanner.hpp"

#include <cstring>

#include "platform/foundation/Utf8.hpp"

namespace talvik {

namespace {

// The character of a one-letter escape; 0 for \u and anything unknown.
char escaped(std::uint8_t letter) {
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

constexpr std::size_t longestWholeNumber = 18;

bool isDigit(std::uint8_t byte) { return byte >= '0' && byte <= '9'; }

// Eight bytes of a text that need no look of their own: no quote, backslash,
// control character or byte of a multibyte character among them.
bool isPlainWord(std::uint64_t word) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highs = 0x8080808080808080ULL;
  // A byte below the limit borrows and sets its high bit: 0x1F - 0x20 gives 0xFF, 0x20 - 0x20
  // gives 0. A borrow can also flag the byte above, but only after a true hit, so a zero result is
  // exact.
  const auto anyBelow = [](std::uint64_t value, std::uint64_t limit) { return (value - ones * limit) & ~value & highs; };
  const auto anyEqual = [&](std::uint8_t byte) { return anyBelow(word ^ (ones * byte), 1); };
  return (word & highs) == 0 && anyBelow(word, 0x20) == 0 && anyEqual('"') == 0 && anyEqual('\\') == 0;
}

}  // namespace

bool JsonScanner::text(std::string* out) {
  if (!take('"')) return false;
  if (out) out->clear();
  const auto append = [&](std::size_t from, std::size_t to) {
    if (out && to > from) out->append(reinterpret_cast<const char*>(bytes_.data() + from), to - from);
  };
  std::size_t runStart = at_;
  while (at_ < bytes_.size()) {
    std::uint64_t word = 0;
    while (at_ + sizeof word <= bytes_.size()) {
      std::memcpy(&word, bytes_.data() + at_, sizeof word);
      if (!isPlainWord(word)) break;
      at_ += sizeof word;
    }
    if (at_ >= bytes_.size()) break;
    const std::uint8_t byte = bytes_[at_];
    if (byte == '"') {
      append(runStart, at_);
      ++at_;
      return true;
    }
    if (byte < 0x20) return false;
    if (byte == '\\') {
      append(runStart, at_);
      if (++at_ >= bytes_.size()) return false;
      const char resolved = escaped(bytes_[at_]);
      if (resolved == 0) return false;
      if (out) out->push_back(resolved);
      // The next run starts behind the escape, whose resolved character has already been added.
      runStart = ++at_;
      continue;
    }
    if (byte < 0x80) {
      ++at_;
      continue;
    }
    // A multibyte character stays in the current run and is copied with it; only its length is
    // needed here.
    const std::size_t length = platform::utf8CharacterLength(bytes_, at_);
    if (length == 0) return false;
    at_ += length;
  }
  return false;
}

bool JsonScanner::literal(std::string_view word) {
  skipSpace();
  if (bytes_.size() - at_ < word.size()) return false;
  if (std::string_view(reinterpret_cast<const char*>(bytes_.data() + at_), word.size()) != word) return false;
  at_ += word.size();
  return true;
}

bool JsonScanner::wholeNumber(bool& negative, std::uint64_t& magnitude) {
  skipSpace();
  std::size_t at = at_;
  negative = at < bytes_.size() && bytes_[at] == '-';
  if (negative) ++at;
  const std::size_t first = at;
  magnitude = 0;
  while (at < bytes_.size() && isDigit(bytes_[at])) magnitude = magnitude * 10 + (bytes_[at++] - '0');
  const std::size_t digits = at - first;
  // A longer run of digits may have wrapped `magnitude`, which is harmless for an unsigned value
  // because the result is refused here and at_ has not moved.
  if (digits == 0 || digits > longestWholeNumber) return false;
  if (bytes_[first] == '0' && digits > 1) return false;  // a leading zero is no JSON number
  if (at < bytes_.size() && (bytes_[at] == '.' || bytes_[at] == 'e' || bytes_[at] == 'E')) return false;
  at_ = at;
  return true;
}

}  // namespace talvik
