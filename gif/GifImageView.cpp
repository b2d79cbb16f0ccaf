/*
 * Plays GIFs in image views: it sets them from an image or a URL, steps through their display
 * slots and paints nothing itself but keeps the frame to show in `currentImage`. The state lives
 * in a `GifPlayback` attached to each view, and a `GifManager` holds the views it drives and
 * decides which may cache frames. Each `updateCurrentImage` call prepares the current slot, then
 * advances it, and turns display and cache off once the view should no longer play. URL loads
 * carry a number, so that a late answer cannot replace newer content; the delegate hears of
 * starts, loops, stops and load results.
 */
#include "gif/GifImageView.hpp"

#include <atomic>
#include <map>

#include "platform/dispatch/Queue.hpp"
#include "platform/net/session/URLSession.hpp"
#include "platform/ui/controls/ActivityIndicatorView.hpp"
#include "platform/graphics/Screen.hpp"

namespace gif {

namespace {

// Numbers are handed out by pre-increment and so begin at 1, which leaves 0 free to mean that no
// load is awaited.
std::atomic<std::uint64_t> lastLoad{0};

std::shared_ptr<const GifImageInfo> infoOf(const std::shared_ptr<ui::Image>& image) {
  return image ? gifImageInfo(*image) : nullptr;
}

template <class Call>
void tellDelegate(const GifPlayback& playback, Call call) {
  // The locked pointer keeps the delegate alive for the length of the call; a delegate that is
  // gone is skipped.
  if (auto delegate = playback.delegate.lock()) call(*delegate);
}

// Leaves whatever manager drives the view and forgets the GIF, so no later
// tick paints an old frame over what the view shows next. A pending URL load
// is not affected.
void endGifPlayback(ui::ImageView& view, const std::shared_ptr<GifManager>& manager) {
  auto playback = attachedGifPlayback(view);
  // The manager driving the view may differ from the one passed in, so the view leaves both. This
  // comes before `gifImage` is dropped, while the GIF is still known to the playback.
  if (auto driving = playback->animationManager) driving->deleteImageView(view);
  if (manager) manager->deleteImageView(view);
  playback->gifImage = nullptr;
  playback->currentImage = nullptr;
  if (playback->frameCache) playback->frameCache->removeAllObjects();
  playback->cacheFilled = false;
  playback->animationManager = nullptr;
  playback->displaying = false;
  playback->slotIndex = 0;
  playback->refreshCount = 0;
}

// The loader while it is still up, else null.
std::shared_ptr<ui::View> loaderUp(const std::weak_ptr<ui::View>& loader) {
  auto shown = loader.lock();
  return shown && shown->superview() ? shown : nullptr;
}

// Whatever is set on the view now wins over a URL answer still on its way,
// and the loaders of every load still running come down with it.
void endWait(GifPlayback& playback) {
  // No load has the number 0, so from here on `isAwaited` turns down every answer under way.
  playback.awaitedLoad = 0;
  for (const auto& loader : playback.loadersUp)
    if (auto shown = loaderUp(loader)) shown->removeFromSuperview();
  playback.loadersUp.clear();
}

// The load is the view's latest, and no image was set on the view since it began.
bool isAwaited(const ui::ImageView& view, const GifPlayback& playback, std::uint64_t load) {
  // The number catches a newer load: once load 8 has begun, the answer to load 7 no longer
  // matches. The set count catches an image put straight on the view, which does not pass through
  // `endWait`.
  return playback.awaitedLoad == load && view.imageSetCount() == playback.imageSetsBeforeLoad;
}

// Stores one entry per slot, keyed by slot index. With the order 0, 0, 1, frames 0 and 1 are
// decoded once each and slots 0 and 1 share an image. A frame that fails to decode is remembered
// as null and not tried again in this pass; its slots get no entry, and `prepareFrame` decodes
// them on demand.
void fillFrameCache(GifPlayback& playback) {
  auto cache = playback.frameCache;
  if (!cache) return;
  cache->removeAllObjects();
  auto info = infoOf(playback.gifImage);
  if (!info || !info->displayOrder || !info->imageSource) return;
  // A frame spans many slots: each is decoded once, and its slots share the image.
  std::map<std::int64_t, std::shared_ptr<ui::Image>> decoded;
  const auto& order = *info->displayOrder;
  for (std::size_t slot = 0; slot < order.size(); ++slot) {
    auto [found, isNew] = decoded.try_emplace(order[slot]);
    if (isNew) found->second = info->imageSource->image(static_cast<std::size_t>(order[slot]));
    if (found->second) cache->setObject(found->second, static_cast<std::int64_t>(slot));
  }
}

// Falls back to decoding when the cache is not filled or has no object for the slot, so a missing
// entry costs time but not the frame.
void prepareFrame(ui::ImageView& view, GifPlayback& playback) {
  if (playback.cacheFilled && playback.frameCache) {
    if (auto cached = playback.frameCache->object(playback.slotIndex)) {
      playback.currentImage = *cached;
      return;
    }
  }
  playback.currentImage = frameAtIndex(view, playback.slotIndex);
}

// A count of -1 loops forever. Otherwise the count includes the loop just ended: from 3, the first
// end reports a loop and leaves 2, the second reports a loop and leaves 1, the third reports the
// stop and leaves 0, which makes `wantsDisplay` false.
void endLoop(ui::ImageView& view, GifPlayback& playback) {
  if (playback.loopCount == -1) {
    tellDelegate(playback, [&](GifDelegate& delegate) { delegate.gifDidLoop(view); });
  } else if (playback.loopCount >= 2) {
    tellDelegate(playback, [&](GifDelegate& delegate) { delegate.gifDidLoop(view); });
    playback.loopCount -= 1;
  } else {
    tellDelegate(playback, [&](GifDelegate& delegate) { delegate.gifDidStop(view); });
    // A count already spent stays spent: a view that was to play no loop must not wrap to playing forever.
    if (playback.loopCount > 0) playback.loopCount -= 1;
  }
}

// Counts one display refresh and moves to the next slot when the refresh factor is reached. With a
// factor of 3 and 4 slots, every third call moves the slot, and the twelfth wraps it to 0 and ends
// the loop. The checks for values below 1 also keep zero out of both modulo operations.
void advanceSlot(ui::ImageView& view, GifPlayback& playback) {
  auto info = infoOf(playback.gifImage);
  if (!info || !info->displayRefreshFactor || *info->displayRefreshFactor < 1) return;
  playback.refreshCount = (playback.refreshCount + 1) % *info->displayRefreshFactor;
  if (playback.refreshCount != 0) return;
  if (!info->imageCount || *info->imageCount < 1) return;
  playback.slotIndex = (playback.slotIndex + 1) % *info->imageCount;
  if (playback.slotIndex != 0) return;
  endLoop(view, playback);
}

bool wantsDisplay(const ui::ImageView& view, const GifPlayback& playback) {
  return playback.loopCount != 0 && isDisplayedInScreen(view, &view) && playback.gifAnimating;
}

// The loader is added first because constraints between two views need them in one hierarchy.
// Translating the autoresizing mask is turned off so that its implied constraints do not compete
// with the centering ones.
void putUpLoader(ui::ImageView& view, const std::shared_ptr<ui::View>& loader) {
  view.addSubview(loader);
  loader->setTranslatesAutoresizingMaskIntoConstraints(false);
  view.addConstraint(loader->centerXAnchor().equalTo(view.centerXAnchor()));
  view.addConstraint(loader->centerYAnchor().equalTo(view.centerYAnchor()));
  if (auto indicator = std::dynamic_pointer_cast<ui::ActivityIndicatorView>(loader)) indicator->startAnimating();
}

// Reports a failed load of the view's current request; the view stays as it was.
void failLoad(ui::ImageView& view, GifPlayback& playback, const platform::URL& url, std::optional<GifLoadError> error) {
  // Cleared before the delegate is told, so a new load started from that callback keeps its own
  // number.
  playback.awaitedLoad = 0;
  tellDelegate(playback, [&](GifDelegate& delegate) { delegate.gifURLDidFail(view, url, error); });
}

// Everything an answer needs, copied into the completion closure. The shared pointer keeps the
// manager alive until then.
struct LoadRequest {
  std::uint64_t load = 0;
  platform::URL url;
  std::shared_ptr<GifManager> manager;
  std::int64_t loopCount = 0;
  float levelOfIntegrity = 0;
};

// `fromCache`: the bytes came from the manager's cache, so they are not stored again.
void finishLoad(ui::ImageView& view, const LoadRequest& request, const std::optional<GifManager::Bytes>& data,
                const std::optional<platform::net::NetworkError>& transferError, bool fromCache = false) {
  // Common end of a network answer and a cache hit. Only the awaited load may change the view or
  // reach the delegate; a superseded one can still add its bytes to the cache.
  auto playback = attachedGifPlayback(view);
  const bool current = isAwaited(view, *playback, request.load);
  if (!data) {
    if (current)
      failLoad(view, *playback, request.url,
               transferError ? std::optional<GifLoadError>(*transferError) : std::nullopt);
    return;
  }
  auto decoded = imageWithGifData(*data, request.levelOfIntegrity);
  if (decoded.error) {
    if (current) failLoad(view, *playback, request.url, *decoded.error);
    return;
  }
  auto info = infoOf(decoded.image);
  // Bytes that make no image source come back from decoding without an error and without GIF info,
  // so that case is caught here.
  if (!info || !info->imageSource) {
    if (current) failLoad(view, *playback, request.url, GifDataError::invalidData);
    return;
  }
  // Storing comes after the decoding checks, so bytes that failed them are not kept, and before
  // the `current` check, so a superseded download still serves later requests.
  if (!fromCache) {
    const auto key = request.url.absoluteString();
    request.manager->remoteCache().store(key, *data, GifManager::remoteCostOf(key, *data));
  }
  if (!current) return;
  setGifImage(view, decoded.image, request.manager, request.loopCount);
  startAnimatingGif(view);
  tellDelegate(*playback, [&](GifDelegate& delegate) { delegate.gifURLDidFinish(view); });
}

}  // namespace

std::shared_ptr<ui::ImageView> imageViewWithGifImage(std::shared_ptr<ui::Image> gifImage,
                                                     std::shared_ptr<GifManager> manager, std::int64_t loopCount) {
  auto view = ui::ImageView::make();
  setGifImage(*view, std::move(gifImage), std::move(manager), loopCount);
  return view;
}

// Returns the view at once, with the loader up unless the cache already held the bytes. The task
// is not handed back.
std::shared_ptr<ui::ImageView> imageViewWithGifURL(const platform::URL& gifURL, std::shared_ptr<GifManager> manager,
                                                   std::int64_t loopCount) {
  auto view = ui::ImageView::make();
  setGifFromURL(*view, gifURL, std::move(manager), loopCount, LevelOfIntegrity::defaultLevel,
                platform::net::URLSession::shared(), true, nullptr);
  return view;
}

void setImage(ui::ImageView& view, std::shared_ptr<ui::Image> image, std::shared_ptr<GifManager> manager,
              std::int64_t loopCount) {
  auto info = infoOf(image);
  // Only an image that still holds its GIF bytes takes the GIF path; any other ends the wait and
  // the old playback before it is shown.
  if (info && info->imageData) {
    setGifImage(view, std::move(image), std::move(manager), loopCount);
    return;
  }
  endWait(*attachedGifPlayback(view));
  endGifPlayback(view, manager);
  view.setImage(std::move(image));
}

void setGifImage(ui::ImageView& view, std::shared_ptr<ui::Image> image, std::shared_ptr<GifManager> manager,
                 std::int64_t loopCount) {
  auto playback = attachedGifPlayback(view);
  endWait(*playback);
  auto info = infoOf(image);
  // GIF bytes without a single display slot cannot be played, so they are shown as a still
  // picture.
  if (info && info->imageData && (!info->imageCount || *info->imageCount < 1)) {
    endGifPlayback(view, manager);
    view.setImage(ui::Image::fromData(*info->imageData));
    return;
  }
  auto shared = view.sharedAs<ui::ImageView>();  // a manager may hold the only other handle
  // The old GIF's estimate leaves the totals it is counted in before the new one is set.
  const bool registered = manager && manager->containsImageView(view);
  if (auto driving = playback->animationManager; driving && driving != manager) driving->deleteImageView(view);
  if (registered) manager->deleteImageView(view);
  playback->loopCount = loopCount;
  playback->gifImage = image;
  playback->animationManager = manager;
  playback->refreshCount = 0;
  playback->slotIndex = 0;
  playback->frameCache = std::make_shared<FrameCache>();
  playback->cacheFilled = false;
  if (!info || !info->imageSource) return;
  auto firstFrame = info->imageSource->image(0);
  if (!firstFrame) return;
  playback->currentImage = firstFrame;
  // Without a manager the GIF and its first frame are set, but the view is registered nowhere and
  // playback is not started.
  if (!manager || !shared) return;
  manager->addImageView(shared);
  // The new cache is still empty at this point, so frames are decoded on demand until a later
  // `updateCache` fills it.
  if (registered) return;  // keeps its display and animation flags
  playback->displaying = true;
  // Asks the manager about this view, so it has to follow `addImageView`.
  updateCache(view);
  startAnimatingGif(view);
}

std::shared_ptr<platform::net::URLSessionTask> setGifFromURL(ui::ImageView& view, const platform::URL& url,
                                                             std::shared_ptr<GifManager> manager,
                                                             std::int64_t loopCount, float levelOfIntegrity,
                                                             std::shared_ptr<platform::net::DataTaskSession> session,
                                                             bool showLoader, std::shared_ptr<ui::View> customLoader) {
  if (!manager) manager = GifManager::defaultManager();
  auto playback = attachedGifPlayback(view);
  LoadRequest request{++lastLoad, url, manager, loopCount, levelOfIntegrity};
  endGifPlayback(view, manager);
  // Set before the cache lookup because `finishLoad` checks both values even for a cache hit.
  // Loaders of earlier loads are left up until their own answers arrive or `endWait` runs.
  playback->awaitedLoad = request.load;
  playback->imageSetsBeforeLoad = view.imageSetCount();

  if (const auto* cached = manager->remoteCache().find(url.absoluteString())) {
    // Copied so that the bytes do not depend on the cache entry while `finishLoad` calls out to
    // the delegate.
    const GifManager::Bytes bytes = *cached;
    finishLoad(view, request, bytes, std::nullopt, true);
    // A cache hit is finished before this function returns, delegate calls included, and there is
    // no task to hand back.
    return nullptr;
  }
  stopAnimatingGif(view);

  std::shared_ptr<ui::View> loader;
  if (showLoader) {
    loader = customLoader ? std::move(customLoader) : ui::ActivityIndicatorView::make();
    putUpLoader(view, loader);
    // Those whose answers came are down already.
    std::erase_if(playback->loadersUp, [](const auto& shown) { return !loaderUp(shown); });
    playback->loadersUp.push_back(loader);
  }
  // The download does not keep the view alive; if the view is gone when the answer comes, the
  // answer is dropped and not cached.
  std::weak_ptr<ui::ImageView> weakView = view.sharedAs<ui::ImageView>();
  auto task = session->dataTask(
      platform::net::URLRequest(url),
      [weakView, loader, request](platform::net::DataTaskResult result) {
        // The closure owns its own loader, so the loader comes down even when a newer load has
        // replaced this one.
        if (loader && loader->superview()) loader->removeFromSuperview();
        if (auto owner = weakView.lock()) finishLoad(*owner, request, result.data, result.error);
      },
      platform::dispatch::Queue::main());
  task->resume();
  return task;
}

// Does not renew a spent loop count: at 0 the flag is set and the delegate told, yet
// `wantsDisplay` stays false.
void startAnimatingGif(ui::ImageView& view) {
  auto playback = attachedGifPlayback(view);
  playback->gifAnimating = true;
  tellDelegate(*playback, [&](GifDelegate& delegate) { delegate.gifDidStart(view); });
}

// Only lowers the flag. The next `updateCurrentImage` still prepares and advances one slot before
// it turns the display off.
void stopAnimatingGif(ui::ImageView& view) { attachedGifPlayback(view)->gifAnimating = false; }

bool isAnimatingGif(const ui::ImageView& view) {
  auto playback = gifPlaybackOf(view);
  return playback && playback->gifAnimating;
}

// The frame is prepared before the slot advances, so slot 0 is shown first. A view that becomes
// eligible again is only marked here and gets its frame on the next call. A view taken out of its
// superview first loses the display flag and is removed from its manager by a later call.
void updateCurrentImage(ui::ImageView& view) {
  auto playback = attachedGifPlayback(view);
  if (playback->displaying) {
    prepareFrame(view, *playback);
    advanceSlot(view, *playback);
    if (wantsDisplay(view, *playback)) return;
    playback->displaying = false;
    updateCache(view);
    return;
  }
  if (wantsDisplay(view, *playback)) {
    playback->displaying = true;
    updateCache(view);
  }
  if (!view.superview())
    if (auto manager = playback->animationManager) manager->deleteImageView(view);
}

// Acts only when the manager's answer and `cacheFilled` disagree, so repeated calls do not decode
// again. The flag is set even if filling stored nothing.
void updateCache(ui::ImageView& view) {
  auto playback = attachedGifPlayback(view);
  auto manager = playback->animationManager;
  if (!manager) return;
  const bool allowed = manager->hasCache(view);
  if (allowed && !playback->cacheFilled) {
    fillFrameCache(*playback);
    playback->cacheFilled = true;
  } else if (!allowed && playback->cacheFilled) {
    if (playback->frameCache) playback->frameCache->removeAllObjects();
    playback->cacheFilled = false;
  }
}

void clear(ui::ImageView& view) {
  auto playback = attachedGifPlayback(view);
  endWait(*playback);
  // The GIF info belongs to the image, so other views showing the same image lose it as well.
  if (playback->gifImage) clear(*playback->gifImage);
  playback->gifImage = nullptr;
  playback->currentImage = nullptr;
  if (playback->frameCache) playback->frameCache->removeAllObjects();
  playback->animationManager = nullptr;
  view.setImage(nullptr);
}

bool isDiscarded(const ui::View* view) { return !view || !view->superview(); }

// The image view's bounds are read in the coordinates of `view`, so pass the image view itself to
// test where it stands. A converted rectangle starting at y 900 on a screen 844 high leaves an
// empty intersection and counts as not displayed.
bool isDisplayedInScreen(const ui::ImageView& imageView, const ui::View* view) {
  if (imageView.isHidden() || !view) return false;
  const ui::Rect shown = view->convertRectTo(imageView.bounds(), nullptr).intersection(ui::Screen::main().bounds());
  return imageView.windowPointer() != nullptr && !shown.isEmpty() && !shown.isNull();
}

// Decodes on each call, bypassing the frame cache. With the order 0, 0, 1, index 2 gives frame 1;
// index 3, a negative index or a failed decode gives an empty image.
std::shared_ptr<ui::Image> frameAtIndex(const ui::ImageView& view, std::int64_t index) {
  auto playback = gifPlaybackOf(view);
  auto info = playback ? infoOf(playback->gifImage) : nullptr;
  if (!info || !info->imageSource || !info->displayOrder) return ui::Image::make();
  const auto& order = *info->displayOrder;
  if (index < 0 || index >= static_cast<std::int64_t>(order.size())) return ui::Image::make();
  auto frame = info->imageSource->image(static_cast<std::size_t>(order[static_cast<std::size_t>(index)]));
  return frame ? frame : ui::Image::make();
}

// This is the display slot, not the GIF frame: with the order 0, 0, 1, slot 1 still shows frame 0.
std::int64_t currentFrameIndex(const ui::ImageView& view) {
  auto playback = gifPlaybackOf(view);
  return playback ? playback->slotIndex : 0;
}

// The index is stored unchecked; outside the display order, `prepareFrame` ends up with an empty
// image.
void showFrameAtIndex(ui::ImageView& view, std::int64_t index) {
  auto playback = attachedGifPlayback(view);
  playback->slotIndex = index;
  prepareFrame(view, *playback);
}

// Moves by slots and wraps at both ends. With 5 slots, slot 1 and delta -3, the remainder is -2,
// and adding 5 gives slot 3. An empty order returns early, which also avoids a modulo by zero.
void showFrameForIndexDelta(ui::ImageView& view, std::int64_t delta) {
  auto playback = attachedGifPlayback(view);
  auto info = infoOf(playback->gifImage);
  if (!info || !info->displayOrder || info->displayOrder->empty()) return;
  const auto count = static_cast<std::int64_t>(info->displayOrder->size());
  // Each part reduced first, so the sum cannot overflow.
  std::int64_t slot = (playback->slotIndex % count + delta % count) % count;
  if (slot < 0) slot += count;
  playback->slotIndex = slot;
  prepareFrame(view, *playback);
}

}  // namespace gif
