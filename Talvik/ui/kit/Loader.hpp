#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/app/View.hpp"

namespace talvik {

// A blocking overlay with a spinner and an optional text, laid over a view or
// over the key window while a long operation runs. One process-wide loader;
// main thread only.
class Loader {
public:
  static constexpr double fadeDuration = 0.25;

  static Loader& shared();

  // Hides an overlay already shown, then covers the view (the key window
  // when none is given; nothing without one).
  void show(const std::shared_ptr<ui::View>& view = nullptr, const std::optional<std::string>& message = std::nullopt);
  // Fades the overlay out and removes it; nothing when none is shown.
  void hide();

  const std::shared_ptr<ui::View>& overlayView() const { return overlayView_; }

private:
  Loader() = default;
  std::shared_ptr<ui::View> overlayView_;
};

}  // namespace talvik
