// Feeds arbitrary bytes to the incremental response-head reader, whole and in
// two reads cut where the input says; both ways must agree.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/net/http/HTTPResponseParser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::span<const std::uint8_t> bytes(data + 1, size - 1);
  const std::size_t cut = data[0] % (bytes.size() + 1);

  platform::net::HTTPResponseParser whole(4096);
  auto once = whole.feed(bytes);

  platform::net::HTTPResponseParser split(4096);
  auto first = split.feed(bytes.first(cut));
  auto result = first;
  std::size_t consumed = first.consumed;
  if (first.status == platform::net::HTTPResponseParser::Status::incomplete) {
    result = split.feed(bytes.subspan(cut));
    consumed = cut + result.consumed;
  }
  if (result.status != once.status) __builtin_trap();
  if (once.status == platform::net::HTTPResponseParser::Status::complete) {
    if (consumed != once.consumed || !(split.head() == whole.head())) __builtin_trap();
  }
  return 0;
}
