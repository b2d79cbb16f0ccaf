/*
 * Checks loading GIFs by URL: the loader view, the delegate's calls, the bytes kept for later
 * requests and what becomes of an answer that arrives too late. Two kinds of session are used. A
 * local Node process answers over real HTTP, and there the test runs the main loop until an
 * outcome is heard. Elsewhere a fake session holds its answers until completeNext or completeAll,
 * and clock.runUntilIdle then delivers them, which lets a test act between request and answer. The
 * bytes are kept in the manager under the URL's absolute string.
 */
#include <gmock/gmock.h>

#include <functional>
#include <iomanip>
#include <optional>
#include <sstream>

#include "platform/dispatch/MainLoop.hpp"
#include "platform/net/session/URLSession.hpp"
#include "platform/ui/controls/ActivityIndicatorView.hpp"
#include "platform/graphics/ImageCodec.hpp"
#include "tests/gif/GifTestSupport.hpp"
#include "tests/support/FakeURLSession.hpp"
#include "tests/support/NodePeer.hpp"

namespace gif::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string hex(const Bytes& bytes) {
  std::ostringstream text;
  // The cast makes a byte print as a number and not as a character. The width applies to one
  // output only, so it is set again for each byte; without it 0x0A would come out as one digit.
  for (auto byte : bytes) text << std::hex << std::setw(2) << std::setfill('0') << static_cast<int>(byte);
  return text.str();
}

// Three frames that fill four slots at the default level, in the order 0, 1, 2, 2.
const Bytes fourSlotGif = talvik::test::writeTimedGif({10, 10, 20});

// The bytes the manager keeps for the URL, if any.
std::optional<Bytes> kept(GifManager& manager, const platform::URL& address) {
  const auto* bytes = manager.remoteCache().find(address.absoluteString());
  // Returns a copy, so the result stays usable when the cache later drops the entry.
  return bytes ? std::optional<Bytes>(*bytes) : std::nullopt;
}

talvik::test::ScriptedReply answer(const Bytes& body) {
  talvik::test::ScriptedReply reply;
  reply.body = body;
  return reply;
}

class GifURLTest : public GifViewTest {
protected:
  // One process serves the whole suite, which is why the peer is static. Its port is known only
  // from here on, so url() must not be called earlier, for example from a namespace-level
  // constant.
  static void SetUpTestSuite() { peer_ = std::make_unique<talvik::test::NodePeer>("tests/support/peers/http-peer.js"); }
  static void TearDownTestSuite() { peer_.reset(); }

  static platform::URL url(const std::string& path) {
    return *platform::URL::parse("http://127.0.0.1:" + std::to_string(peer_->port()) + path);
  }
  // The body travels in the query, so different bytes also have different URLs and therefore
  // different entries in the manager's cache.
  static platform::URL gifURL(const Bytes& bytes) { return url("/hex?data=" + hex(bytes)); }

  std::shared_ptr<platform::net::URLSessionTask> load(
      ui::ImageView& view, const platform::URL& address,
      std::shared_ptr<platform::net::DataTaskSession> session = platform::net::URLSession::shared()) {
    // The fixed arguments ask for endless play, the default level and the built-in loader; the
    // null at the end means no loader view of the caller's own.
    return setGifFromURL(view, address, manager, -1, LevelOfIntegrity::defaultLevel, std::move(session), true, nullptr);
  }

  // Runs the main loop until the delegate hears how the load ended.
  void waitForOutcome() {
    // The events are only looked at, not taken, so the caller can still compare them. An outcome
    // left over from an earlier load would end the wait at once, so a test takes the events before
    // it loads again. The time limit turns a lost answer into a failure instead of a hang.
    const bool ended = platform::dispatch::MainLoop::shared().runUntil(
        [&] {
          for (const auto& event : delegate->events)
            if (event == "finish" || event.rfind("fail", 0) == 0) return true;
          return false;
        },
        10.0);
    EXPECT_TRUE(ended) << "the load did not end";
  }

  static std::vector<std::shared_ptr<ui::View>> loaders(const ui::ImageView& view) {
    std::vector<std::shared_ptr<ui::View>> found;
    for (const auto& subview : view.subviews())
      if (std::dynamic_pointer_cast<ui::ActivityIndicatorView>(subview)) found.push_back(subview);
    return found;
  }

  static std::unique_ptr<talvik::test::NodePeer> peer_;
};

std::unique_ptr<talvik::test::NodePeer> GifURLTest::peer_;

