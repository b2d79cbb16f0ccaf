/*
 * Holds the welcome page settings as optional values that can be both decoded and encoded, unlike
 * types that travel one way only.
 */
#pragma once

#include "Talvik/model/CoderDeclarations.hpp"
#include "Talvik/model/settings/PerLanguageText.hpp"

#include <optional>
#include <string>

namespace talvik {

// The welcome page of the remote settings.
struct WelcomePageDTO {
  // Has three states: absent, false and true. Testing the optional itself only tells whether a
  // value is present.
  std::optional<bool> welcomePageEnabled;
  std::optional<std::string> backgroundImage;
  std::optional<std::string> logo;
  std::optional<PerLanguageText> heading;
  std::optional<PerLanguageText> subheading;
  std::optional<PerLanguageText> buttonText;

  static WelcomePageDTO decode(const platform::coding::Decoder& decoder);
  void encode(platform::coding::Encoder& encoder) const;
  friend bool operator==(const WelcomePageDTO&, const WelcomePageDTO&) = default;
};

}  // namespace talvik
