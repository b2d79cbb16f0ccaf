/*
 * Checks ChatAPI's fetching of video metadata and images against a scripted session. An image
 * reply is tried as a bitmap first and, if it is text, handed to an SVG renderer, which here is a
 * fake that records its input. That renderer is called on the main queue, so the fixture's fetch
 * runs the main loop until the promise settles. The session, renderer and URL cache are shared by
 * the process and are set up anew for each test.
 */
#include <gmock/gmock.h>

#include "tests/api/ApiTestSupport.hpp"
#include "tests/support/FakeURLSession.hpp"
#include "platform/dispatch/MainLoop.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/FileLocations.hpp"
#include "platform/log/LogCapture.hpp"
#include "platform/graphics/Image.hpp"

namespace talvik::test {
namespace {

using ::testing::HasSubstr;

// A small PNG picture of the given size.
Data pngOf(int width, int height) { return *ui::Image::fromBitmap(ui::Bitmap::make(width, height))->pngData(); }

// Takes text containing "<svg" for a document and answers with a 24 by 24 placeholder; other text
// gets a generic error. It completes before returning, so a caller has to cope with an immediate
// completion.
class FakeSVGRenderer final : public SVGRenderer {
public:
  std::vector<std::string> rendered;
  bool onMainThread = true;
  void renderSVG(const std::string& svg, Completion completion) override {
    // Once false it stays false, so one call on a wrong thread is enough to fail the check. It
    // starts out true, so it proves something only when a rendering took place.
    onMainThread = onMainThread && platform::dispatch::Queue::main()->isCurrent();
    rendered.push_back(svg);
    if (svg.find("<svg") == std::string::npos) {
      completion(nullptr, Error(TalvikSDKError::generic("not an SVG document")));
    } else {
      completion(ui::Image::placeholder({24, 24}), std::nullopt);
    }
  }
};

class MediaTest : public ::testing::Test {
protected:
  void SetUp() override {
    HTTPClient::setSession(fake_);
    platform::net::URLCache::shared()->removeAllCachedResponses();
    ChatAPI::setSVGRenderer(renderer_);
  }
  void TearDown() override {
    HTTPClient::setSession(nullptr);
    ChatAPI::setSVGRenderer(nullptr);
  }

  // The SVG renderer runs on the main queue, which this thread runs.
  Settled<std::shared_ptr<ui::Image>> fetch(const std::string& url) {
    auto promise = ChatAPI::fetchImage(*platform::URL::parse(url));
    // Waiting without running the loop would block the very thread the renderer needs, and an SVG
    // fetch would never settle. The loop gives up after ten seconds.
    platform::dispatch::MainLoop::shared().runUntil([&] { return promise.state() != PromiseState::pending; }, 10.0);
    return waitFor(promise);
  }

  BackendConfig config_{1};
  std::shared_ptr<FakeURLSession> fake_ = FakeURLSession::make();
  std::shared_ptr<FakeSVGRenderer> renderer_ = std::make_shared<FakeSVGRenderer>();
};

TEST_F(MediaTest, AVideoURLWithItsOwnQueryIsSentWholeEncodedOnce) {
  fake_->enqueueReply(ScriptedReply::json(
      platform::readWholeFile(std::string(TALVIK_SOURCE_DIR) + "/tests/support/fixtures/conversation/oembed.json")
          .value()));
  auto endpoint = *platform::URL::parse("https://vimeo.com/api/oembed.json?stale=1");
  // The video URL carries its own escape, a second parameter and a fragment. As one query value,
  // its "%20" becomes "%2520", "&" becomes "%26" and "#" becomes "%23", so none of them can end
  // the value early. The endpoint's own "stale=1" is replaced.
  auto video = *platform::URL::parse("https://vimeo.com/76979871?h=8a3f%20b&t=10s#t=1m");
  auto metadata = waitFor(ChatAPI::fetchVideoMetadata(endpoint, video));
  ASSERT_TRUE(metadata.fulfilled());
  EXPECT_EQ(metadata.value->providerName, "Vimeo");
  EXPECT_EQ(metadata.value->thumbnailWidth, 640);

  auto sent = fake_->lastCall()->request;
  EXPECT_EQ(sent.httpMethod, "GET");
  EXPECT_EQ(sent.url->absoluteString(),
            "https://vimeo.com/api/oembed.json?url=https%3A%2F%2Fvimeo.com%2F76979871%3Fh%3D8a3f%2520b%26t%3D10s"
            "%23t%3D1m&format=json");
  auto items = sent.url->queryItems();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].value, video.absoluteString()) << "one decoding gives the video URL back";
}

