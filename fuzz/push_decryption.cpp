// Feeds a push payload and the stored key and vector to the decryption of
// its fields. The input is "<key base64>\n<iv base64>\n<payload JSON>".
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzSupport.hpp"
#include "Talvik/core/Utils.hpp"
#include "Talvik/model/conversation/TalvikNotificationModel.hpp"
#include "platform/coding/Decoder.hpp"
#include "platform/crypto/Aes.hpp"
#include "platform/foundation/Base64.hpp"

namespace {

std::string_view nextLine(std::string_view& rest) {
  const auto end = rest.find('\n');
  const auto line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return line;
}

void decryptField(const std::string& field, std::string_view key, std::string_view iv) {
  // The promise is settled before decrypt returns; nothing waits on a queue.
  if (talvik::Utils::decrypt(field, key, iv).state() == talvik::PromiseState::pending) __builtin_trap();

  const auto keyBytes = platform::base64Decode(key);
  const auto ivBytes = platform::base64Decode(iv);
  const auto cipherText = platform::base64Decode(field);
  if (!keyBytes || !ivBytes || !cipherText) return;
  const auto plain = platform::crypto::aesCbcDecrypt(*keyBytes, *ivBytes, *cipherText);
  if (!plain) return;
  // Whole blocks in, and PKCS#7 takes 1 to 16 bytes off them.
  if (cipherText->size() % 16 != 0 || plain->size() >= cipherText->size() || cipherText->size() - plain->size() > 16) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest = fuzz::text(data, size);
  const auto key = nextLine(rest);
  const auto iv = nextLine(rest);
  const auto payload = nlohmann::json::parse(rest, nullptr, false);
  if (!talvik::TalvikNotificationModel::isTalvikPayload(payload)) return 0;
  talvik::TalvikNotificationModel model;
  try {
    model = platform::coding::Decoder(payload).decode<talvik::TalvikNotificationModel>();
  } catch (const platform::coding::CodingError&) {
    return 0;
  }
  for (const auto* field : {&model.chatId, &model.title, &model.body}) decryptField(*field, key, iv);
  return 0;
}