TEST_F(GifURLTest, ALoadedGifPlaysAndASecondRequestNeedsNoDownload) {
  auto view = onScreenView();
  const auto address = gifURL(fourSlotGif);
  auto task = load(*view, address);
  ASSERT_TRUE(task);
  EXPECT_FALSE(isAnimatingGif(*view));
  auto indicators = loaders(*view);
  ASSERT_EQ(indicators.size(), 1u);
  EXPECT_TRUE(std::static_pointer_cast<ui::ActivityIndicatorView>(indicators[0])->isAnimating());
  EXPECT_FALSE(indicators[0]->translatesAutoresizingMaskIntoConstraints());
  ASSERT_EQ(view->constraints().size(), 2u);
  // With autoresizing turned off, the loader gets its place from these two constraints alone, and
  // they add neither scale nor offset.
  for (const auto& constraint : view->constraints()) {
    EXPECT_EQ(constraint->multiplier(), 1);
    EXPECT_EQ(constraint->constant(), 0);
  }

  waitForOutcome();
  // A load by URL reports "start" twice before "finish", where setting a GIF directly reports it
  // once.
  EXPECT_THAT(delegate->take(), ElementsAre("start", "start", "finish"));
  EXPECT_THAT(loaders(*view), IsEmpty());
  EXPECT_TRUE(manager->containsImageView(*view));
  EXPECT_TRUE(isAnimatingGif(*view));
  EXPECT_EQ(gifImageInfo(*playbackOf(*view).gifImage)->displayOrder, (std::vector<std::int64_t>{0, 1, 2, 2}));
  EXPECT_EQ(kept(*manager, address), fourSlotGif);
  tick(8);
  EXPECT_EQ(shownFrame(*view), 1);

  auto again = onScreenView();
  // A null task means that nothing was requested. The kept bytes are played inside the call, so
  // the delegate has heard everything without the main loop being run.
  EXPECT_EQ(load(*again, address), nullptr);
  EXPECT_THAT(loaders(*again), IsEmpty());
  EXPECT_TRUE(manager->containsImageView(*again));
  EXPECT_THAT(delegate->take(), ElementsAre("start", "start", "finish"));
}

TEST_F(GifURLTest, FailuresReachTheDelegateAndLeaveTheViewAsItWas) {
  // A screen of 60000 x 60000 pixels is beyond the image source's limits.
  Bytes hugeScreen{'G', 'I', 'F', '8', '9', 'a', 0x60, 0xEA, 0x60, 0xEA, 0, 0, 0, ';'};
  // The rows fail at different stages: no response, a body that does not decode, and a PNG that
  // decodes but has no GIF metadata, so its text is the parse error's. The 404 row is reported by
  // its body, not by its status.
  const struct {
    const char* name;
    platform::URL address;
    std::string failure;  // how the delegate's line starts
  } cases[] = {
      {"no answer", url("/hang-up"), "fail "},
      {"not a picture", url("/status?code=404"), "fail The data is not a picture"},
      {"beyond the source's limits", gifURL(hugeScreen), "fail The data is not a picture"},
      {"a still picture", gifURL(*ui::ImageCodec::encodePNG(ui::Bitmap::make(2, 2))), "fail Invalid gif file "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto view = onScreenView();
    auto shown = ui::Image::placeholder({3, 3});
    view->setImage(shown);
    load(*view, c.address);
    waitForOutcome();
    auto events = delegate->take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].rfind(c.failure, 0), 0u) << events[0];
    // The row without an answer compares only the prefix "fail ", which the text for a missing
    // error would match as well, so that text is ruled out separately.
    EXPECT_NE(events[0], "fail without error");
    EXPECT_EQ(view->image(), shown);
    EXPECT_THAT(loaders(*view), IsEmpty());
    EXPECT_FALSE(manager->containsImageView(*view));
    // Bytes that failed are not kept, so a later request for the same URL would go out again.
    EXPECT_TRUE(manager->remoteCache().empty());
    tick(3);
    EXPECT_EQ(view->image(), shown);
  }
}

TEST_F(GifURLTest, ANewLoadEndsThePlayingGifSoTicksStopPaintingIt) {
  auto view = onScreenView();
  setGifImage(*view, gifImage({10, 10, 20}), manager, -1);
  tick(8);
  const auto painted = view->image();
  auto session = talvik::test::FakeURLSession::make();
  session->holdCompletions(true);
  load(*view, url("/slow.gif"), session);
  // The old GIF is let go as soon as the request starts, while its last painted frame stays in the
  // view until something replaces it.
  EXPECT_FALSE(manager->containsImageView(*view));
  EXPECT_EQ(playbackOf(*view).gifImage, nullptr);
  tick(20);
  EXPECT_EQ(view->image(), painted);
  // The held answer is released before the test ends, and running the clock lets its completion
  // finish while the fixture still exists.
  session->completeAll();
  clock.runUntilIdle();
}