TEST_F(MediaTest, VideoLookupFailures) {
  platform::ConsoleCapture console;
  fake_->enqueueReply(ScriptedReply::status(404, "Not Found"));
  auto removed = waitFor(ChatAPI::fetchVideoMetadata(*platform::URL::parse("https://www.youtube.com/oembed"),
                                                     *platform::URL::parse("https://youtu.be/x")));
  EXPECT_EQ(removed.httpStatus(), 404);

  // Valid JSON that lacks the other fields, so decoding fails although the request succeeded.
  fake_->enqueueReply(ScriptedReply::json(R"({"title": "no other field"})"));
  auto undecodable = waitFor(ChatAPI::fetchVideoMetadata(*platform::URL::parse("https://www.youtube.com/oembed"),
                                                         *platform::URL::parse("https://youtu.be/x")));
  EXPECT_EQ(undecodable.sdkError(), TalvikSDKError::Case::invalidData);
  auto lines = console.lines();
  EXPECT_THAT(lines, ::testing::Contains(::testing::StartsWith("Error decoding data: ")));
}

TEST_F(MediaTest, ImagesAreBitmapsElseRenderedSVGElseInvalid) {
  auto png = pngOf(3, 2);
  struct Case {
    std::string name;
    ScriptedReply reply;
    std::optional<ui::Size> size;
    std::optional<TalvikSDKError::Case> error;
  };
  // Text that is no bitmap goes to the renderer, whose own error reaches the caller, as with
  // "hello". Bytes that are neither bitmap nor text give invalidData. The explicit length 4 is
  // needed because the zero byte would otherwise end the string after two bytes.
  const Case cases[] = {
      {"png", ScriptedReply::status(200, std::string(png.begin(), png.end())), ui::Size{3, 2}, std::nullopt},
      {"svg", ScriptedReply::status(200, "<svg xmlns='http://www.w3.org/2000/svg'/>"), ui::Size{24, 24}, std::nullopt},
      {"other text goes to the renderer too", ScriptedReply::status(200, "hello"), std::nullopt,
       TalvikSDKError::Case::generic},
      {"binary", ScriptedReply::status(200, std::string("\xff\xfe\x00\x01", 4)), std::nullopt,
       TalvikSDKError::Case::invalidData},
      {"status", ScriptedReply::status(500, "oops"), std::nullopt, TalvikSDKError::Case::httpError},
  };
  // A separate address for each case keeps the cache from answering with an earlier case's image.
  int i = 0;
  for (const auto& c : cases) {
    auto url = "https://127.0.0.1:1/images/" + std::to_string(i++);
    fake_->setReply(url, c.reply);
    auto image = fetch(url);
    if (c.size) {
      ASSERT_TRUE(image.fulfilled()) << c.name;
      ASSERT_TRUE(*image.value) << c.name;
      EXPECT_EQ((*image.value)->size(), *c.size) << c.name;
    } else {
      EXPECT_EQ(image.sdkError(), c.error) << c.name;
    }
  }
  // Only two of the five replies reach the renderer: the PNG, the binary data and the failed
  // status are settled without it.
  EXPECT_THAT(renderer_->rendered, ::testing::ElementsAre(HasSubstr("<svg"), "hello"));
  EXPECT_TRUE(renderer_->onMainThread);
}

TEST_F(MediaTest, ASecondFetchOfAnImageComesFromTheCacheWithoutLog) {
  const std::string url = "https://127.0.0.1:1/avatar.png";
  auto png = pngOf(1, 1);
  // This reply stays available for further requests, so a second fetch that went to the session
  // would succeed too; only the call count below tells the two apart.
  fake_->setReply(url, ScriptedReply::status(200, std::string(png.begin(), png.end())));
  ASSERT_TRUE(fetch(url).fulfilled());
  platform::log::LogCapture log;
  ASSERT_TRUE(fetch(url).fulfilled());
  EXPECT_EQ(fake_->calls().size(), 1u);
  for (const auto& message : log.messages()) EXPECT_THAT(message, ::testing::Not(HasSubstr("-------")));
}

}  // namespace
}  // namespace talvik::test
