/*
 * Fetches media from outside the chat backend: JSON metadata about a video, and images that may be
 * bitmaps or SVG documents. Each fetch returns an unsettled promise that the request's callbacks
 * settle later, passing a transport error on unchanged. Image bytes go to the installed decoding
 * first, and reach the SVG renderer only when that gives no image. Both helpers are looked up when
 * an answer arrives, so replacing one affects requests already under way.
 */
#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/core/QueueExecutor.hpp"
#include "Talvik/core/TalvikSDKError.hpp"
#include "platform/foundation/Utf8.hpp"
#include "platform/foundation/Slot.hpp"

namespace talvik {

namespace {

platform::Slot<std::shared_ptr<ImageDecoding>> installedDecoding;
// Has no fallback: while this is null, an answer that is not a bitmap is rejected with
// invalidData.
platform::Slot<std::shared_ptr<SVGRenderer>> installedRenderer;

std::shared_ptr<ImageDecoding> imageDecoding() {
  return installedDecoding.getOrMake([] { return std::make_shared<BitmapImageDecoding>(); });
}

// Anything that is no bitmap but readable text is taken for an SVG document.
void renderImage(const Data& data, const Promise<std::shared_ptr<ui::Image>>& result) {
  if (auto image = imageDecoding()->bitmapImage(data)) {
    result.fulfill(std::move(image));
    return;
  }
  auto renderer = installedRenderer.get();
  // A PNG the decoding refuses still starts with byte 0x89, which cannot begin a UTF-8 character,
  // so it stops here. An HTML error page is valid text and does go on to the renderer.
  if (!renderer || !platform::isValidUtf8(data)) {
    result.reject(TalvikSDKError::invalidData());
    return;
  }
  std::string svg(data.begin(), data.end());
  // The task takes its own text, renderer and promise, because `data` is only a reference and may
  // be gone when the task runs.
  runOnMain([renderer, svg = std::move(svg), result] {
    renderer->renderSVG(svg, [result](std::shared_ptr<ui::Image> image, std::optional<Error> error) {
      if (image) {
        result.fulfill(std::move(image));
      } else {
        // A renderer that gives neither image nor error still settles the promise, so the caller
        // is not left waiting.
        result.reject(error.value_or(Error(TalvikSDKError::invalidData())));
      }
    });
  });
}

}  // namespace

// Null puts the toolkit's decoding back.
void ChatAPI::setImageDecoding(std::shared_ptr<ImageDecoding> decoding) { installedDecoding.set(std::move(decoding)); }

void ChatAPI::setSVGRenderer(std::shared_ptr<SVGRenderer> renderer) { installedRenderer.set(std::move(renderer)); }

Promise<OEmbedRespnse> ChatAPI::fetchVideoMetadata(const platform::URL& endpoint, const platform::URL& videoURL) {
  Promise<OEmbedRespnse> result;
  // The query writer encodes each value once, leaving only unreserved
  // characters bare, so a video URL with a query of its own arrives whole.
  std::vector<platform::URLQueryItem> query{{"url", videoURL.absoluteString()}, {"format", "json"}};
  performRequest(
      endpoint, HTTPMethod::get, {}, std::move(query), std::nullopt, false,
      [result](Data data) {
        if (auto metadata = decodeJSON<OEmbedRespnse>(data)) {
          result.fulfill(std::move(*metadata));
        } else {
          result.reject(TalvikSDKError::invalidData());
        }
      },
      [result](Error error) { result.reject(std::move(error)); });
  return result;
}

Promise<std::shared_ptr<ui::Image>> ChatAPI::fetchImage(const platform::URL& from) {
  Promise<std::shared_ptr<ui::Image>> result;
  performRequest(
      from, HTTPMethod::get, {}, {}, std::nullopt, true, [result](Data data) { renderImage(data, result); },
      [result](Error error) { result.reject(std::move(error)); });
  return result;
}

}  // namespace talvik
