/*
 * Exercises the transcript screen from the push to the stored file, the web view load, the share
 * sheet and the failure alert. One dev backend serves the whole suite and is reset for each test;
 * a fake chat session supplies the token and chat id that openChat() fills in. Tests that need a
 * transcript call openChat() first, then say() for content, then open() to push the screen and
 * wait for its answer. The results are read from the screen, from the caches directory and from
 * the backend's request log.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/api/HTTPClient.hpp"
#include "Talvik/ui/navigation/DownloadChatViewController.hpp"
#include "platform/dispatch/MainLoop.hpp"
#include "platform/foundation/FileLocations.hpp"
#include "platform/ui/screens/ActivityViewController.hpp"
#include "platform/ui/screens/AlertController.hpp"
#include "platform/graphics/Bundle.hpp"
#include "platform/ui/app/Inspector.hpp"
#include "platform/ui/screens/NavigationController.hpp"
#include "tests/support/Simulator.hpp"
#include "tests/api/ApiTestSupport.hpp"
#include "tests/support/DevBackend.hpp"
#include "tests/support/FakeURLSession.hpp"
#include "tests/ui/kit/KitTestSupport.hpp"

namespace talvik::testing {
namespace {

// A file that cannot be opened reads as an empty string, so compare or search for expected content
// rather than relying on an error here.
std::string contentsOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The transcript screen pushed as the settings menu pushes it, against the
// dev backend with a chat open.
class TranscriptDownloadTest : public KitTest {
protected:
  // Created before the first fixture object, because the config member below already reads the
  // port while a fixture is being constructed.
  static void SetUpTestSuite() { backend_ = std::make_unique<test::DevBackend>(); }
  static void TearDownTestSuite() { backend_.reset(); }

  TranscriptDownloadTest() {
    backend_->reset(true);
    // Takes back a session an earlier test may have installed: a test that stops at a failed
    // ASSERT does not reach its own reset.
    HTTPClient::setSession(nullptr);
    ChatAPI::setSessionSource(session);
    navigation = ui::NavigationController::make(ui::ViewController::make());
    root->present(navigation, false);
    settle();
  }
  ~TranscriptDownloadTest() override { ChatAPI::setSessionSource(nullptr); }

  // Connects to the backend and hands the token and chat id to the session that ChatAPI uses as
  // its source. A failed ASSERT leaves only this helper, not the calling test.
  void openChat() {
    auto connected = test::waitFor(ChatAPI::connect());
    ASSERT_TRUE(connected.value);
    session->token = connected.value->token;
    session->id = connected.value->chatID;
  }
  void say(const std::string& text) { ASSERT_TRUE(test::waitFor(ChatAPI::sendMessage(UserMessage{text})).value); }

  // Pushes the screen and waits until its download has been answered on screen.
  std::shared_ptr<DownloadChatViewController> open(DownloadFormat format) {
    auto screen = std::make_shared<DownloadChatViewController>(format);
    navigation->pushViewController(screen, false);
    // Lets the screen appear and start its indicator. Without this the wait below could find the
    // indicator still idle and end before the download had begun.
    settle();
    EXPECT_TRUE(platform::dispatch::MainLoop::shared().runUntil(
        [&] { return !screen->activityIndicatorView()->isAnimating(); }, 10));
    // The indicator's stop ends the wait, so the loop is settled once more for the share button or
    // alert that goes with the answer.
    settle();
    return screen;
  }
  static std::filesystem::path transcript(const std::string& extension) {
    return platform::FileLocations::cachesDirectory() / ("downloaded_chat" + extension);
  }
  // Returns the last of the alerts on screen, or null when there are none.
  static std::shared_ptr<ui::AlertController> shownAlert() {
    auto alerts = ui::Inspector::alertsOnScreen();
    return alerts.empty() ? nullptr : alerts.back();
  }
  static void expectFailureAlert() {
    auto alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Something went wrong");
    EXPECT_EQ(alert->message(), "Failed to download the conversation history.");
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0]->title(), "OK");
    EXPECT_EQ(alert->actions()[0]->style(), ui::AlertActionStyle::cancel);
  }

  // Inline, so the static member needs no separate definition outside the class.
  static inline std::unique_ptr<test::DevBackend> backend_;
  test::BackendConfig config{backend_->port()};
  std::shared_ptr<test::FakeChatSession> session = std::make_shared<test::FakeChatSession>();
  std::shared_ptr<ui::NavigationController> navigation;
};

TEST_F(TranscriptDownloadTest, EachFormatIsStoredShownAndThenOfferedForSharing) {
  openChat();
  say("Where is my parcel?");
  struct Case {
    DownloadFormat format;
    std::string extension;
    std::string endpoint;
  };
  const Case cases[] = {{DownloadFormat::html, ".html", "privacy/export/html"},
                        {DownloadFormat::json, ".json", "privacy/export/json"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extension);
    auto screen = open(c.format);
    const auto file = transcript(c.extension);
    EXPECT_EQ(screen->presenter()->fileURL(), file);
    // The message sent by say() must be in the stored file, which ties the file to this chat and
    // not to a leftover.
    EXPECT_NE(contentsOf(file).find("Where is my parcel?"), std::string::npos);
    ASSERT_FALSE(screen->webView()->loads().empty());
    const auto& load = screen->webView()->loads().back();
    EXPECT_EQ(load.kind, ui::WebViewLoad::Kind::fileURL);
    EXPECT_EQ(load.url, ui::fileURL(file));
    // Read access is expected for the transcript file itself, not for the directory around it.
    EXPECT_EQ(load.readAccessURL, ui::fileURL(file));
    EXPECT_EQ(screen->navigationItem()->rightBarButtonItem(), screen->shareButton());
    EXPECT_EQ(screen->title(), "Download chat");
    EXPECT_EQ(backend_->requests(c.endpoint).size(), 1u);
    EXPECT_EQ(shownAlert(), nullptr);
    // Takes the screen away before the next format, so each round pushes onto the same stack.
    navigation->popViewController(false);
    settle();
  }
}

TEST_F(TranscriptDownloadTest, TheShareButtonAppearsOnlyOnceTheFileIsThere) {
  openChat();
  // A session that answers when the test says so.
  auto held = test::FakeURLSession::make();
  // The queued reply is held back until completeNext(), which gives the test a stable moment in
  // which the download is running. The fake goes in after openChat(), since connecting needs the
  // real backend.
  held->holdCompletions(true);
  held->enqueueReply(test::ScriptedReply::status(200, "<html>transcript</html>"));
  HTTPClient::setSession(held);
  auto screen = std::make_shared<DownloadChatViewController>(DownloadFormat::html);
  navigation->pushViewController(screen, false);
  settle();
  EXPECT_TRUE(screen->activityIndicatorView()->isAnimating());
  EXPECT_EQ(screen->navigationItem()->rightBarButtonItem(), nullptr);
  ASSERT_TRUE(held->completeNext());
  settle();
  EXPECT_FALSE(screen->activityIndicatorView()->isAnimating());
  // Asserted rather than expected, because the button is dereferenced for the tap below.
  ASSERT_EQ(screen->navigationItem()->rightBarButtonItem(), screen->shareButton());
  EXPECT_EQ(contentsOf(transcript(".html")), "<html>transcript</html>");

  ASSERT_TRUE(ui::Simulator::tapBarButtonItem(*screen->shareButton()));
  settle();
  auto sheet = std::dynamic_pointer_cast<ui::ActivityViewController>(screen->presentedViewController());
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->activityItems(), std::vector<ui::ActivityItem>{*ui::fileURL(transcript(".html"))});
  HTTPClient::setSession(nullptr);
}

TEST_F(TranscriptDownloadTest, DownloadingAgainReplacesTheFileAndLeavesNothingElse) {
  openChat();
  say("First question");
  open(DownloadFormat::html);
  navigation->popViewController(false);
  say("Second question");
  open(DownloadFormat::html);

  const auto content = contentsOf(transcript(".html"));
  EXPECT_NE(content.find("Second question"), std::string::npos);
  // The whole directory is listed and compared with one path, so a second copy or a temporary file
  // left by either download would fail the test.
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(platform::FileLocations::cachesDirectory())) {
    files.push_back(entry.path());
  }
  EXPECT_EQ(files, std::vector<std::filesystem::path>{transcript(".html")});
}

TEST_F(TranscriptDownloadTest, AFailedDownloadShowsTheAlertAndKeepsTheEarlierFile) {
  openChat();
  say("Kept question");
  // The first download succeeds and leaves a file, which the failing one after it must not empty,
  // remove or overwrite.
  open(DownloadFormat::json);
  const auto earlier = contentsOf(transcript(".json"));
  navigation->popViewController(false);
  backend_->fail("privacy/export/json", 500);

  auto screen = open(DownloadFormat::json);
  expectFailureAlert();
  EXPECT_EQ(contentsOf(transcript(".json")), earlier);
  // The earlier file still exists, but the new screen must not load it as if it were its own
  // result.
  EXPECT_TRUE(screen->webView()->loads().empty());
  EXPECT_EQ(screen->navigationItem()->rightBarButtonItem(), nullptr);
  EXPECT_TRUE(ui::Simulator::tapAlertAction("OK"));
  settle();
  // Tapping OK removes the alert only; the transcript screen stays on top of the stack.
  EXPECT_EQ(navigation->topViewController(), screen);
}

TEST_F(TranscriptDownloadTest, WithoutAChatTheAlertIsShownAndNothingIsAsked) {
  // openChat() is left out on purpose, so the refusal has to come before a request is made, as the
  // empty request log shows.
  auto screen = open(DownloadFormat::html);
  expectFailureAlert();
  EXPECT_TRUE(backend_->requests("privacy/export/html").empty());
  EXPECT_FALSE(std::filesystem::exists(transcript(".html")));
}

TEST_F(TranscriptDownloadTest, WithoutACachesDirectoryTheDownloadIsRefusedWithTheAlert) {
  openChat();
  // A plain file where the caches directory should be.
  const auto blocked = fileLocations.files / "not-a-directory";
  std::filesystem::create_directories(fileLocations.files);
  std::ofstream(blocked) << "x";
  // A directory cannot be created below a plain file, so this path stays unusable however the
  // download tries to prepare it.
  platform::FileLocations::setCachesDirectory(blocked / "Caches");

  auto screen = open(DownloadFormat::html);
  expectFailureAlert();
  EXPECT_EQ(screen->presenter()->fileURL(), std::nullopt);
  // Called directly to see the error itself, which the screen shows only as an alert. The empty
  // log below then covers both attempts.
  auto refused = test::waitFor(screen->presenter()->downloadChat());
  EXPECT_TRUE(refused.error);
  EXPECT_TRUE(backend_->requests("privacy/export/html").empty());
  settle();
  EXPECT_EQ(screen->navigationItem()->rightBarButtonItem(), nullptr);
}

TEST_F(TranscriptDownloadTest, AScreenClosedBeforeTheAnswerIsLeftAlone) {
  openChat();
  std::weak_ptr<DownloadChatViewController> closed;
  {
    auto screen = std::make_shared<DownloadChatViewController>(DownloadFormat::html);
    // Watches the screen without owning it: once popped and out of this block, it may not be kept
    // alive by its download.
    closed = screen;
    navigation->pushViewController(screen, false);
    settle();
    navigation->popViewController(false);
    settle();
  }
  EXPECT_TRUE(closed.expired());
  // The download goes on without its screen, so the file's arrival marks the moment after which an
  // unwanted alert could appear.
  ASSERT_TRUE(platform::dispatch::MainLoop::shared().runUntil(
      [&] { return std::filesystem::exists(transcript(".html")); }, 10));
  settle();
  EXPECT_EQ(shownAlert(), nullptr);
}

}  // namespace
}  // namespace talvik::testing
