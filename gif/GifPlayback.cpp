/*
 * Finds or creates the playback kept on an image view; attached state of another type counts as
 * none and gets replaced.
 */
#include "gif/GifPlayback.hpp"

namespace gif {

std::shared_ptr<GifPlayback> gifPlaybackOf(const ui::ImageView& view) {
  return std::dynamic_pointer_cast<GifPlayback>(view.gifPlayback());
}

std::shared_ptr<GifPlayback> attachedGifPlayback(ui::ImageView& view) {
  auto playback = gifPlaybackOf(view);
  if (!playback) {
    playback = std::make_shared<GifPlayback>();
    view.setGifPlayback(playback);
  }
  return playback;
}

}  // namespace gif
