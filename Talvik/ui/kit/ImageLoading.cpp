/*
 * Loads remote images into image views and redraws rotated images upright. loadImage() stores the
 * requested address on the view before it starts the fetch, and both completion handlers check
 * that address through viewWaitingFor(), so the latest request wins. The check and the change to
 * the view run together on the main thread.
 */
#include "Talvik/ui/kit/ImageLoading.hpp"

#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/core/QueueExecutor.hpp"
#include "Talvik/ui/kit/AssociatedObjects.hpp"
#include "platform/dispatch/Queue.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/graphics/ImageContext.hpp"

namespace talvik {

namespace {

const std::string requestedURLKey = "requestedImageURL";

// Main thread: the view still exists and still waits for this address.
std::shared_ptr<ui::ImageView> viewWaitingFor(const ui::Weak<ui::ImageView>& weakView, const platform::URL& url) {
  auto view = weakView.lock();
  // If a reused view asks for A and then for B, the late result for A finds B stored here and is
  // dropped.
  if (!view || requestedImageURL(*view) != url) return nullptr;
  return view;
}

}  // namespace

std::optional<platform::URL> requestedImageURL(const ui::ImageView& view) {
  auto url = AssociatedObjects::get<platform::URL>(view, requestedURLKey);
  return url ? std::optional(*url) : std::nullopt;
}

void loadImage(const platform::URL& from, const std::shared_ptr<ui::ImageView>& into) {
  if (!into) return;
  AssociatedObjects::set(*into, requestedURLKey, std::make_shared<platform::URL>(from));
  ui::Weak<ui::ImageView> weakView(into);
  ChatAPI::fetchImage(from)
      .whenFulfilled(platform::dispatch::Queue::main(),
                     [weakView, from](const std::shared_ptr<ui::Image>& image) {
                       runOnMain([weakView, from, image] {
                         if (auto view = viewWaitingFor(weakView, from)) view->setImage(image);
                       });
                     })
      .whenRejected([weakView, from](const Error& error) {
        if (!weakView) return;
        platform::Console::print("Failed to load image at " + from.absoluteString() + ": " + error.description());
        // The rejection handler is given no queue, so it moves to the main thread before touching
        // the view.
        runOnMain([weakView, from] {
          if (auto view = viewWaitingFor(weakView, from)) view->setImage(nullptr);
        });
      });
}

std::shared_ptr<ui::Image> fixedOrientation(const std::shared_ptr<ui::Image>& image) {
  if (!image || image->orientation() == ui::ImageOrientation::up) return image;
  const auto size = image->size();
  ui::ImageContext::begin(size, false, image->scale());
  image->draw(ui::Rect{{0, 0}, size});
  // The drawing has to be taken before end() closes the context.
  auto upright = ui::ImageContext::currentImage();
  ui::ImageContext::end();
  return upright ? upright : image;
}

}  // namespace talvik
