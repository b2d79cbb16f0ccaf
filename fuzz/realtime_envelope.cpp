// Feeds an arbitrary realtime frame to the envelope reader: the quick look at
// the event name, the members, and the event data, read from the "data"
// member or from the JSON text inside it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "FuzzSupport.hpp"
#include "Talvik/api/CustomDecodableType.hpp"
#include "Talvik/api/SocketEnvelope.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silenceOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  (void)talvik::SocketEnvelope::peekEvent(bytes);
  auto envelope = talvik::SocketEnvelope::parse(bytes);
  if (!envelope) return 0;
  (void)envelope->text("event");
  (void)envelope->text("channel");
  (void)envelope->parsedData();
  if (const auto* member = envelope->member("data")) {
    if (const auto* object = member->dictionary()) {
      (void)talvik::describe(talvik::CustomDecodableType::dictionary(talvik::CustomDecodableType::decodeDictionary(*object)));
    } else if (const auto* text = member->string()) {
      if (auto parsed = talvik::CustomDecodableType::parse(*text)) (void)talvik::describe(*parsed);
    }
  }
  return 0;
}
