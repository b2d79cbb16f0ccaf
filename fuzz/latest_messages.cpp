// Feeds arbitrary text to the strict decoder of the "latest" answer and turns
// its messages, with the attachments they name, into in-memory messages as
// the client's merge does.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.hpp"
#include "Talvik/model/conversation/ChatMessage.hpp"
#include "Talvik/model/conversation/LatestMessageDTO.hpp"
#include "platform/coding/JSONText.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silenceOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  talvik::LatestMessageDTO answer;
  try {
    answer = platform::coding::decodeJSON<talvik::LatestMessageDTO>(fuzz::text(data, size));
  } catch (const platform::coding::CodingError&) {
    return 0;
  }
  (void)answer.description();
  for (const auto& dto : answer.chatMessages) {
    if (!dto) __builtin_trap();
    (void)dto->toChatMessage(answer.attachments);
  }
  return 0;
}
