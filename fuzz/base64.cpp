// Feeds arbitrary text to both strict base64 readers: whatever they accept
// must be the one text the writers give for those bytes, and any bytes
// written must read back unchanged.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "FuzzSupport.hpp"
#include "platform/foundation/Base64.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::text(data, size);
  if (auto bytes = platform::base64Decode(text)) {
    if (platform::base64Encode(std::span<const std::uint8_t>(*bytes)) != text) __builtin_trap();
  }
  if (auto bytes = platform::base64UrlDecode(text)) {
    std::string_view unpadded = text;
    while (!unpadded.empty() && unpadded.back() == '=') unpadded.remove_suffix(1);
    if (platform::base64UrlEncode(*bytes) != unpadded) __builtin_trap();
  }
  const std::span<const std::uint8_t> raw(data, size);
  if (platform::base64Decode(platform::base64Encode(raw)) != std::vector<std::uint8_t>(raw.begin(), raw.end())) {
    __builtin_trap();
  }
  if (platform::base64UrlDecode(platform::base64UrlEncode(raw)) != std::vector<std::uint8_t>(raw.begin(), raw.end())) {
    __builtin_trap();
  }
  return 0;
}
