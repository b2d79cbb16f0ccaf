#pragma once

#include "Talvik/model/CoderDeclarations.hpp"
#include "Talvik/model/settings/PerLanguageText.hpp"

#include <optional>

namespace talvik {

// The maintenance notice of the remote settings; present even when every field is absent.
struct MaintenanceAlert {
  std::optional<bool> alertEnabled;
  std::optional<PerLanguageText> linkText;
  std::optional<PerLanguageText> linkLocation;
  std::optional<PerLanguageText> textContent;

  static MaintenanceAlert decode(const platform::coding::Decoder& decoder);
  void encode(platform::coding::Encoder& encoder) const;
  friend bool operator==(const MaintenanceAlert&, const MaintenanceAlert&) = default;
};

}  // namespace talvik
