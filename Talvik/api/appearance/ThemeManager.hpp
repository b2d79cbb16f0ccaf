#pragma once

#include <memory>
#include <mutex>

#include "Talvik/api/appearance/CustomTheme.hpp"
#include "Talvik/api/appearance/Theme.hpp"

namespace talvik {

// The process-wide source of the current theme: the host's theme when one is
// set, else the theme built from the remote settings, else the built-in one,
// chosen whole. Views read it when they build or configure themselves;
// nothing announces a change. Safe to use from any thread: the settings
// service replaces its theme from a background queue while views read.
class ThemeManager {
public:
  // The manager of the run (see platform::RunState).
  static std::shared_ptr<ThemeManager> shared();

  std::shared_ptr<const Theme> currentTheme() const;
  // Lasts until the next recomputation.
  void setCurrentTheme(std::shared_ptr<const Theme> theme);

  // The host's theme; it cannot be cleared again.
  void setUserTheme(std::shared_ptr<const Theme> theme);
  // Stores a copy: later changes to the caller's value do not show.
  void setUserTheme(const CustomTheme& theme) { setUserTheme(std::make_shared<const CustomTheme>(theme)); }
  // The theme built from the remote settings.
  void setApiTheme(std::shared_ptr<const Theme> theme);

  std::shared_ptr<const Theme> userDefinedTheme() const;
  std::shared_ptr<const Theme> apiTheme() const;

  void updateCurrentTheme();

private:
  mutable std::mutex mutex_;
  std::shared_ptr<const Theme> currentTheme_;
  std::shared_ptr<const Theme> userDefinedTheme_;
  std::shared_ptr<const Theme> apiTheme_;

  void updateCurrentThemeLocked();
};

}  // namespace talvik
