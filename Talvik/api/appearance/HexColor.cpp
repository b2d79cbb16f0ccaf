/*
 * Turns hexadecimal text into colours and measures colours against each other. Parsing trims the
 * text, scans it into one number, then lets the count of characters, not of digits, choose how the
 * bits split into channels. The measuring functions share a helper that reads red, green and blue
 * and leaves alpha out.
 */
#include "Talvik/api/appearance/HexColor.hpp"

#include <cmath>
#include <cstdint>
#include <string_view>

#include "platform/foundation/Trimming.hpp"

namespace talvik {

namespace {

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx): "é" is two bytes but counts
// as one.
std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++count;
  }
  return count;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// As a number scanner reads it: an optional "0x", then digits up to the
// first non-digit; the largest value when there are too many.
std::uint64_t scanHex(std::string_view text) {
  // The prefix is dropped from the scan but still counts towards the length: "0x1234" has 6
  // characters, so it reads as red 0, green 0x12, blue 0x34.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && hexDigit(text[2]) >= 0) {
    text.remove_prefix(2);
  }
  std::uint64_t value = 0;
  for (char c : text) {
    int digit = hexDigit(c);
    if (digit < 0) break;
    // Checked before the shift, which would push the top four bits out.
    if (value > (UINT64_MAX >> 4)) return UINT64_MAX;
    value = (value << 4) | static_cast<std::uint64_t>(digit);
  }
  return value;
}

// Undoes the sRGB transfer curve, linear near black and a power above, since the luminance weights
// apply to linear light.
double linearised(double component) {
  return component <= 0.03928 ? component / 12.92 : std::pow((component + 0.055) / 1.055, 2.4);
}

struct Components {
  double red = 0, green = 0, blue = 0;
};

Components componentsOf(const ui::Color& color) {
  Components components;
  double alpha = 0;
  color.getRed(components.red, components.green, components.blue, alpha);
  return components;
}

}  // namespace

std::optional<ui::Color> colorFromHexString(const std::optional<std::string>& hexString) {
  if (!hexString) return std::nullopt;
  const auto text = platform::trimmingNonAlphanumerics(*hexString);
  auto number = scanHex(text);
  std::uint64_t alpha = 255, red = 0, green = 0, blue = 0;
  switch (characterCount(text)) {
    case 8:
      alpha = (number >> 24) & 0xFF;
      red = (number >> 16) & 0xFF;
      green = (number >> 8) & 0xFF;
      blue = number & 0xFF;
      break;
    case 6:
      red = (number >> 16) & 0xFF;
      green = (number >> 8) & 0xFF;
      blue = number & 0xFF;
      break;
    case 3:
      // Times 17 repeats the digit: 8 becomes 0x88, which is 136.
      red = ((number >> 8) & 0xF) * 17;
      green = ((number >> 4) & 0xF) * 17;
      blue = (number & 0xF) * 17;
      break;
    default: break;
  }
  return ui::Color::rgba(static_cast<double>(red) / 255.0, static_cast<double>(green) / 255.0,
                         static_cast<double>(blue) / 255.0, static_cast<double>(alpha) / 255.0);
}

double relativeLuminance(const ui::Color& color) {
  auto c = componentsOf(color);
  return 0.2126 * linearised(c.red) + 0.7152 * linearised(c.green) + 0.0722 * linearised(c.blue);
}

bool isSimilar(const ui::Color& color, const ui::Color& other, double threshold) {
  auto a = componentsOf(color);
  auto b = componentsOf(other);
  // Black and white lie about 441.7 apart, the largest distance for components within 0 to 1.
  double distance = std::hypot((a.red - b.red) * 255.0, (a.green - b.green) * 255.0, (a.blue - b.blue) * 255.0);
  return distance <= threshold;
}

}  // namespace talvik
