#include "websocket/WSCompression.hpp"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string_view>

#include "websocket/HTTPWSHeader.hpp"

namespace websocket {

namespace {

// A decimal integer with an optional sign and nothing else; values outside
// int become the smallest int, which no stream accepts.
std::optional<int> windowBitsValue(std::string_view text) {
  text = trimmedSpaces(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
    return std::numeric_limits<int>::min();
  }
  return static_cast<int>(value);
}

std::optional<std::string_view> valueAfter(std::string_view piece, std::string_view prefix) {
  if (piece.substr(0, prefix.size()) != prefix) return std::nullopt;
  return piece.substr(prefix.size());
}

}  // namespace

void WSCompression::load(const Headers& headers) {
  if (headers.empty()) return;
  // Field names compare without regard to case: a handler may have lower-cased them.
  const std::string* value = headers.find(headerWSExtensionName);
  if (!value) return;

  decompressorTakeOver_ = false;
  compressorTakeOver_ = false;
  compressor_ = Compressor::make(defaultWindowBits);
  decompressor_ = Decompressor::make(defaultWindowBits);

  std::string_view rest = *value;
  while (true) {
    const auto semicolon = rest.find(';');
    const std::string_view piece = trimmedSpaces(rest.substr(0, semicolon));
    if (auto bits = valueAfter(piece, "server_max_window_bits=")) {
      if (auto parsed = windowBitsValue(*bits)) decompressor_ = Decompressor::make(*parsed);
    } else if (auto clientBits = valueAfter(piece, "client_max_window_bits=")) {
      if (auto parsed = windowBitsValue(*clientBits)) compressor_ = Compressor::make(*parsed);
    } else if (piece == "client_no_context_takeover") {
      compressorTakeOver_ = true;
    } else if (piece == "server_no_context_takeover") {
      decompressorTakeOver_ = true;
    }
    if (semicolon == std::string_view::npos) break;
    rest.remove_prefix(semicolon + 1);
  }
}

std::optional<Data> WSCompression::decompress(const Data& data, bool isFinal, WSError* error) {
  if (!decompressor_) return std::nullopt;
  auto inflated = decompressor_->decompress(data, isFinal, error);
  if (!inflated) {
    // The connection ends over it; a clean stream keeps the handler usable.
    decompressor_->reset();
    return std::nullopt;
  }
  // The window belongs to the whole message: only its end may reset it.
  if (decompressorTakeOver_ && isFinal && decompressor_->reset()) return std::nullopt;
  return inflated;
}

std::optional<Data> WSCompression::compress(std::span<const std::uint8_t> data) {
  if (!compressor_) return std::nullopt;
  auto deflated = compressor_->compress(data);
  if (!deflated) return std::nullopt;
  if (compressorTakeOver_ && compressor_->reset()) return std::nullopt;
  return deflated;
}

std::optional<int> WSCompression::decompressorWindowBits() const {
  return decompressor_ ? std::optional<int>(decompressor_->windowBits()) : std::nullopt;
}

std::optional<int> WSCompression::compressorWindowBits() const {
  return compressor_ ? std::optional<int>(compressor_->windowBits()) : std::nullopt;
}

}  // namespace websocket
