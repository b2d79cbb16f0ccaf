/*
 * Turns bytes into Base64 text and back, for two alphabets that differ only in their last two
 * characters. One encoder serves both and is told whether to pad; one decoder serves both and is
 * told which reverse table to use. The public decoders count and check the trailing "=" by their
 * own rules, then hand on only what stands before it, so an "=" in the middle of a text fails the
 * table lookup like any other foreign character. Calls share nothing but constant tables.
 */
#include "platform/foundation/Base64.hpp"

#include <array>

namespace platform {

namespace {

constexpr std::string_view standardAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view urlAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Real values stop at 63, so this mark for a byte outside the alphabet cannot be taken for one.
constexpr std::uint8_t invalid = 0xFF;

using DecodeTable = std::array<std::uint8_t, 256>;

constexpr DecodeTable makeDecodeTable(std::string_view alphabet) {
  DecodeTable table{};
  table.fill(invalid);
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return table;
}

constexpr DecodeTable standardTable = makeDecodeTable(standardAlphabet);
constexpr DecodeTable urlTable = makeDecodeTable(urlAlphabet);

std::string encode(std::span<const std::uint8_t> bytes, std::string_view alphabet, bool pad) {
  std::string out;
  // Rounds up to whole groups of 4, the padded length: 4 bytes give (4 + 2) / 3 * 4 = 8. Without
  // padding the text is up to two characters shorter.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Written as i + 3 <= size because size - 3 would wrap around for inputs of fewer than three
  // bytes.
  for (; i + 3 <= bytes.size(); i += 3) {
    // "Man" is 0x4D616E, which splits into 19, 22, 5 and 46: "TWFu".
    const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out.push_back(alphabet[(group >> 18) & 0x3F]);
    out.push_back(alphabet[(group >> 12) & 0x3F]);
    out.push_back(alphabet[(group >> 6) & 0x3F]);
    out.push_back(alphabet[group & 0x3F]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 0) {
    return out;
  }
  // One byte left gives two characters, two bytes give three. The missing low bits stay zero, as
  // decodeUnpadded demands: 0x4D alone gives 19 and 16, so "TQ", and "==" when padded.
  std::uint32_t group = std::uint32_t{bytes[i]} << 16;
  if (rest == 2) {
    group |= std::uint32_t{bytes[i + 1]} << 8;
  }
  out.push_back(alphabet[(group >> 18) & 0x3F]);
  out.push_back(alphabet[(group >> 12) & 0x3F]);
  if (rest == 2) {
    out.push_back(alphabet[(group >> 6) & 0x3F]);
  }
  if (pad) {
    out.append(3 - rest, '=');
  }
  return out;
}

// Decodes unpadded text; a length of 1 modulo 4 cannot come from any input.
std::optional<std::vector<std::uint8_t>> decodeUnpadded(std::string_view text, const DecodeTable& table) {
  const std::size_t rest = text.size() % 4;
  if (rest == 1) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3 + 2);
  std::uint32_t group = 0;
  int bits = 0;
  for (char c : text) {
    const std::uint8_t value = table[static_cast<unsigned char>(c)];
    if (value == invalid) {
      return std::nullopt;
    }
    // At most 6 bits are carried over from earlier characters, so group never holds more than 12.
    group = (group << 6) | value;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(group >> bits));
      // Drops the bits just written out. What remains at the end is exactly the unused tail
      // checked below.
      group &= (1u << bits) - 1;
    }
  }
  // The bits left over are padding of the last character and must be zero,
  // otherwise two different texts would decode to the same bytes.
  if (group != 0) {
    // "TQ" leaves 0000 and decodes to 0x4D; "TR" leaves 0001 and is refused.
    return std::nullopt;
  }
  return out;
}

// Counts every trailing "=", even more than two, so that the callers can refuse the excess.
std::size_t paddingLength(std::string_view text) {
  std::size_t count = 0;
  while (count < text.size() && text[text.size() - 1 - count] == '=') {
    ++count;
  }
  return count;
}

}  // namespace

std::string base64Encode(std::span<const std::uint8_t> bytes) { return encode(bytes, standardAlphabet, true); }

std::string base64Encode(std::string_view bytes) {
  return base64Encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text) {
  const std::size_t padding = paddingLength(text);
  // The length is taken with the padding, so "TQ" is refused and "TQ==" accepted. Empty text
  // passes and gives an empty vector.
  if (text.size() % 4 != 0 || padding > 2) {
    return std::nullopt;
  }
  return decodeUnpadded(text.substr(0, text.size() - padding), standardTable);
}

std::string base64UrlEncode(std::span<const std::uint8_t> bytes) { return encode(bytes, urlAlphabet, false); }

std::optional<std::vector<std::uint8_t>> base64UrlDecode(std::string_view text) {
  const std::size_t padding = paddingLength(text);
  // Padding may be absent, but when present it must complete a group: "TQ" and "TQ==" pass, "TQ="
  // does not.
  if (padding > 0 && (padding > 2 || text.size() % 4 != 0)) {
    return std::nullopt;
  }
  return decodeUnpadded(text.substr(0, text.size() - padding), urlTable);
}

}  // namespace platform
