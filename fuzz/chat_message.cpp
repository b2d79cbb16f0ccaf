// Feeds arbitrary text to the strict decoder of a chat message as the backend
// writes it (realtime "message" events, the connect and "latest" answers) and
// turns a decoded message into the in-memory message the session keeps.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzSupport.hpp"
#include "Talvik/model/conversation/ChatMessage.hpp"
#include "Talvik/model/conversation/ChatMessageDTO.hpp"
#include "platform/coding/JSONText.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silenceOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::shared_ptr<const talvik::ChatMessageDTO> dto;
  try {
    dto = platform::coding::decodeJSON<std::shared_ptr<const talvik::ChatMessageDTO>>(fuzz::text(data, size));
  } catch (const platform::coding::CodingError&) {
    return 0;
  }
  if (!dto) __builtin_trap();
  (void)dto->description();
  auto message = dto->toChatMessage();
  if (!message || message->id() != dto->id) __builtin_trap();
  return 0;
}
