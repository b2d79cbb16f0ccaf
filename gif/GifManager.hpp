#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/CostBoundedCache.hpp"
#include "platform/ui/app/DisplayLink.hpp"
#include "platform/ui/controls/ImageView.hpp"

namespace gif {

// Drives every registered image view with one display link: at each screen
// refresh a view shows the frame prepared at the tick before, then prepares
// the next. Keeps the memory estimate of the GIFs it plays, which decides
// whether views may cache decoded frames, and the bytes of GIFs loaded by URL.
// Main thread only; make managers with make().
class GifManager : public std::enable_shared_from_this<GifManager> {
public:
  using Bytes = std::vector<std::uint8_t>;
  using RemoteCache = platform::CostBoundedCache<Bytes>;
  // What the bytes of GIFs loaded by URL may hold together; a GIF larger
  // than this alone is downloaded again when asked for again.
  static constexpr std::size_t remoteCacheCapacity = 32 * 1024 * 1024;
  // What the bytes kept under a URL cost in the cache: they, the URL held
  // twice (by the entry and the lookup) and the entry's own memory.
  static std::size_t remoteCostOf(const std::string& url, const Bytes& bytes);

  explicit GifManager(std::int64_t memoryLimit);
  virtual ~GifManager();
  GifManager(const GifManager&) = delete;
  GifManager& operator=(const GifManager&) = delete;
  static std::shared_ptr<GifManager> make(std::int64_t memoryLimit);

  // The shared manager, made on first use with a limit of 50 (about 50 MB of decoded frames).
  static std::shared_ptr<GifManager> defaultManager();
  static void setDefaultManager(std::shared_ptr<GifManager> manager);

  // The running tick source, present only while views are driven.
  const std::shared_ptr<ui::DisplayLink>& timer() const { return timer_; }
  // The driven views, in registration order.
  const std::vector<std::shared_ptr<ui::ImageView>>& displayViews() const { return displayViews_; }
  // Sum of the registered GIFs' estimates, in units of 1,000,000 bytes.
  std::int64_t totalGifSize() const { return totalGifSize_; }
  std::int64_t memoryLimit() const { return memoryLimit_; }
  void setMemoryLimit(std::int64_t limit) { memoryLimit_ = limit; }
  // Whether views may keep decoded frames.
  bool haveCache() const { return haveCache_; }
  virtual void setHaveCache(bool haveCache) { haveCache_ = haveCache; }
  // Bytes of GIFs loaded by URL, by the URL's absolute string, the least
  // recently used going first beyond the capacity.
  RemoteCache& remoteCache() { return remoteCache_; }
  const RemoteCache& remoteCache() const { return remoteCache_; }

  virtual void startTimerIfNeeded();
  virtual void stopTimer();
  // False when the view was registered already (the display link is started either way).
  virtual bool addImageView(const std::shared_ptr<ui::ImageView>& view);
  virtual void deleteImageView(const ui::ImageView& view);
  // Adds or removes the view's GIF estimate and lets every view keep or drop its cache.
  virtual void updateCacheSize(const ui::ImageView& view, bool add);
  // Clears every view's GIF and forgets them all; the memory total stays as it is.
  virtual void clear();
  virtual bool containsImageView(const ui::ImageView& view) const;
  // Caching is for views on screen that play forever or at least 5 loops, within the limit.
  virtual bool hasCache(const ui::ImageView& view) const;
  // The tick.
  virtual void updateImageView();

private:
  std::shared_ptr<ui::DisplayLink> timer_;
  std::vector<std::shared_ptr<ui::ImageView>> displayViews_;
  std::int64_t totalGifSize_ = 0;
  std::int64_t memoryLimit_;
  bool haveCache_ = true;
  RemoteCache remoteCache_{remoteCacheCapacity};
};

}  // namespace gif
