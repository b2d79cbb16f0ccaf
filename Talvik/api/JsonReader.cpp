#include "Talvik/api/JsonReader.hpp"

#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <locale.h>

#include "json/JSONSerialization.hpp"
#include "platform/foundation/Utf8.hpp"

namespace talvik {

namespace {

using Json = nlohmann::json;

constexpr std::size_t maximumDepth = json::JSONSerialization::maximumDepth;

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

bool isDigit(std::uint8_t byte) { return byte >= '0' && byte <= '9'; }
bool isSpace(std::uint8_t byte) { return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r'; }

int hexValue(std::uint8_t byte) {
  if (isDigit(byte)) return byte - '0';
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return -1;
}

void appendUtf8(std::string& out, std::uint32_t point) {
  if (point < 0x80) {
    out.push_back(static_cast<char>(point));
  } else if (point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (point >> 6)));
    out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
  } else if (point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
  }
}

// How many of eight bytes of a text, from the first, need no look of their
// own: no quote, backslash, control character or byte of a multibyte
// character. The tests below flag a byte falsely only after a true one, so the
// first flagged byte is exact.
std::size_t plainLength(std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highs = 0x8080808080808080ULL;
  const auto anyBelow = [](std::uint64_t value, std::uint64_t limit) {
    return (value - ones * limit) & ~value & highs;
  };
  const auto anyEqual = [&](std::uint8_t byte) { return anyBelow(word ^ (ones * byte), 1); };
  const std::uint64_t flagged = (word & highs) | anyBelow(word, 0x20) | anyEqual('"') | anyEqual('\\');
  return flagged == 0 ? sizeof word : static_cast<std::size_t>(std::countr_zero(flagged)) / 8;
}

// A number with a fraction or an exponent, or too large for 64 bits, read as
// the C library reads it whatever the host's locale.
std::optional<double> readDouble(std::string_view token) {
  static const locale_t plain = newlocale(LC_ALL_MASK, "C", nullptr);
  const std::string text(token);
  const double value = strtod_l(text.c_str(), nullptr, plain);
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

class Reader {
public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {
    static constexpr std::uint8_t byteOrderMark[] = {0xEF, 0xBB, 0xBF};
    if (bytes_.size() >= 3 && std::memcmp(bytes_.data(), byteOrderMark, 3) == 0) at_ = 3;
  }

  bool document(Json& out) {
    const auto first = peek();
    if (first != '{' && first != '[') return false;
    return value(out, 0) && atEnd();
  }

private:
  void skipSpace() {
    while (at_ < bytes_.size() && isSpace(bytes_[at_])) ++at_;
  }
  std::uint8_t peek() {
    skipSpace();
    return at_ < bytes_.size() ? bytes_[at_] : 0;
  }
  bool take(std::uint8_t expected) {
    if (peek() != expected) return false;
    ++at_;
    return true;
  }
  // A zero byte ends the text as its end does, as in nlohmann's reader.
  bool atEnd() {
    skipSpace();
    return at_ == bytes_.size() || bytes_[at_] == 0;
  }

  // Containers recurse: the depth limit bounds the stack.
  bool value(Json& out, std::size_t depth) {
    switch (peek()) {
      case '{': return depth < maximumDepth && object(out, depth + 1);
      case '[': return depth < maximumDepth && array(out, depth + 1);
      case '"': return textValue(out);
      case 't': return literal("true", out, true);
      case 'f': return literal("false", out, false);
      case 'n': return literal("null", out, nullptr);
      default: return number(out);
    }
  }

  bool object(Json& out, std::size_t depth) {
    take('{');
    out = Json::object();
    if (take('}')) return true;
    auto& members = out.get_ref<Json::object_t&>();
    std::string key;
    do {
      Json member;
      if (peek() != '"' || !text(key) || !take(':') || !value(member, depth)) return false;
      // A repeated key keeps its last value, as nlohmann's reader does.
      members.insert_or_assign(std::move(key), std::move(member));
    } while (take(','));
    return take('}');
  }

  bool array(Json& out, std::size_t depth) {
    take('[');
    out = Json::array();
    if (take(']')) return true;
    auto& elements = out.get_ref<Json::array_t&>();
    do {
      if (!value(elements.emplace_back(), depth)) return false;
    } while (take(','));
    return take(']');
  }

  bool textValue(Json& out) {
    std::string read;
    if (!text(read)) return false;
    out = std::move(read);
    return true;
  }

  // A text at the current position (its opening quote next), escapes resolved.
  bool text(std::string& out) {
    ++at_;
    out.clear();
    std::size_t runStart = at_;
    const auto flush = [&] { out.append(reinterpret_cast<const char*>(bytes_.data() + runStart), at_ - runStart); };
    while (at_ < bytes_.size()) {
      std::uint64_t word = 0;
      while (at_ + sizeof word <= bytes_.size()) {
        std::memcpy(&word, bytes_.data() + at_, sizeof word);
        const auto plain = plainLength(word);
        at_ += plain;
        if (plain < sizeof word) break;
      }
      if (at_ >= bytes_.size()) break;
      const std::uint8_t byte = bytes_[at_];
      if (byte == '"') {
        flush();
        ++at_;
        return true;
      }
      if (byte < 0x20) return false;
      if (byte == '\\') {
        flush();
        if (!escape(out)) return false;
        runStart = at_;
        continue;
      }
      const std::size_t length = byte < 0x80 ? 1 : platform::utf8CharacterLength(bytes_, at_);
      if (length == 0) return false;
      at_ += length;
    }
    return false;
  }

  // The escape at the current position (its backslash next).
  bool escape(std::string& out) {
    if (++at_ >= bytes_.size()) return false;
    if (bytes_[at_] != 'u') {
      const char resolved = escaped(bytes_[at_]);
      if (resolved == 0) return false;
      out.push_back(resolved);
      ++at_;
      return true;
    }
    ++at_;
    std::uint32_t point = 0;
    if (!hexQuad(point)) return false;
    if (point >= 0xDC00 && point <= 0xDFFF) return false;  // a low surrogate needs a high one before it
    if (point >= 0xD800 && point <= 0xDBFF) {
      std::uint32_t low = 0;
      if (at_ + 2 > bytes_.size() || bytes_[at_] != '\\' || bytes_[at_ + 1] != 'u') return false;
      at_ += 2;
      if (!hexQuad(low) || low < 0xDC00 || low > 0xDFFF) return false;
      point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
    }
    appendUtf8(out, point);
    return true;
  }

  bool hexQuad(std::uint32_t& point) {
    if (at_ + 4 > bytes_.size()) return false;
    for (int i = 0; i < 4; ++i) {
      const int digit = hexValue(bytes_[at_++]);
      if (digit < 0) return false;
      point = point * 16 + static_cast<std::uint32_t>(digit);
    }
    return true;
  }

  bool literal(std::string_view word, Json& out, Json value) {
    if (bytes_.size() - at_ < word.size()) return false;
    if (std::string_view(reinterpret_cast<const char*>(bytes_.data() + at_), word.size()) != word) return false;
    at_ += word.size();
    out = std::move(value);
    return true;
  }

  std::size_t digits() {
    const std::size_t first = at_;
    while (at_ < bytes_.size() && isDigit(bytes_[at_])) ++at_;
    return at_ - first;
  }

  bool number(Json& out) {
    const std::size_t start = at_;
    const bool negative = at_ < bytes_.size() && bytes_[at_] == '-';
    if (negative) ++at_;
    if (at_ >= bytes_.size() || !isDigit(bytes_[at_])) return false;
    if (bytes_[at_] == '0') {
      ++at_;
    } else {
      digits();
    }
    bool whole = true;
    if (at_ < bytes_.size() && bytes_[at_] == '.') {
      ++at_;
      if (digits() == 0) return false;
      whole = false;
    }
    if (at_ < bytes_.size() && (bytes_[at_] == 'e' || bytes_[at_] == 'E')) {
      ++at_;
      if (at_ < bytes_.size() && (bytes_[at_] == '+' || bytes_[at_] == '-')) ++at_;
      if (digits() == 0) return false;
      whole = false;
    }
    const auto* first = reinterpret_cast<const char*>(bytes_.data() + start);
    const auto* last = reinterpret_cast<const char*>(bytes_.data() + at_);
    if (whole && wholeNumber(first, last, negative, out)) return true;
    auto real = readDouble(std::string_view(first, static_cast<std::size_t>(last - first)));
    if (!real) return false;
    out = *real;
    return true;
  }

  // Signed when negative, unsigned otherwise; false when it does not fit.
  static bool wholeNumber(const char* first, const char* last, bool negative, Json& out) {
    if (negative) {
      std::int64_t value = 0;
      if (std::from_chars(first, last, value).ec != std::errc()) return false;
      out = value;
    } else {
      std::uint64_t value = 0;
      if (std::from_chars(first, last, value).ec != std::errc()) return false;
      out = value;
    }
    return true;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<nlohmann::json> JsonReader::read(std::span<const std::uint8_t> bytes) {
  Json value;
  if (!Reader(bytes).document(value)) return std::nullopt;
  return value;
}

std::optional<nlohmann::json> JsonReader::read(std::string_view text) {
  return read(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace talvik
