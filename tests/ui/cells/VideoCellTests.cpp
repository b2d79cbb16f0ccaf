/*
 * Follows a video link from configure to playback, against a fake URL session and a recorded
 * in-app browser. YouTube and Vimeo links first ask an oEmbed endpoint for data and then fetch the
 * thumbnail it names; a tap plays the embed once the data is there and opens the browser before
 * that. A direct mp4 link plays in a player without a lookup, and other links go to the browser.
 * The session, endpoints, browser presenter and URL cache are shared by the whole process, so the
 * fixture sets them up and takes its replacements out again.
 */
#include "Talvik/api/HTTPClient.hpp"
#include "Talvik/core/Utils.hpp"
#include "Talvik/api/appearance/HexColor.hpp"
#include "Talvik/ui/cells/VideoCell.hpp"
#include "platform/dispatch/MainLoop.hpp"
#include "platform/foundation/VisibleText.hpp"
#include "platform/net/http/URLCache.hpp"
#include "tests/support/Simulator.hpp"
#include "tests/support/FakeURLSession.hpp"
#include "tests/ui/cells/CellTestSupport.hpp"

namespace talvik::testing {
namespace {

// The title must stay the only value spelled "T", quotes included, because the long answer test
// finds and replaces exactly those three characters. The thumbnail address must match the one
// answerOEmbed replies for.
constexpr const char* oEmbedAnswer = R"({"title": "T", "author_name": "A", "author_url": "https://a.example",
  "type": "video", "height": 270, "width": 480, "version": "1.0", "provider_name": "P",
  "provider_url": "https://p.example", "thumbnail_height": 27, "thumbnail_width": 48,
  "thumbnail_url": "https://thumbs.example/t.png", "html": "<iframe src=\"https://embed.example/v\"></iframe>"})";

// The members are initialised before the constructor body runs, so the fake session and the cell
// already exist when they are installed and put into the window.
class VideoCellTest : public KitTest {
protected:
  VideoCellTest() {
    HTTPClient::setSession(backend);
    // An image cached by an earlier test could otherwise be served without a request, and call
    // counts or scripted failures would no longer hold.
    platform::net::URLCache::shared()->removeAllCachedResponses();
    VideoCell::setOEmbedEndpoints(
        VideoCell::OEmbedEndpoints{url("https://yt.test/oembed"), url("https://vimeo.test/api/oembed.json")});
    // The presenter captures this fixture, so it must be cleared before the fixture is gone; the
    // destructor does so.
    Utils::setInAppBrowserPresenter([this](const platform::URL& link) { inApp.push_back(link); });
    showInWindow(*cell, *window);
  }
  ~VideoCellTest() override {
    VideoCell::setOEmbedEndpoints(std::nullopt);
    Utils::setInAppBrowserPresenter(nullptr);
    HTTPClient::setSession(nullptr);
  }

  // Dereferences the parse result unchecked, so it may only be given text that parses as a URL.
  static platform::URL url(const std::string& text) { return *platform::URL::parse(text); }
  static test::ScriptedReply png(int width, int height) {
    test::ScriptedReply reply;
    // The body is a really encoded PNG, so the cell can decode it and the test can recognise it by
    // its size.
    reply.body = *ui::Image::fromBitmap(ui::Bitmap::make(width, height))->pngData();
    reply.headers.set("Content-Type", "image/png");
    return reply;
  }
  // The lookup takes the next reply in the queue, while the thumbnail's reply is tied to its
  // address.
  void answerOEmbed() {
    backend->enqueueReply(test::ScriptedReply::json(oEmbedAnswer));
    backend->setReply("https://thumbs.example/t.png", png(48, 27));
  }

  std::shared_ptr<test::FakeURLSession> backend = test::FakeURLSession::make();
  std::vector<platform::URL> inApp;
  std::shared_ptr<VideoCell> cell = VideoCell::make();
};

