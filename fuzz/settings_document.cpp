// Feeds arbitrary text to the strict decoder of the remote settings document,
// then derives from it what applying the settings derives: theme colours,
// offered languages, and the stored translations, which must read back equal.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.hpp"
#include "Talvik/api/ConfigService.hpp"
#include "Talvik/model/settings/ConfigDTO.hpp"
#include "platform/coding/JSONText.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silenceOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using platform::coding::CodingError;
  talvik::ConfigDTO config;
  try {
    config = platform::coding::decodeJSON<talvik::ConfigDTO>(fuzz::text(data, size));
  } catch (const CodingError&) {
    return 0;
  }
  (void)talvik::ConfigService::theme(config.style);
  (void)talvik::ConfigService::languages(config.settings);
  const auto translations = talvik::ConfigService::localizationFile(config.text);
  std::string saved;
  try {
    saved = platform::coding::encodeJSON(translations);
  } catch (const CodingError&) {
    return 0;
  }
  if (platform::coding::decodeJSON<talvik::LocalizationFile>(saved) != translations) __builtin_trap();
  return 0;
}
