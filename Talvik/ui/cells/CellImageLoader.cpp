/*
 * Carries pictures from asynchronous fetches to an image view and drops answers that come too
 * late. Both load overloads first take a deliverer, which starts a new turn and remembers its
 * number, and then hand it their result, with null standing for a failed fetch. The callbacks
 * share ownership of the turn counter, so they can still read it after the loader is gone.
 */
#include "Talvik/ui/cells/CellImageLoader.hpp"

#include <mutex>

#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/core/QueueExecutor.hpp"
#include "Talvik/ui/cells/SVGWebViewDelegate.hpp"
#include "gif/GifImageView.hpp"
#include "gif/GifManager.hpp"
#include "platform/foundation/Console.hpp"

namespace talvik {

void CellImageLoader::showStill(ui::ImageView& view, std::shared_ptr<ui::Image> image) {
  gif::setImage(view, std::move(image), gif::GifManager::defaultManager(), -1);
}

std::function<void(std::shared_ptr<ui::Image>)> CellImageLoader::deliverer(const std::shared_ptr<ui::ImageView>& into) {
  // Makes earlier deliverers stale: a counter at 4 becomes 5, the new deliverer expects 5, and one
  // still expecting 4 no longer matches.
  cancel();
  return [turn = turn_, expected = turn_->load(),
          weakView = ui::Weak<ui::ImageView>(into)](std::shared_ptr<ui::Image> image) {
    runOnMain([turn, expected, weakView, image] {
      auto view = weakView.lock();
      // Compared on the main thread just before the picture is set, so a load started while this
      // answer waited in the queue still wins.
      if (view && turn->load() == expected) showStill(*view, image);
    });
  };
}

CellImageLoader::CellImageLoader() {
  // Image answers that are SVG documents are drawn, not left as failures.
  static std::once_flag installed;
  std::call_once(installed, [] { SVGWebViewDelegate::install(); });
}

void CellImageLoader::load(const platform::URL& url, const std::shared_ptr<ui::ImageView>& into) {
  auto deliver = deliverer(into);
  ChatAPI::fetchImage(url)
      .whenFulfilled([deliver](const std::shared_ptr<ui::Image>& image) { deliver(image); })
      .whenRejected([deliver, url](const Error& error) {
        platform::Console::print("Failed to load image at " + url.absoluteString() + ": " + error.description());
        deliver(nullptr);
      });
}

void CellImageLoader::load(const Promise<std::vector<std::uint8_t>>& bytes,
                           const std::shared_ptr<ui::ImageView>& into) {
  auto deliver = deliverer(into);
  bytes.whenFulfilled([deliver](const std::vector<std::uint8_t>& data) { deliver(ui::Image::fromData(data)); })
      .whenRejected([deliver](const Error&) { deliver(nullptr); });
}

}  // namespace talvik