TEST_F(GifURLTest, OnlyTheLatestRequestSetsTheView) {
  auto session = talvik::test::FakeURLSession::make();
  session->holdCompletions(true);
  const Bytes oneSlotGif = talvik::test::writeTimedGif({10});
  session->setReply(url("/first.gif").absoluteString(), answer(fourSlotGif));
  session->setReply(url("/second.gif").absoluteString(), answer(oneSlotGif));
  auto view = onScreenView();
  load(*view, url("/first.gif"), session);
  load(*view, url("/second.gif"), session);
  // Each request puts up a loader of its own and takes down only that one, so two are up here and
  // one is left after the first answer.
  ASSERT_EQ(loaders(*view).size(), 2u);

  session->completeNext();  // the first request: its bytes are kept, the view is not touched
  clock.runUntilIdle();
  EXPECT_THAT(delegate->take(), IsEmpty());
  EXPECT_EQ(loaders(*view).size(), 1u);
  EXPECT_FALSE(manager->containsImageView(*view));
  EXPECT_EQ(kept(*manager, url("/first.gif")), fourSlotGif);

  session->completeNext();
  clock.runUntilIdle();
  EXPECT_THAT(delegate->take(), ElementsAre("start", "start", "finish"));
  EXPECT_THAT(loaders(*view), IsEmpty());
  // The first GIF has three frames and the second has one, so the count tells which of them the
  // view plays.
  EXPECT_EQ(framesCount(*playbackOf(*view).gifImage), 1);
}

