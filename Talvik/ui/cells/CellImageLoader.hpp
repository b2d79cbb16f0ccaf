#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Talvik/core/Promise.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/controls/ImageView.hpp"

namespace talvik {

// Loads the pictures of a reusable cell. Every configuration starts a new
// turn; an answer that arrives after the cell moved on to another row (even
// one showing the same address) is dropped. Pictures are set through the GIF
// library's still-image path, so a GIF the view played before stops.
class CellImageLoader {
public:
  // The first loader installs the SVG renderer for image fetches.
  CellImageLoader();
  // Drops every answer still on its way.
  void cancel() { ++*turn_; }
  // Fetches the picture at the address; a failure prints
  // "Failed to load image at " with the address and empties the view.
  void load(const platform::URL& url, const std::shared_ptr<ui::ImageView>& into);
  // Shows the picture the bytes hold; bytes that are no picture, or a failed
  // fetch, leave the view empty.
  void load(const Promise<std::vector<std::uint8_t>>& bytes, const std::shared_ptr<ui::ImageView>& into);

  // Sets a still picture (or none) on the view, ending any GIF it plays.
  static void showStill(ui::ImageView& view, std::shared_ptr<ui::Image> image);

private:
  // Runs `show` on the main thread when the view still exists and the turn is current.
  std::function<void(std::shared_ptr<ui::Image>)> deliverer(const std::shared_ptr<ui::ImageView>& into);

  std::shared_ptr<std::atomic<std::uint64_t>> turn_ = std::make_shared<std::atomic<std::uint64_t>>(0);
};

}  // namespace talvik
