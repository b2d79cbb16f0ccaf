#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gif/GifDelegate.hpp"
#include "platform/ui/app/Cache.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/controls/ImageView.hpp"

namespace gif {

class GifManager;

// Decoded images of a GIF's display slots, by slot index.
using FrameCache = ui::Cache<std::int64_t, std::shared_ptr<ui::Image>>;

// The GIF playback of one image view, kept on the view. A view never set up
// reads as all zero, false and absent.
struct GifPlayback : ui::AttachedState {
  std::shared_ptr<ui::Image> gifImage;      // the GIF being played
  std::shared_ptr<FrameCache> frameCache;   // filled only while caching is allowed
  std::shared_ptr<ui::Image> currentImage;  // prepared for the next tick, which shows it
  std::int64_t slotIndex = 0;               // into the GIF's display order
  std::int64_t refreshCount = 0;            // display refreshes within the current slot
  bool cacheFilled = false;
  std::int64_t loopCount = 0;  // loops still to play; -1 plays forever
  bool displaying = false;     // advanced on screen
  bool gifAnimating = false;   // playback wanted
  std::shared_ptr<GifManager> animationManager;
  std::weak_ptr<GifDelegate> delegate;
  std::uint64_t awaitedLoad = 0;  // the URL load whose answer may still set the view, 0 for none
  std::uint64_t imageSetsBeforeLoad = 0;  // the view's imageSetCount() when that load began
  std::vector<std::weak_ptr<ui::View>> loadersUp;  // shown for loads still on their way
};

// The playback of `view`, or null when it has none.
std::shared_ptr<GifPlayback> gifPlaybackOf(const ui::ImageView& view);
// The playback of `view`, attached on first use.
std::shared_ptr<GifPlayback> attachedGifPlayback(ui::ImageView& view);

}  // namespace gif