// A reused cell starts a slow GIF load for one row and is given the next
// row's picture before the answer comes: the answer must not replace it.
TEST_F(GifURLTest, WhateverIsSetWhileALoadRunsIsKept) {
  const auto still = ui::Image::placeholder({3, 3});
  const auto chosen = gifImage({10});
  const struct {
    const char* name;
    std::function<void(ui::ImageView&)> set;
    std::shared_ptr<ui::Image> gif;  // the GIF the view plays in the end
    bool playing;
    std::shared_ptr<ui::Image> shown;  // else what the view shows in the end
    // True where the change goes through the gif functions, which end the running load and remove
    // the loaders at once. Setting the image on the view directly bypasses them, so there the
    // loaders stay until the answers come.
    bool loaderComesDownAtOnce;
  } cases[] = {
      {"a GIF", [&](ui::ImageView& view) { setGifImage(view, chosen, manager, -1); }, chosen, true, nullptr, true},
      {"a GIF as an image", [&](ui::ImageView& view) { setImage(view, chosen, manager, -1); }, chosen, true, nullptr,
       true},
      {"a still picture", [&](ui::ImageView& view) { setImage(view, still, manager, -1); }, nullptr, false, still,
       true},
      {"no picture", [&](ui::ImageView& view) { setImage(view, nullptr, manager, -1); }, nullptr, false, nullptr, true},
      {"the GIF cleared", [](ui::ImageView& view) { clear(view); }, nullptr, false, nullptr, true},
      // The GIF layer only sees this one when the answer comes.
      {"a picture set on the view itself", [&](ui::ImageView& view) { view.setImage(still); }, nullptr, false, still,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto session = talvik::test::FakeURLSession::make();
    session->holdCompletions(true);
    session->setReply(url("/earlier.gif").absoluteString(), answer(fourSlotGif));
    session->setReply(url("/late.gif").absoluteString(), answer(fourSlotGif));
    // Bytes kept from the row before would answer "/late.gif" without a download, and no load
    // would then be running when the picture is set.
    manager->remoteCache().clear();
    auto view = onScreenView();
    load(*view, url("/earlier.gif"), session);  // a row before: its loader is still up too
    load(*view, url("/late.gif"), session);
    c.set(*view);
    EXPECT_EQ(loaders(*view).empty(), c.loaderComesDownAtOnce);
    // Drops what the change itself reported, such as the "start" of the chosen GIF, so that
    // silence afterwards means the late answers were ignored.
    delegate->take();

    session->completeAll();
    clock.runUntilIdle();
    EXPECT_THAT(delegate->take(), IsEmpty()) << "the late answer reached the view";
    tick(3);
    EXPECT_THAT(loaders(*view), IsEmpty());
    EXPECT_EQ(playbackOf(*view).gifImage, c.gif);
    EXPECT_EQ(manager->containsImageView(*view), c.playing);
    // A playing view shows decoded frames and not the GIF object it was given, so its picture is
    // compared only when no GIF is expected.
    if (!c.gif) EXPECT_EQ(view->image(), c.shown);
    EXPECT_TRUE(manager->remoteCache().contains(url("/late.gif").absoluteString())) << "its bytes are kept";
  }
}
// A long chat of GIFs: the bytes kept by URL stay within the cache's bound,
// the least recently used going first, and what is kept is still found.
TEST_F(GifURLTest, TheBytesKeptForURLsStayWithinTheBoundLeastRecentlyUsedFirst) {
  EXPECT_EQ(manager->remoteCache().capacity(), GifManager::remoteCacheCapacity);
  const auto cost = GifManager::remoteCostOf(url("/a.gif").absoluteString(), fourSlotGif);
  // Room for two and a half entries: two fit and a third pushes one out. The three paths are
  // equally long and share one body, so each entry costs the same.
  manager->remoteCache().setCapacity(2 * cost + cost / 2);
  auto session = talvik::test::FakeURLSession::make();
  for (const char* path : {"/a.gif", "/b.gif", "/c.gif"})
    session->setReply(url(path).absoluteString(), answer(fourSlotGif));
  const auto loadAndWait = [&](const char* path) {
    auto view = onScreenView();
    // A returned task means a download was started; null means the bytes were found in the cache.
    const bool downloaded = load(*view, url(path), session) != nullptr;
    clock.runUntilIdle();
    EXPECT_THAT(delegate->take(), ElementsAre("start", "start", "finish")) << path;
    return downloaded;
  };

  EXPECT_TRUE(loadAndWait("/a.gif"));
  EXPECT_GT(manager->remoteCache().usage(), fourSlotGif.size()) << "the entry's own memory counts";
  EXPECT_TRUE(loadAndWait("/b.gif"));
  // Answering from the cache also makes "/a.gif" the more recently used, so "/b.gif" is the one to
  // go when "/c.gif" needs room.
  EXPECT_FALSE(loadAndWait("/a.gif")) << "a kept GIF is downloaded again";
  EXPECT_TRUE(loadAndWait("/c.gif"));

  EXPECT_LE(manager->remoteCache().usage(), manager->remoteCache().capacity());
  EXPECT_EQ(kept(*manager, url("/a.gif")), fourSlotGif);
  EXPECT_EQ(kept(*manager, url("/c.gif")), fourSlotGif);
  EXPECT_FALSE(kept(*manager, url("/b.gif"))) << "the least recently used stayed";
  // Four loads, three requests: the second "/a.gif" did not reach the session.
  EXPECT_EQ(session->calls().size(), 3u);

  // One larger than the whole bound plays, and is not kept.
  manager->remoteCache().setCapacity(cost - 1);
  EXPECT_TRUE(manager->remoteCache().empty());
  EXPECT_TRUE(loadAndWait("/a.gif"));
  EXPECT_TRUE(manager->remoteCache().empty());
}

TEST_F(GifURLTest, AViewReleasedBeforeItsAnswerIsLeftAlone) {
  auto session = talvik::test::FakeURLSession::make();
  session->holdCompletions(true);
  session->setReply(url("/gone.gif").absoluteString(), answer(fourSlotGif));
  std::weak_ptr<ui::ImageView> weak;
  {
    // The view is made by hand because onScreenView() adds it to the window, which would keep it
    // alive. Here the local pointer is its only owner, so weak expires only if the pending load
    // does not hold the view.
    auto view = ui::ImageView::make({{0, 0}, {10, 10}});
    attachedGifPlayback(*view)->delegate = delegate;
    load(*view, url("/gone.gif"), session);
    weak = view;
  }
  EXPECT_TRUE(weak.expired());
  session->completeAll();
  clock.runUntilIdle();
  EXPECT_THAT(delegate->take(), IsEmpty());
  // Nothing is kept once the view is gone, unlike a request overtaken by a newer one for a living
  // view, whose bytes stay.
  EXPECT_TRUE(manager->remoteCache().empty());
}

TEST_F(GifURLTest, ACustomLoaderIsUsedAndNoLoaderWhenNotAsked) {
  auto session = talvik::test::FakeURLSession::make();
  session->holdCompletions(true);
  auto view = onScreenView();
  auto custom = ui::View::make();
  setGifFromURL(*view, url("/a.gif"), manager, -1, LevelOfIntegrity::defaultLevel, session, true, custom);
  EXPECT_EQ(custom->superview(), view);
  // The custom view takes the place of the built-in indicator and does not appear beside it.
  EXPECT_THAT(loaders(*view), IsEmpty());

  auto quiet = onScreenView();
  setGifFromURL(*quiet, url("/b.gif"), manager, -1, LevelOfIntegrity::defaultLevel, session, false, nullptr);
  EXPECT_THAT(quiet->subviews(), IsEmpty());
  session->completeAll();
  clock.runUntilIdle();
  // The custom loader is taken out of the view when the load ends, just like the built-in one.
  EXPECT_EQ(custom->superview(), nullptr);
}

}  // namespace
}  // namespace gif::test
