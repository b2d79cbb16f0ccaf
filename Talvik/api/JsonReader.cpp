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
constexpr std::uint8_t byteOrderMark[] = {0xEF, 0xBB, 0xBF};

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

bool isDigit(int byte) { return byte >= '0' && byte <= '9'; }
bool isSpace(int byte) { return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r'; }
bool isPlain(std::uint8_t byte) { return byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\'; }

int hexValue(int byte) {
  if (isDigit(byte)) return byte - '0';
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return -1;
}

// The UTF-8 bytes of a code point; how many.
std::size_t encodeUtf8(std::uint32_t point, std::uint8_t* out) {
  if (point < 0x80) {
    out[0] = static_cast<std::uint8_t>(point);
    return 1;
  }
  if (point < 0x800) {
    out[0] = static_cast<std::uint8_t>(0xC0 | (point >> 6));
    out[1] = static_cast<std::uint8_t>(0x80 | (point & 0x3F));
    return 2;
  }
  if (point < 0x10000) {
    out[0] = static_cast<std::uint8_t>(0xE0 | (point >> 12));
    out[1] = static_cast<std::uint8_t>(0x80 | ((point >> 6) & 0x3F));
    out[2] = static_cast<std::uint8_t>(0x80 | (point & 0x3F));
    return 3;
  }
  out[0] = static_cast<std::uint8_t>(0xF0 | (point >> 18));
  out[1] = static_cast<std::uint8_t>(0x80 | ((point >> 12) & 0x3F));
  out[2] = static_cast<std::uint8_t>(0x80 | ((point >> 6) & 0x3F));
  out[3] = static_cast<std::uint8_t>(0x80 | (point & 0x3F));
  return 4;
}

template <class Sink>
void appendUtf8(Sink& out, std::uint32_t point) {
  std::uint8_t bytes[4];
  out.append(reinterpret_cast<const char*>(bytes), encodeUtf8(point, bytes));
}

// Where a text goes that is checked but not kept.
struct Discard {
  void append(const char*, std::size_t) {}
  void push_back(char) {}
  void clear() {}
};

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

// Signed when negative, unsigned otherwise; false when it does not fit.
bool wholeNumber(std::string_view token, bool negative, Json& out) {
  const char* first = token.data();
  const char* last = first + token.size();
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

// Reads JSON text as written. A `Held` reader reads the JSON text that a JSON
// string holds, straight from the string as written, from just behind its
// opening quote: the held text ends at the string's closing quote, and each
// escape of the string stands for the bytes it means. So a frame's text and
// the text inside it are read in one pass, without a copy of the inner text.
template <bool Held>
class Reader {
public:
  Reader(std::span<const std::uint8_t> bytes, std::size_t at) : bytes_(bytes), at_(at) { skipByteOrderMark(); }

  // An object or a list, and nothing after it.
  bool document(Json& out) {
    const auto first = peek();
    if (first != '{' && first != '[') return false;
    return value(out, 0) && atEnd();
  }

  // An object and nothing after it.
  bool object(Json& out) { return peek() == '{' && value(out, 0) && atEnd(); }

  bool members(JsonReader::MemberVisitor& visitor);

  std::size_t position() const { return at_; }

private:
  class MemberValue;
  static constexpr int end = -1;

  void skipByteOrderMark() {
    if (bytes_.size() - at_ >= 3 && std::memcmp(bytes_.data() + at_, byteOrderMark, 3) == 0) {
      at_ += 3;
      return;
    }
    if constexpr (Held) {
      std::size_t at = at_;
      std::uint32_t point = 0;
      if (at < bytes_.size() && bytes_[at] == '\\' && rawEscape(at, point) && point == 0xFEFF) at_ = at;
    }
  }

  // The byte at the reading position; `end` past the text (and, held, at
  // anything the holding string does not allow there).
  int current() {
    if constexpr (Held) {
      if (pendingAt_ < pendingEnd_) return pending_[pendingAt_];
      if (at_ >= bytes_.size()) return end;
      const std::uint8_t byte = bytes_[at_];
      if (byte == '"' || byte < 0x20) return end;
      if (byte == '\\') return resolveEscape() ? pending_[pendingAt_] : end;
      return byte;
    } else {
      return at_ < bytes_.size() ? bytes_[at_] : end;
    }
  }

  // Past the byte current() gave.
  void advance() {
    if constexpr (Held) {
      if (pendingAt_ < pendingEnd_) {
        ++pendingAt_;
        return;
      }
    }
    ++at_;
  }

  // Held: the escape of the holding string at the reading position becomes
  // the bytes it stands for.
  bool resolveEscape() {
    std::uint32_t point = 0;
    std::size_t at = at_;
    // A bad escape stays where it is: every later look ends there too.
    if (!rawEscape(at, point)) return false;
    at_ = at;
    pendingEnd_ = encodeUtf8(point, pending_);
    pendingAt_ = 0;
    return true;
  }

  void skipSpace() {
    while (isSpace(current())) advance();
  }
  int peek() {
    skipSpace();
    return current();
  }
  bool take(int expected) {
    if (peek() != expected) return false;
    advance();
    return true;
  }
  // A zero byte ends the text as its end does, as in nlohmann's reader.
  bool atEnd() {
    skipSpace();
    const int byte = current();
    if constexpr (Held) {
      if (byte == end) return pendingAt_ == pendingEnd_ && at_ < bytes_.size() && bytes_[at_] == '"';
      return byte == 0;
    } else {
      return byte == end || byte == 0;
    }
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
    advance();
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
    advance();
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

  // A text at the reading position (its opening quote next), escapes resolved.
  template <class Sink>
  bool text(Sink& out) {
    advance();
    out.clear();
    return textRest(out);
  }

  void skipPlainBytes() {
    std::uint64_t word = 0;
    while (at_ + sizeof word <= bytes_.size()) {
      std::memcpy(&word, bytes_.data() + at_, sizeof word);
      const auto plain = plainLength(word);
      at_ += plain;
      if (plain < sizeof word) return;
    }
    while (at_ < bytes_.size() && isPlain(bytes_[at_])) ++at_;
  }

  // The rest of a text, up to and past its closing quote.
  template <class Sink>
  bool textRest(Sink& out) {
    for (;;) {
      const std::size_t runStart = at_;
      skipPlainBytes();
      out.append(reinterpret_cast<const char*>(bytes_.data() + runStart), at_ - runStart);
      if (at_ >= bytes_.size()) return false;
      const std::uint8_t byte = bytes_[at_];
      if (byte >= 0x80) {
        const std::size_t length = platform::utf8CharacterLength(bytes_, at_);
        if (length == 0) return false;
        out.append(reinterpret_cast<const char*>(bytes_.data() + at_), length);
        at_ += length;
        continue;
      }
      if (byte < 0x20) return false;
      if (byte == '"') {
        // Held, the holding string ends before this text does.
        if constexpr (Held) return false;
        ++at_;
        return true;
      }
      std::uint32_t point = 0;
      if (!rawEscape(at_, point)) return false;
      if constexpr (Held) {
        // The escape stands for a byte of the held text.
        if (point == '"') return true;
        if (point == '\\') {
          if (!heldEscape(out)) return false;
          continue;
        }
        if (point < 0x20) return false;
      }
      appendUtf8(out, point);
    }
  }

  // The escape as written at `at` (its backslash next): the code point it
  // stands for, `at` moved past it.
  bool rawEscape(std::size_t& at, std::uint32_t& point) const {
    if (++at >= bytes_.size()) return false;
    if (bytes_[at] != 'u') {
      const char resolved = escaped(bytes_[at]);
      if (resolved == 0) return false;
      point = static_cast<std::uint8_t>(resolved);
      ++at;
      return true;
    }
    ++at;
    point = 0;
    if (!rawHexQuad(at, point)) return false;
    if (point >= 0xDC00 && point <= 0xDFFF) return false;  // a low surrogate needs a high one before it
    if (point >= 0xD800 && point <= 0xDBFF) {
      std::uint32_t low = 0;
      if (at + 2 > bytes_.size() || bytes_[at] != '\\' || bytes_[at + 1] != 'u') return false;
      at += 2;
      if (!rawHexQuad(at, low) || low < 0xDC00 || low > 0xDFFF) return false;
      point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
    }
    return true;
  }

  bool rawHexQuad(std::size_t& at, std::uint32_t& point) const {
    if (at + 4 > bytes_.size()) return false;
    for (int i = 0; i < 4; ++i) {
      const int digit = hexValue(bytes_[at++]);
      if (digit < 0) return false;
      point = point * 16 + static_cast<std::uint32_t>(digit);
    }
    return true;
  }

  // Held: an escape of the held text (its backslash taken), its letters as
  // the holding string stands for them.
  template <class Sink>
  bool heldEscape(Sink& out) {
    const int letter = current();
    if (letter == end) return false;
    advance();
    if (letter != 'u') {
      const char resolved = escaped(static_cast<std::uint8_t>(letter));
      if (resolved == 0) return false;
      out.push_back(resolved);
      return true;
    }
    std::uint32_t point = 0;
    if (!heldHexQuad(point)) return false;
    if (point >= 0xDC00 && point <= 0xDFFF) return false;
    if (point >= 0xD800 && point <= 0xDBFF) {
      std::uint32_t low = 0;
      if (current() != '\\') return false;
      advance();
      if (current() != 'u') return false;
      advance();
      if (!heldHexQuad(low) || low < 0xDC00 || low > 0xDFFF) return false;
      point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
    }
    appendUtf8(out, point);
    return true;
  }

  bool heldHexQuad(std::uint32_t& point) {
    for (int i = 0; i < 4; ++i) {
      const int digit = hexValue(current());
      if (digit < 0) return false;
      advance();
      point = point * 16 + static_cast<std::uint32_t>(digit);
    }
    return true;
  }

  bool literal(std::string_view word, Json& out, Json value) {
    for (const char letter : word) {
      if (current() != letter) return false;
      advance();
    }
    out = std::move(value);
    return true;
  }

  // A number's bytes: as written, or held, as the escapes stand for them.
  class NumberText {
  public:
    explicit NumberText(Reader& reader) : reader_(reader), start_(reader.at_) {}
    int current() { return reader_.current(); }
    void take() {
      if constexpr (Held) held_.push_back(static_cast<char>(reader_.current()));
      reader_.advance();
    }
    std::size_t digits() {
      std::size_t count = 0;
      for (; isDigit(current()); ++count) take();
      return count;
    }
    std::string_view token() const {
      if constexpr (Held) return held_;
      return {reinterpret_cast<const char*>(reader_.bytes_.data() + start_), reader_.at_ - start_};
    }

  private:
    Reader& reader_;
    std::size_t start_;
    std::string held_;
  };

  bool number(Json& out) {
    NumberText number(*this);
    const bool negative = number.current() == '-';
    if (negative) number.take();
    if (!isDigit(number.current())) return false;
    if (number.current() == '0') {
      number.take();
    } else {
      number.digits();
    }
    bool whole = true;
    if (number.current() == '.') {
      number.take();
      if (number.digits() == 0) return false;
      whole = false;
    }
    if (number.current() == 'e' || number.current() == 'E') {
      number.take();
      if (number.current() == '+' || number.current() == '-') number.take();
      if (number.digits() == 0) return false;
      whole = false;
    }
    if (whole && wholeNumber(number.token(), negative, out)) return true;
    auto real = readDouble(number.token());
    if (!real) return false;
    out = *real;
    return true;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  // Held: the bytes an escape stands for, not all read yet.
  std::uint8_t pending_[4] = {};
  std::size_t pendingAt_ = 0;
  std::size_t pendingEnd_ = 0;
};

// A member's value, read by whichever way the visitor asks.
template <bool Held>
class Reader<Held>::MemberValue final : public JsonReader::Member {
public:
  explicit MemberValue(Reader& reader) : reader_(reader) {}

  bool isText() const override { return reader_.current() == '"'; }

  bool value(Json& out) override { return finish(reader_.value(out, 1)); }

  bool text(std::string& out) override { return finish(isText() && reader_.text(out)); }

  bool heldObject(Json& out) override {
    if (!isText()) return false;
    Reader<true> held(reader_.bytes_, reader_.at_ + 1);
    if (!held.object(out)) {
      out = Json();
      return false;
    }
    // Whatever the holding string has behind the held text (after a zero
    // byte that ended it) must still be a text.
    reader_.at_ = held.position();
    Discard rest;
    finish(reader_.textRest(rest));
    return true;
  }

  // The value was read, and read well.
  bool readWell() const { return taken_ && good_; }

private:
  bool finish(bool good) {
    taken_ = true;
    good_ = good;
    return good;
  }

  Reader& reader_;
  bool taken_ = false;
  bool good_ = false;
};

template <bool Held>
bool Reader<Held>::members(JsonReader::MemberVisitor& visitor) {
  if (!take('{')) return false;
  if (take('}')) return atEnd();
  std::string name;
  do {
    if (peek() != '"' || !text(name) || !take(':')) return false;
    skipSpace();
    MemberValue member(*this);
    if (!visitor.visit(name, member) || !member.readWell()) return false;
  } while (take(','));
  return take('}') && atEnd();
}

}  // namespace

std::optional<nlohmann::json> JsonReader::read(std::span<const std::uint8_t> bytes) {
  Json value;
  if (!Reader<false>(bytes, 0).document(value)) return std::nullopt;
  return value;
}

std::optional<nlohmann::json> JsonReader::read(std::string_view text) {
  return read(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool JsonReader::readMembers(std::span<const std::uint8_t> bytes, MemberVisitor& visitor) {
  return Reader<false>(bytes, 0).members(visitor);
}

}  // namespace talvik
