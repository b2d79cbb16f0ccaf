/*
 * Drives the registered image views from one display link and keeps a running total of their GIF
 * size estimates. Registering a view adds its estimate and starts the link; the total, held
 * against the limit, then decides whether views may cache frames. Each tick shows the frame
 * prepared earlier, prepares the next for animating views and drops idle views that have no
 * superview. The link stops at a tick that finds no views left.
 */
#include "gif/GifManager.hpp"

#include <algorithm>

#include "gif/GifImage.hpp"
#include "gif/GifImageView.hpp"
#include "gif/GifPlayback.hpp"
#include "platform/foundation/Slot.hpp"

namespace gif {

namespace {

platform::Slot<std::shared_ptr<GifManager>> defaultInstance;

std::int64_t estimateOf(const ui::ImageView& view) {
  auto playback = gifPlaybackOf(view);
  if (!playback || !playback->gifImage) return 0;
  auto info = gifImageInfo(*playback->gifImage);
  return info && info->imageSize ? *info->imageSize : 0;
}

}  // namespace

GifManager::GifManager(std::int64_t memoryLimit) : memoryLimit_(memoryLimit) {}

std::size_t GifManager::remoteCostOf(const std::string& url, const Bytes& bytes) {
  constexpr std::size_t entryCost = 256;
  return bytes.size() + 2 * url.size() + entryCost;
}

GifManager::~GifManager() {
  if (timer_) timer_->invalidate();
}

std::shared_ptr<GifManager> GifManager::make(std::int64_t memoryLimit) {
  return std::make_shared<GifManager>(memoryLimit);
}

std::shared_ptr<GifManager> GifManager::defaultManager() {
  return defaultInstance.getOrMake([] { return make(50); });
}

void GifManager::setDefaultManager(std::shared_ptr<GifManager> manager) { defaultInstance.set(std::move(manager)); }

void GifManager::startTimerIfNeeded() {
  if (timer_) return;
  // The callback holds the manager weakly: the manager owns the link, so a strong capture would
  // form a cycle and the destructor would never run.
  timer_ = ui::DisplayLink::make([weak = weak_from_this()](ui::DisplayLink&) {
    if (auto self = weak.lock()) self->updateImageView();
  });
  timer_->add();
}

void GifManager::stopTimer() {
  if (timer_) timer_->invalidate();
  timer_.reset();
}

bool GifManager::addImageView(const std::shared_ptr<ui::ImageView>& view) {
  if (containsImageView(*view)) {
    startTimerIfNeeded();
    return false;
  }
  // Counted before it is registered, so the cache pass inside does not reach the new view.
  updateCacheSize(*view, true);
  displayViews_.push_back(view);
  startTimerIfNeeded();
  return true;
}

void GifManager::deleteImageView(const ui::ImageView& view) {
  auto found = std::find_if(displayViews_.begin(), displayViews_.end(),
                            [&](const auto& registered) { return registered.get() == &view; });
  if (found == displayViews_.end()) return;
  auto keep = *found;  // the view may have no other owner
  displayViews_.erase(found);
  updateCacheSize(view, false);
}

void GifManager::updateCacheSize(const ui::ImageView& view, bool add) {
  // The estimate is read afresh on adding and on removing, so the view must carry the same GIF
  // both times: adding 10 and removing 3 would leave 7 behind.
  const std::int64_t size = estimateOf(view);
  totalGifSize_ += add ? size : -size;
  setHaveCache(totalGifSize_ <= memoryLimit_);
  // Loops over a copy, so a change to the registrations on the way cannot invalidate the
  // iteration.
  for (const auto& registered : std::vector(displayViews_)) updateCache(*registered);
}

void GifManager::clear() {
  for (const auto& view : std::vector(displayViews_)) gif::clear(*view);
  displayViews_.clear();
  stopTimer();
}

bool GifManager::containsImageView(const ui::ImageView& view) const {
  return std::any_of(displayViews_.begin(), displayViews_.end(),
                     [&](const auto& registered) { return registered.get() == &view; });
}

bool GifManager::hasCache(const ui::ImageView& view) const {
  auto playback = gifPlaybackOf(view);
  if (!playback || !playback->displaying) return false;
  // With the limit kept, a loop count of -1 or 5 allows caching and 4 does not. Counts fall as
  // loops are played, so a view can lose its cache midway.
  return (playback->loopCount == -1 || playback->loopCount >= 5) && haveCache_;
}

void GifManager::updateImageView() {
  if (displayViews_.empty()) {
    stopTimer();
    return;
  }
  auto self = weak_from_this().lock();  // a delegate may drop the last other owner
  for (const auto& view : std::vector(displayViews_)) {
    auto playback = gifPlaybackOf(*view);
    view->setImage(playback ? playback->currentImage : nullptr);
    if (isAnimatingGif(*view)) {
      updateCurrentImage(*view);
    } else if (!view->superview()) {
      deleteImageView(*view);
    }
  }
}

}  // namespace gif
