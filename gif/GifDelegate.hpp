#pragma once

#include <optional>

#include "gif/GifLoadError.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/ui/controls/ImageView.hpp"

namespace gif {

// Hears how an image view's GIF plays and how its URL loads end. Every
// operation is optional: the defaults do nothing.
class GifDelegate {
public:
  virtual ~GifDelegate() = default;

  // Playback was asked to start.
  virtual void gifDidStart(ui::ImageView& /*sender*/) {}
  // A loop ended and more follow.
  virtual void gifDidLoop(ui::ImageView& /*sender*/) {}
  // A loop ended and it was the last.
  virtual void gifDidStop(ui::ImageView& /*sender*/) {}
  // A URL load was decoded and its playback set up.
  virtual void gifURLDidFinish(ui::ImageView& /*sender*/) {}
  // A URL load brought no bytes, or bytes that make no playable GIF.
  virtual void gifURLDidFail(ui::ImageView& /*sender*/, const platform::URL& /*url*/,
                             const std::optional<GifLoadError>& /*error*/) {}
};

}  // namespace gif
