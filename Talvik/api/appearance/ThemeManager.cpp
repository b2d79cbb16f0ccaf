/*
 * Stores the candidate themes and the one in force, and recomputes the choice whenever a candidate
 * is replaced. One mutex guards the three pointers. Readers receive a shared pointer, so a theme
 * they hold stays alive after it has been replaced here.
 */
#include "Talvik/api/appearance/ThemeManager.hpp"

#include "Talvik/api/appearance/TalvikTheme.hpp"
#include "platform/foundation/RunState.hpp"

namespace talvik {

namespace {

struct SharedManager {
  // The member is created before this body runs, so the first caller already finds a computed
  // theme.
  SharedManager() { manager->updateCurrentTheme(); }
  const std::shared_ptr<ThemeManager> manager = std::make_shared<ThemeManager>();
};

}  // namespace

std::shared_ptr<ThemeManager> ThemeManager::shared() {
  return platform::RunState::current()->get<SharedManager>().manager;
}

std::shared_ptr<const Theme> ThemeManager::currentTheme() const {
  std::lock_guard lock(mutex_);
  // Covers a null current theme, as in a manager that has not been recomputed yet.
  return currentTheme_ ? currentTheme_ : std::make_shared<const TalvikTheme>();
}

void ThemeManager::setCurrentTheme(std::shared_ptr<const Theme> theme) {
  std::lock_guard lock(mutex_);
  currentTheme_ = std::move(theme);
}

void ThemeManager::setUserTheme(std::shared_ptr<const Theme> theme) {
  std::lock_guard lock(mutex_);
  userDefinedTheme_ = std::move(theme);
  updateCurrentThemeLocked();
}

void ThemeManager::setApiTheme(std::shared_ptr<const Theme> theme) {
  std::lock_guard lock(mutex_);
  apiTheme_ = std::move(theme);
  // While a host theme is set, this stores the new theme but the choice stays the same.
  updateCurrentThemeLocked();
}

std::shared_ptr<const Theme> ThemeManager::userDefinedTheme() const {
  std::lock_guard lock(mutex_);
  return userDefinedTheme_;
}

std::shared_ptr<const Theme> ThemeManager::apiTheme() const {
  std::lock_guard lock(mutex_);
  return apiTheme_;
}

void ThemeManager::updateCurrentTheme() {
  std::lock_guard lock(mutex_);
  updateCurrentThemeLocked();
}

// The caller must hold mutex_. The setters call this rather than updateCurrentTheme(), which would
// lock the non-recursive mutex a second time.
void ThemeManager::updateCurrentThemeLocked() {
  if (userDefinedTheme_) {
    currentTheme_ = userDefinedTheme_;
  } else if (apiTheme_) {
    currentTheme_ = apiTheme_;
  } else {
    currentTheme_ = std::make_shared<const TalvikTheme>();
  }
}

}  // namespace talvik
