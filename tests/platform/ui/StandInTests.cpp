/*
 * Exercises the UI classes that tests control in place of system services: web view, players,
 * pickers, permissions, display link and link opening. In most tests a request is made as an app
 * would make it, the test supplies the outcome through a simulate, finish or set call, and
 * recording delegates show what came back. Answers may be delivered later or on another thread, so
 * the clock is run before results are read. Much of the state is shared by the whole process, and
 * the fixture resets it after each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "UiTestSupport.hpp"
#include "platform/dispatch/MainLoop.hpp"
#include "platform/ui/app/DisplayLink.hpp"
#include "platform/ui/pickers/DocumentPickerViewController.hpp"
#include "platform/ui/pickers/ImagePickerController.hpp"
#include "platform/ui/pickers/PermissionProvider.hpp"
#include "platform/ui/pickers/PhotoPickerViewController.hpp"
#include "platform/ui/media/PlayerLayer.hpp"
#include "platform/ui/media/PlayerViewController.hpp"
#include "platform/graphics/Screen.hpp"
#include "platform/ui/screens/WebView.hpp"

using namespace ui;
using platform::URL;
using ui::test::UiTest;

namespace {

// Writes the navigation callbacks into one log, so that a test can check their order as well as
// their number. Failures are logged by domain only: errors -1009 and -1001 look alike except for
// the "provisional" in the prefix.
struct RecordingNavigation : WebViewNavigationDelegate {
  void didStartProvisionalNavigation(WebView&, const Navigation&) override { log.push_back("start"); }
  void didCommit(WebView&, const Navigation&) override { log.push_back("commit"); }
  void didFinish(WebView& view, const Navigation&) override {
    log.push_back("finish");
    if (onFinish) onFinish(view);
  }
  void didFail(WebView&, const Navigation&, const Error& error) override { log.push_back("fail " + error.domain); }
  void didFailProvisionalNavigation(WebView&, const Navigation&, const Error& error) override {
    log.push_back("fail provisional " + error.domain);
  }
  void decidePolicy(WebView&, const NavigationAction& action,
                    std::function<void(NavigationActionPolicy)> decide) override {
    log.push_back("decide " + action.url.absoluteString());
    // Answers at once and allows https only, so a mailto link is logged but starts no load.
    decide(action.url.scheme() == "https" ? NavigationActionPolicy::allow : NavigationActionPolicy::cancel);
  }
  std::vector<std::string> log;
  std::function<void(WebView&)> onFinish;
};

struct Bridge : ScriptMessageHandler {
  void didReceiveScriptMessage(UserContentController&, const ScriptMessage& message) override {
    received.push_back(message.name + " " + message.body.dump());
  }
  std::vector<std::string> received;
};

// Dereferences the parse result without a check, so it may only be given text that parses as a
// URL.
URL url(const std::string& text) { return *URL::parse(text); }

}  // namespace

class StandInTest : public UiTest {
protected:
  // These settings outlive a test object. GoogleTest calls TearDown after a failed ASSERT too, so
  // a test that stops early does not leave its settings to the next one. The base class is torn
  // down last.
  void TearDown() override {
    WebView::setHeadlessEngineEnabled(false);
    PermissionProvider::shared().reset();
    ImagePickerController::resetAvailability();
    Screen::main().reset();
    UiTest::TearDown();
  }
};

TEST_F(StandInTest, SvgPageMeasuredAndSnapshotAsTheRendererDrivesIt) {
  WebView::setHeadlessEngineEnabled(true);
  auto webView = WebView::make();
  auto navigation = std::make_shared<RecordingNavigation>();
  webView->setNavigationDelegate(navigation);
  std::shared_ptr<Image> snapshot;
  // The page is measured in steps, each started from the callback of the one before: width,
  // height, frame, snapshot. The frame must be set before the snapshot, whose size of 120 by 40
  // comes from it.
  navigation->onFinish = [&](WebView& view) {
    view.evaluateJavaScript("document.documentElement.scrollWidth", [&](auto width, auto) {
      // The width is captured by value because it is a parameter of the outer callback and may be
      // gone when this one runs.
      view.evaluateJavaScript("document.documentElement.scrollHeight", [&, width](auto height, auto) {
        // A failed ASSERT leaves only this callback. The snapshot then stays null, and the check
        // after the clock has run stops the test.
        ASSERT_TRUE(width && height && width->is_number() && height->is_number());
        view.setFrame(Rect::make(0, 0, width->template get<double>(), height->template get<double>()));
        view.takeSnapshot([&](std::shared_ptr<Image> image, std::optional<Error>) { snapshot = image; });
      });
    });
  };
  webView->loadHTMLString(
      "<html>\n<body>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"40\">"
      "<rect width=\"120\" height=\"40\" fill=\"#00ff00\"/></svg>\n</body>\n</html>",
      std::nullopt);
  clock.runUntilIdle();

  EXPECT_EQ(navigation->log, (std::vector<std::string>{"start", "commit", "finish"}));
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->size(), (Size{120, 40}));
  EXPECT_EQ(snapshot->provenance().kind, ImageProvenance::Kind::snapshot);
  // Channel 1 is green, which the fill #00ff00 sets to 255. This shows that the page was really
  // drawn and not only measured.
  EXPECT_EQ(snapshot->bitmap()->pixel(10, 10)[1], 255);
  EXPECT_EQ(webView->url()->absoluteString(), "about:blank");
}

TEST_F(StandInTest, WebViewRecordsWhatItIsAskedAndTestsDriveThePage) {
  // The headless engine is off here, so nothing happens in the page by itself. Loads are only
  // recorded, and scripts and snapshots wait until the test finishes them.
  auto configuration = WebViewConfiguration::make();
  configuration->allowsInlineMediaPlayback = true;
  auto bridge = std::make_shared<Bridge>();
  configuration->userContentController->add(bridge, "talvik");
  auto webView = WebView::make({}, configuration);
  auto navigation = std::make_shared<RecordingNavigation>();
  webView->setNavigationDelegate(navigation);

  webView->loadHTMLString("<p>x</p>", url("https://base.example/"));
  webView->load(platform::net::URLRequest(url("https://chat.example/page"), 30),
                URLRequestCachePolicy::reloadIgnoringLocalCacheData);
  webView->loadFileURL(url("file:///tmp/t.html"), url("file:///tmp/"));
  webView->load("hello", "text/*", "utf-8", url("https://api.example/attachment/a"));
  ASSERT_EQ(webView->loads().size(), 4u);
  EXPECT_EQ(webView->loads()[1].cachePolicy, URLRequestCachePolicy::reloadIgnoringLocalCacheData);
  EXPECT_EQ(webView->loads()[1].timeoutInterval, 30);
  EXPECT_EQ(webView->loads()[2].readAccessURL, url("file:///tmp/"));
  EXPECT_EQ(webView->loads()[3].mimeType, "text/*");
  // The address follows the latest load at once, although no navigation callback has come.
  EXPECT_EQ(webView->url(), url("https://api.example/attachment/a"));
  EXPECT_TRUE(navigation->log.empty());

  std::vector<std::string> results;
  webView->evaluateJavaScript("document.body.scrollWidth", [&](auto result, auto error) {
    results.push_back(result ? result->dump() : "error " + error->localizedDescription);
  });
  webView->evaluateJavaScript("broken(", [&](auto result, auto error) {
    results.push_back(result ? result->dump() : "error " + error->localizedDescription);
  });
  // Results go to the waiting scripts in the order they were asked: 320 to the first, the error to
  // the second. The third call returns false because no script is waiting any more.
  EXPECT_TRUE(webView->finishScript(320));
  EXPECT_TRUE(webView->finishScript(std::nullopt, Error{"WKErrorDomain", 4, "A JavaScript exception occurred"}));
  EXPECT_FALSE(webView->finishScript(1));
  EXPECT_EQ(results, (std::vector<std::string>{"320", "error A JavaScript exception occurred"}));
  EXPECT_EQ(webView->evaluatedScripts(), (std::vector<std::string>{"document.body.scrollWidth", "broken("}));

  EXPECT_TRUE(webView->simulateScriptMessage("talvik", {{"event", "ready"}}));
  // No handler was added under this name, so the message is not delivered and the bridge holds
  // just the first one.
  EXPECT_FALSE(webView->simulateScriptMessage("other", nullptr));
  EXPECT_EQ(bridge->received, (std::vector<std::string>{R"(talvik {"event":"ready"})"}));

  webView->simulateNavigationAction({url("mailto:a@b.example"), NavigationType::linkActivated});
  webView->simulateNavigationAction({url("https://ok.example/"), NavigationType::linkActivated});
  // Four loads came from the calls above and one from the allowed https link. The cancelled mailto
  // link added none.
  EXPECT_EQ(webView->loads().size(), 5u);
  webView->simulateFailure({"NSURLErrorDomain", -1009, "offline"}, true);
  webView->simulateFailure({"NSURLErrorDomain", -1001, "timed out"}, false);
  EXPECT_EQ(navigation->log, (std::vector<std::string>{"decide mailto:a@b.example", "decide https://ok.example/",
                                                       "fail provisional NSURLErrorDomain", "fail NSURLErrorDomain"}));

  std::optional<Error> snapshotError;
  webView->takeSnapshot([&](auto image, auto error) {
    EXPECT_FALSE(image);
    snapshotError = error;
  });
  // Running the clock does not complete the snapshot: it stays pending until finishSnapshot gives
  // the callback an image or an error.
  clock.runUntilIdle();
  EXPECT_EQ(webView->pendingSnapshotCount(), 1u);
  webView->finishSnapshot(nullptr, Error{"WKErrorDomain", 1, "no snapshot"});
  EXPECT_EQ(snapshotError->localizedDescription, "no snapshot");
}

TEST_F(StandInTest, PlayersRecordAndTheFullScreenPlayerEnds) {
  auto player = Player::make(url("https://video.example/a.mp4"));
  auto layer = PlayerLayer::make(player);
  layer->setVideoGravity(VideoGravity::resizeAspectFill);
  player->play();
  EXPECT_TRUE(player->isPlaying());
  EXPECT_EQ(layer->player(), player);

  struct Ending : PlayerViewControllerDelegate {
    void willEndFullScreenPresentation(PlayerViewController&) override { ++ended; }
    int ended = 0;
  };
  auto root = ViewController::make();
  showWindow(root);
  auto controller = PlayerViewController::make();
  auto ending = std::make_shared<Ending>();
  controller->setDelegate(ending);
  controller->setPlayer(player);
  root->present(controller, true, [&] { player->play(); });
  clock.advance(ViewController::transitionDuration);
  // One play came from the direct call and one from the completion of the presentation, which has
  // run once the transition time is over.
  EXPECT_EQ(player->playCount(), 2);
  // Ending full screen tells the delegate and also dismisses the controller, so after another
  // transition the root presents nothing.
  controller->simulateEndFullScreen();
  clock.advance(ViewController::transitionDuration);
  EXPECT_EQ(ending->ended, 1);
  EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(StandInTest, PickersHandBackScriptedChoices) {
  EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::photoLibrary));
  EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::camera));
  ImagePickerController::setSourceTypeAvailable(ImagePickerSourceType::camera, true);
  EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::camera));

  struct PhotoDelegate : PhotoPickerViewControllerDelegate {
    void didFinishPicking(PhotoPickerViewController&, const std::vector<PhotoPickerResult>& results) override {
      for (const auto& result : results) {
        if (!result.itemProvider->canLoadImage()) {
          outcomes.push_back("no image");
          continue;
        }
        result.itemProvider->loadImage([this](std::shared_ptr<Image> image, std::optional<Error> error) {
          // The thread is noted before the hop to the main queue, because inside the queued block
          // the answer would always be the main thread. Appending there keeps loads that finish
          // together from changing the vector at the same time.
          bool onMain = platform::dispatch::MainLoop::isMainThread();
          platform::dispatch::Queue::main()->async([this, image, error, onMain] {
            outcomes.push_back(std::string(onMain ? "main " : "background ") +
                               (image ? "image" : "error " + error->localizedDescription));
          });
        });
      }
    }
    std::vector<std::string> outcomes;
  };
  auto picker = PhotoPickerViewController::make({PhotoPickerFilter::images, 5});
  auto photos = std::make_shared<PhotoDelegate>();
  picker->setDelegate(photos);
  picker->simulatePick({{ItemProvider::withImage(Image::placeholder({4, 4}), "IMG_1.png"), std::nullopt},
                        {ItemProvider::failing({"PHPickerErrorDomain", 1, "gone"}), std::nullopt},
                        {ItemProvider::withoutImage(), std::nullopt}});
  clock.runUntilIdle();
  // The loads may finish in any order, so the outcomes are sorted to make the comparison stable.
  std::sort(photos->outcomes.begin(), photos->outcomes.end());
  EXPECT_EQ(photos->outcomes, (std::vector<std::string>{"background error gone", "background image", "no image"}));

  // The copies are there while the delegate is told, and gone after.
  struct Documents : DocumentPickerDelegate {
    void didPickDocuments(DocumentPickerViewController&, const std::vector<URL>& urls) override {
      // Replaces the earlier list, so picked shows the latest call only. After a pick of
      // archive.zip alone it is empty, which shows that the delegate was told, with an empty list.
      picked = urls;
      contents.clear();
      for (const auto& url : urls) {
        std::ifstream copied(url.path());
        contents.emplace_back(std::istreambuf_iterator<char>(copied), std::istreambuf_iterator<char>());
      }
    }
    std::vector<URL> picked;
    std::vector<std::string> contents;
  };
  auto directory = std::filesystem::temp_directory_path() / "talvik-picker-test";
  std::filesystem::create_directories(directory);
  // Each stream is a temporary that closes at the end of its statement, so the contents are on
  // disk before the picker copies the files. The upper-case extension checks that types are
  // matched without regard to case.
  std::ofstream(directory / "Report.PDF") << "%PDF-1.4";
  std::ofstream(directory / "notes.txt") << "notes";
  std::ofstream(directory / "archive.zip") << "PK";
  auto documents = DocumentPickerViewController::make({UTType::image(), UTType::pdf(), UTType::plainText()}, true);
  auto delegate = std::make_shared<Documents>();
  documents->setDelegate(delegate);
  // Both files are of offered types, yet only the first comes back.
  documents->simulatePick({directory / "Report.PDF", directory / "notes.txt"});
  ASSERT_EQ(delegate->picked.size(), 1u);
  EXPECT_EQ(delegate->picked[0].lastPathComponent(), "Report.PDF");
  std::filesystem::path copy = delegate->picked[0].path();
  EXPECT_NE(copy.parent_path(), directory);
  EXPECT_EQ(delegate->contents, std::vector<std::string>{"%PDF-1.4"});
  // The directory made for the copy is gone too, not just the file in it.
  EXPECT_FALSE(std::filesystem::exists(copy.parent_path())) << copy;
  // A file of a type the picker does not offer cannot be picked.
  documents->simulatePick({directory / "archive.zip", directory / "notes.txt"});
  ASSERT_EQ(delegate->picked.size(), 1u);
  EXPECT_EQ(delegate->picked[0].lastPathComponent(), "notes.txt");
  documents->simulatePick({directory / "archive.zip"});
  EXPECT_TRUE(delegate->picked.empty());
  std::filesystem::remove_all(directory);
}

TEST_F(StandInTest, PermissionsAnswerFromScriptedStates) {
  auto& permissions = PermissionProvider::shared();
  // The scripted answer counts only while the status is not yet determined. With a status of
  // denied, an answer of true still gives false and leaves the status denied.
  const struct {
    AuthorizationStatus before;
    bool answer;
    bool granted;
    AuthorizationStatus after;
  } cases[] = {
      {AuthorizationStatus::notDetermined, true, true, AuthorizationStatus::authorized},
      {AuthorizationStatus::notDetermined, false, false, AuthorizationStatus::denied},
      {AuthorizationStatus::denied, true, false, AuthorizationStatus::denied},
      {AuthorizationStatus::authorized, false, true, AuthorizationStatus::authorized},
  };
  for (const auto& c : cases) {
    permissions.setCameraStatus(c.before);
    permissions.setCameraRequestAnswer(c.answer);
    // Both start values make a callback that never runs fail the test: an empty optional differs
    // from true and from false, and onMain would stay true.
    std::optional<bool> granted;
    bool onMain = true;
    permissions.requestCameraAccess([&](bool answer) {
      onMain = platform::dispatch::MainLoop::isMainThread();
      granted = answer;
    });
    clock.runUntilIdle();
    EXPECT_EQ(granted, c.granted);
    EXPECT_FALSE(onMain);
    EXPECT_EQ(permissions.cameraStatus(), c.after);
  }
  permissions.setPhotoLibraryRequestAnswer(AuthorizationStatus::limited);
  std::optional<AuthorizationStatus> status;
  permissions.requestPhotoLibraryAuthorization([&](AuthorizationStatus answer) { status = answer; });
  clock.runUntilIdle();
  EXPECT_EQ(status, AuthorizationStatus::limited);
  EXPECT_EQ(permissions.photoLibraryStatus(), AuthorizationStatus::limited);
  // Fixes the number behind the enumerator, which a change in the order of the enumeration could
  // alter unnoticed.
  EXPECT_EQ(static_cast<int>(*status), 4);
}

TEST_F(StandInTest, DisplayLinkTicksAtTheScreenRate) {
  // A preferred rate of 0 means the screen's own rate, so 120 and 0 give 120 ticks in a second,
  // while 120 and 30 give 30.
  const struct {
    int screenRate;
    int preferred;
    std::size_t ticksPerSecond;
  } cases[] = {{60, 0, 60}, {120, 0, 120}, {120, 30, 30}};
  for (const auto& c : cases) {
    Screen::main().setMaximumFramesPerSecond(c.screenRate);
    auto link = DisplayLink::make(nullptr);
    link->setPreferredFramesPerSecond(c.preferred);
    link->add();
    // The extra microsecond makes sure that a tick due exactly at one second is counted even if
    // adding up the intervals rounds slightly past it.
    clock.advance(1.0 + 1e-6);
    EXPECT_EQ(link->tickCount(), c.ticksPerSecond) << c.screenRate << " " << c.preferred;
    // Stops this link before the next case sets another screen rate and advances the same clock.
    link->invalidate();
  }

  Screen::main().setMaximumFramesPerSecond(60);
  std::size_t ticks = 0;
  auto link = DisplayLink::make([&](DisplayLink&) { ++ticks; });
  link->add();
  clock.advance(0.1 + 1e-6);
  EXPECT_EQ(ticks, 6u);
  link->setPaused(true);
  clock.advance(0.1);
  EXPECT_EQ(ticks, 6u);
  // The link is resumed first, so that the missing ticks below can only come from dropping the
  // handle and not from the pause.
  link->setPaused(false);
  link.reset();  // the last handle gone: no more ticks
  clock.advance(0.1);
  EXPECT_EQ(ticks, 6u);
}

// A main loop held up for half a second owes a 60 Hz link thirty frames: it
// draws one then, and the six of the next 0.1 s at the screen's pace.
TEST_F(StandInTest, AHeldUpDisplayLinkDrawsOneFrameNotABurst) {
  Screen::main().setMaximumFramesPerSecond(60);
  std::size_t ticks = 0;
  auto link = DisplayLink::make([&](DisplayLink&) { ++ticks; });
  link->add();
  clock.stall(0.5);
  // Runs what is already due without moving time on, which gives the single late frame.
  clock.advance(0);
  EXPECT_EQ(ticks, 1u);
  clock.advance(0.1 + 1e-6);
  // The late frame and the six of the next 0.1 s make seven. Catching up on the missed thirty
  // would give far more.
  EXPECT_EQ(ticks, 7u);
}

TEST_F(StandInTest, ApplicationHandsLinksToAnInstalledOpener) {
  struct Opener : platform::URLOpener {
    bool canOpen(const URL& url) const override { return url.scheme() == "https"; }
    bool open(const URL& url) override {
      opened.push_back(url.absoluteString());
      return true;
    }
    std::vector<std::string> opened;
  };
  auto& application = Application::shared();
  // No opener is installed yet: the link is recorded by the application but is not handed to the
  // opener set later.
  application.open(url("https://before.example"));
  auto opener = std::make_shared<Opener>();
  application.setURLOpener(opener);
  EXPECT_FALSE(application.canOpenURL(url("app-settings:")));
  std::optional<bool> result;
  application.open(url("https://example.com/help"), [&](bool success) { result = success; });
  application.open(url("ftp://example.com/file"));
  clock.runUntilIdle();
  EXPECT_EQ(result, true);
  // The ftp link is missing because canOpen accepts https only, so open is not called for it.
  EXPECT_EQ(opener->opened, (std::vector<std::string>{"https://example.com/help"}));
  // The application records each link it was asked to open, whether or not it was handed on: the
  // one before the opener, the https one and the ftp one. The exact count needs the shared
  // application to start this test with no links recorded.
  EXPECT_EQ(application.openedURLs().size(), 3u);
}
