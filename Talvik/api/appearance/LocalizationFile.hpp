/*
 * Defines the translation file's records and their JSON form, a "values" list whose items pair one
 * key with its texts; decoding and encoding mirror each other, so a change to a member name must
 * be made in both.
 */
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Talvik/api/appearance/LocalizationKey.hpp"
#include "platform/coding/Coding.hpp"

namespace talvik {

// One key's texts by language code.
struct LocalizationText {
  LocalizationKey key = LocalizationKey::cancelButton;
  std::map<std::string, std::string> localizations;

  static LocalizationText decode(const platform::coding::Decoder& decoder) {
    // An item looks like {"key": {"cancelButton": {}}, "localizations": {"en": "Cancel"}}: the key
    // is an object, not a string, hence its own decoder.
    return {decodeLocalizationKey(decoder["key"]),
            decoder.required<std::map<std::string, std::string>>("localizations")};
  }
  void encode(platform::coding::Encoder& encoder) const {
    encoder.set("key", encodeLocalizationKey(key)).set("localizations", localizations);
  }
  friend bool operator==(const LocalizationText&, const LocalizationText&) = default;
};

// The content of the translation file.
struct LocalizationFile {
  std::vector<LocalizationText> values;

  static LocalizationFile decode(const platform::coding::Decoder& decoder) {
    return {decoder.required<std::vector<LocalizationText>>("values")};
  }
  void encode(platform::coding::Encoder& encoder) const { encoder.set("values", values); }
  friend bool operator==(const LocalizationFile&, const LocalizationFile&) = default;
};

}  // namespace talvik