TEST_F(VideoCellTest, OnlyYouTubeAndVimeoLinksAskForOEmbedData) {
  struct Case {
    std::string link;
    std::optional<std::string> endpoint;
  };
  const Case cases[] = {
      {"https://www.youtube.com/watch?v=abc&t=1", "https://yt.test/oembed"},
      {"https://youtu.be/abc", "https://yt.test/oembed"},
      {"https://vimeo.com/123", "https://vimeo.test/api/oembed.json"},
      {"https://files.example/clip.mp4", std::nullopt},
      {"https://example.com/page", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    // Answers are held back so that a lookup cannot lead to a thumbnail request, which would spoil
    // the count of calls.
    backend->holdCompletions(true);
    // Cell and session are kept from case to case, so only the calls added by this link count.
    const auto before = backend->calls().size();
    cell->configure(url(c.link));
    settle();
    const auto calls = backend->calls();
    ASSERT_EQ(calls.size() - before, c.endpoint ? 1u : 0u);
    if (!c.endpoint) continue;
    const auto& requested = *calls.back().request.url;
    EXPECT_EQ(requested.absoluteString().substr(0, c.endpoint->size()), *c.endpoint);
    const auto items = requested.queryItems();
    // The first link contains "&t=1". Were it put into the query unescaped, "t" would show up as a
    // third item, so two items prove that the link travels as one value.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].name, "url");
    EXPECT_EQ(items[0].value, c.link);
    EXPECT_EQ(items[1].name, "format");
    EXPECT_EQ(items[1].value, "json");
  }
}

TEST_F(VideoCellTest, AYouTubeLinkOpensInTheBrowserUntilItsAnswerArrivesThenPlaysInTheBubble) {
  backend->holdCompletions(true);
  answerOEmbed();
  cell->configure(url("https://www.youtube.com/watch?v=abc"));
  settle();
  EXPECT_TRUE(ui::Simulator::tap(*cell->chatBubbleView()));
  EXPECT_EQ(inApp, std::vector<platform::URL>{url("https://www.youtube.com/watch?v=abc")});

  // Two rounds are needed: the first delivers the lookup's answer, and only its handling asks for
  // the thumbnail, which the second round delivers.
  backend->completeAll();
  settle();
  backend->completeAll();  // the thumbnail
  settle();
  ASSERT_TRUE(cell->embedData());
  ASSERT_TRUE(cell->videoBackground()->image());
  EXPECT_EQ(cell->videoBackground()->image()->size(), (ui::Size{48, 27}));
  EXPECT_EQ(linesStartingWith("result: ").size(), 1u);

  EXPECT_TRUE(ui::Simulator::tap(*cell->chatBubbleView()));
  // Still one entry, the one from the first tap: the second tap did not open the browser.
  EXPECT_EQ(inApp.size(), 1u);
  EXPECT_FALSE(cell->webView()->isHidden());
  EXPECT_TRUE(cell->playIconView()->isHidden());
  EXPECT_TRUE(cell->videoBackground()->isHidden());
  ASSERT_FALSE(cell->webView()->loads().empty());
  EXPECT_EQ(cell->webView()->loads().back().content,
            VideoCell::embedPage("<iframe src=\"https://embed.example/v\"></iframe>"));
}

// The answer comes from a third party: its line carries a piece of it only.
TEST_F(VideoCellTest, TheResultLineOfALongAnswerCarriesAnExcerpt) {
  const std::string title(20000, 'x');
  std::string answer = oEmbedAnswer;
  // Swaps the three characters "T" with their quotes for a quoted title of 20000 letters, which
  // leaves the JSON valid.
  answer.replace(answer.find("\"T\""), 3, "\"" + title + "\"");
  backend->enqueueReply(test::ScriptedReply::json(answer));
  cell->configure(url("https://www.youtube.com/watch?v=abc"));
  settle();
  ASSERT_TRUE(cell->embedData());
  EXPECT_EQ(cell->embedData()->title, title);
  const auto lines = linesStartingWith("result: ");
  ASSERT_EQ(lines.size(), 1u);
  // The limit leaves room for the line's prefix and its note on the size in bytes around the
  // excerpt. The cell itself keeps the full title, as checked above.
  EXPECT_LE(lines[0].size(), 2 * platform::excerptBytes);
  EXPECT_NE(lines[0].find(" bytes)"), std::string::npos);
}

TEST_F(VideoCellTest, AnAnswerForALinkTheCellNoLongerShowsIsDropped) {
  backend->holdCompletions(true);
  answerOEmbed();
  cell->configure(url("https://www.youtube.com/watch?v=old"));
  settle();
  cell->prepareForReuse();
  cell->configure(url("https://example.com/other"));
  // The old link's answer arrives only now, after the cell has moved on to a link that needs no
  // lookup.
  backend->completeAll();
  settle();
  EXPECT_FALSE(cell->embedData());
  EXPECT_FALSE(cell->videoBackground()->image());
  EXPECT_TRUE(backend->calls().size() == 1u);  // no thumbnail asked for
  EXPECT_TRUE(ui::Simulator::tap(*cell->chatBubbleView()));
  EXPECT_EQ(inApp, std::vector<platform::URL>{url("https://example.com/other")});
}

TEST_F(VideoCellTest, AnMp4PlaysInTheBubbleThenFullScreenAndReuseStopsIt) {
  cell->configure(url("https://files.example/clip.mp4"));
  EXPECT_TRUE(ui::Simulator::tap(*cell->chatBubbleView()));
  // Keeps a reference of its own, so the player can still be examined after the cell has let go of
  // it.
  auto player = cell->player();
  ASSERT_TRUE(player);
  EXPECT_TRUE(player->isPlaying());
  EXPECT_EQ(player->url(), url("https://files.example/clip.mp4"));
  EXPECT_EQ(cell->playerLayer()->player(), player);
  EXPECT_FALSE(cell->playerLayer()->isHidden());
  EXPECT_TRUE(cell->playIconView()->isHidden());

  // The second tap hands the same player to a full-screen controller instead of making another.
  // The play count of 2 is one start for each tap.
  EXPECT_TRUE(ui::Simulator::tap(*cell->chatBubbleView()));
  advance(1);  // the presentation's animation
  ASSERT_TRUE(cell->playerController());
  EXPECT_EQ(root->presentedViewController(), cell->playerController());
  EXPECT_EQ(cell->playerController()->player(), player);
  EXPECT_EQ(player->playCount(), 2);

  // The test makes this call itself, in place of the player controller that would report the end
  // of full screen.
  cell->willEndFullScreenPresentation(*cell->playerController());
  advance(1);
  EXPECT_FALSE(root->presentedViewController());

  cell->prepareForReuse();
  EXPECT_FALSE(player->isPlaying());
  EXPECT_FALSE(cell->player());
  EXPECT_FALSE(cell->playerLayer()->player());
  EXPECT_TRUE(cell->playerLayer()->isHidden());
  EXPECT_FALSE(cell->playIconView()->isHidden());
  EXPECT_EQ(cell->webView()->loads().back().content, "");
}

// The file extension is compared with regard to case: "clip.mp4" gets a player, "CLIP.MP4" does
// not.
TEST_F(VideoCellTest, AnUpperCaseMp4IsNoDirectFileAndOpensInTheBrowser) {
  cell->configure(url("https://files.example/CLIP.MP4"));
  EXPECT_TRUE(ui::Simulator::tap(*cell->chatBubbleView()));
  EXPECT_FALSE(cell->player());
  EXPECT_EQ(inApp, std::vector<platform::URL>{url("https://files.example/CLIP.MP4")});
}

TEST_F(VideoCellTest, AFailedLookupChangesNothingAndAFailedThumbnailIsPrinted) {
  backend->enqueueReply(test::ScriptedReply::status(500));
  cell->configure(url("https://vimeo.com/1"));
  settle();
  EXPECT_FALSE(cell->embedData());

  answerOEmbed();
  // Must come after answerOEmbed, which has just set a good PNG for the same address.
  backend->setReply("https://thumbs.example/t.png", test::ScriptedReply::status(404));
  cell->configure(url("https://vimeo.com/2"));
  // The lookup and the thumbnail request run one after the other, so the test waits for the
  // printed line itself, for at most 5 seconds.
  ASSERT_TRUE(platform::dispatch::MainLoop::shared().runUntil(
      [&] { return !linesStartingWith("Error fetching image: ").empty(); }, 5.0));
  // The embed data survives the failed thumbnail; only the background image is missing.
  EXPECT_TRUE(cell->embedData());
  EXPECT_FALSE(cell->videoBackground()->image());
  EXPECT_EQ(cell->chatBubbleView()->backgroundColor(), colorFromHexString("#2C2C2C"));
}

}  // namespace
}  // namespace talvik::testing
