/*
 * Presents the file preview inside a navigation controller and follows one attachment from its
 * fetch to the web view, then to the closing of the screen. The base fixture presents the screen
 * and empties the shared URL cache around a test. One derived fixture puts a scripted session into
 * HTTPClient, so a test picks the reply and the moment it arrives. The other uploads a file to a
 * dev backend and reads it back through the same screen. Both replace process-wide state, so their
 * destructors undo it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/api/HTTPClient.hpp"
#include "Talvik/ui/navigation/FilePreviewViewController.hpp"
#include "platform/dispatch/MainLoop.hpp"
#include "platform/net/http/URLCache.hpp"
#include "platform/ui/screens/NavigationController.hpp"
#include "tests/api/ApiTestSupport.hpp"
#include "tests/support/DevBackend.hpp"
#include "tests/support/FakeURLSession.hpp"
#include "tests/ui/kit/KitTestSupport.hpp"

namespace talvik::testing {
namespace {

// The default path equals the one the tests pass to fileAddress, so the scripted reply and the
// preview's request meet at the same URL.
Attachment attachment(FileFormat format, const std::string& storagePath = "chats/c1/a1/file") {
  return Attachment{.id = "a1", .name = "Report", .format = format, .storagePath = storagePath};
}

// The file preview presented as the chat presents it.
class FilePreviewTest : public KitTest {
protected:
  // The cache is shared by the whole process. Emptying it before and after a test keeps a body
  // fetched in one test from answering a request in another.
  FilePreviewTest() { platform::net::URLCache::shared()->removeAllCachedResponses(); }
  ~FilePreviewTest() override { platform::net::URLCache::shared()->removeAllCachedResponses(); }

  // Settling before the return means a scripted reply has already been handled, so callers can
  // look at the loads, or at a preview that closed itself, straight away. With held completions or
  // a real backend the fetch may still be open here.
  std::shared_ptr<FilePreviewViewController> present(Attachment file, std::string token = "chat-token") {
    auto preview = std::make_shared<FilePreviewViewController>(std::move(file), std::move(token));
    navigation = ui::NavigationController::make(preview);
    root->present(navigation, false);
    settle();
    return preview;
  }

  // Holds the controller that owns the preview and is replaced by the next present. A test that
  // wants the preview destroyed must reset it.
  std::shared_ptr<ui::NavigationController> navigation;
};

// Against a scripted session; only the base address comes from the configuration.
class ScriptedFilePreviewTest : public FilePreviewTest {
protected:
  // Members are initialised before the constructor body runs, so the session and the configuration
  // both exist when HTTPClient receives the session.
  ScriptedFilePreviewTest() { HTTPClient::setSession(backend); }
  ~ScriptedFilePreviewTest() override { HTTPClient::setSession(nullptr); }

  static std::string fileAddress(const std::string& storagePath) {
    return "http://127.0.0.1:1/api/attachment/" + storagePath;
  }

  test::BackendConfig config{1};
  std::shared_ptr<test::FakeURLSession> backend = test::FakeURLSession::make();
};

TEST_F(ScriptedFilePreviewTest, TheFileIsShownWithTheTypeOfItsFormatAndItsOwnAddressAsBase) {
  struct Case {
    FileFormat format;
    std::string mimeType;
  };
  // An unsupported format is still loaded as data, just with an empty MIME type. Text uses a
  // wildcard subtype.
  const Case cases[] = {{FileFormat::txt, "text/*"},
                        {FileFormat::pdf, "application/pdf"},
                        {FileFormat::jpeg, "image/jpeg"},
                        {FileFormat::png, "image/png"},
                        {FileFormat::unsupported, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mimeType);
    backend->setReply(fileAddress("chats/c1/a1/file"), test::ScriptedReply::status(200, "file bytes"));
    auto preview = present(attachment(c.format));
    // Stops the test here if nothing was loaded, because back() on an empty list is undefined.
    ASSERT_FALSE(preview->webView()->loads().empty());
    const auto& load = preview->webView()->loads().back();
    EXPECT_EQ(load.kind, ui::WebViewLoad::Kind::data);
    EXPECT_EQ(load.content, "file bytes");
    EXPECT_EQ(load.mimeType, c.mimeType);
    EXPECT_EQ(load.characterEncodingName, "utf-8");
    ASSERT_TRUE(load.baseURL);
    EXPECT_EQ(load.baseURL->absoluteString(), fileAddress("chats/c1/a1/file"));
    const auto request = backend->lastCall()->request;
    EXPECT_EQ(request.url->absoluteString(), fileAddress("chats/c1/a1/file"));
    EXPECT_EQ(request.value("talvik-chatbubble-token"), "chat-token");
    // Clears the root so that the next format can be presented on it.
    root->dismiss(false);
    settle();
  }
}

// The script in the body is not what gets checked: the test reads the web view's settings, then
// closes the screen through its bar button.
TEST_F(ScriptedFilePreviewTest, ThePreviewRunsNoScriptsAndLooksPlain) {
  backend->setReply(fileAddress("chats/c1/a1/file"), test::ScriptedReply::status(200, "<script>alert(1)</script>"));
  auto preview = present(attachment(FileFormat::txt));
  EXPECT_FALSE(preview->webView()->configuration()->preferences.javaScriptEnabled);
  EXPECT_FALSE(preview->webView()->configuration()->preferences.javaScriptCanOpenWindowsAutomatically);
  EXPECT_FALSE(preview->webView()->allowsLinkPreview());
  EXPECT_EQ(preview->title(), "Report");
  EXPECT_EQ(preview->view()->backgroundColor(), ui::Color::white());
  EXPECT_EQ(navigation->navigationBar()->ownTintColor(), ui::Color::black());
  EXPECT_EQ(navigation->navigationBar()->standardAppearance()->titleForegroundColor(), ui::Color::black());
  auto close = preview->navigationItem()->rightBarButtonItem();
  ASSERT_TRUE(close);
  EXPECT_EQ(close->title(), "Cancel");
  EXPECT_TRUE(close->press());
  settle();
  EXPECT_EQ(root->presentedViewController(), nullptr);
}

// The closing happens while present settles, so the root is already empty when it returns. The
// returned pointer keeps the closed preview alive for the last check. The case without a token is
// scripted with a 200 reply, so the empty token alone must cause the closing.
TEST_F(ScriptedFilePreviewTest, AFailedFetchClosesThePreview) {
  struct Case {
    std::string name;
    test::ScriptedReply reply;
    std::string token;
  };
  const std::vector<Case> cases{
      {"status 404", test::ScriptedReply::status(404), "chat-token"},
      {"transport failure", test::ScriptedReply::failure({platform::net::NetworkError::Kind::connection, 0, "refused"}),
       "chat-token"},
      {"no chat token", test::ScriptedReply::status(200, "bytes"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend->setReply(fileAddress("chats/c1/a1/file"), c.reply);
    auto preview = present(attachment(FileFormat::pdf), c.token);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_TRUE(preview->webView()->loads().empty());
  }
}

TEST_F(ScriptedFilePreviewTest, AFetchSettlingAfterThePreviewClosedIsDropped) {
  backend->holdCompletions(true);
  backend->setReply(fileAddress("chats/c1/a1/file"), test::ScriptedReply::status(200, "late"));
  // Keeps a weak reference only; the pointer returned by present dies at the end of this
  // statement.
  std::weak_ptr<FilePreviewViewController> closed = present(attachment(FileFormat::txt));
  ASSERT_EQ(backend->pendingCount(), 1u);
  closed.lock()->navigationItem()->rightBarButtonItem()->press();
  advance(ui::ViewController::transitionDuration);
  // Drops the fixture's own reference once the closing transition has run. The preview must then
  // be gone even though its fetch is still pending, which shows that the fetch does not keep it
  // alive.
  navigation.reset();
  EXPECT_TRUE(closed.expired());

  // The reply now arrives for a destroyed preview and must have no effect.
  backend->completeAll();
  settle();
  EXPECT_EQ(root->presentedViewController(), nullptr);
}

// Against the dev backend: an uploaded file comes back intact.
class BackendFilePreviewTest : public FilePreviewTest {
protected:
  // One backend serves the whole suite. It is created before the first fixture, which config
  // relies on when it reads the port.
  static void SetUpTestSuite() { backend_ = std::make_unique<test::DevBackend>(); }
  static void TearDownTestSuite() { backend_.reset(); }

  BackendFilePreviewTest() {
    backend_->reset(true);
    HTTPClient::setSession(nullptr);
    ChatAPI::setSessionSource(session);
  }
  ~BackendFilePreviewTest() override { ChatAPI::setSessionSource(nullptr); }

  static inline std::unique_ptr<test::DevBackend> backend_;
  test::BackendConfig config{backend_->port()};
  std::shared_ptr<test::FakeChatSession> session = std::make_shared<test::FakeChatSession>();
};

TEST_F(BackendFilePreviewTest, AnUploadedFileIsShownByteForByte) {
  auto connected = test::waitFor(ChatAPI::connect());
  ASSERT_TRUE(connected.value);
  // ChatAPI takes its session from the source set in the constructor, so the fields from the
  // connect reply are filled in before the upload.
  session->token = connected.value->token;
  session->id = connected.value->chatID;
  session->bot = "1001";
  // The umlauts take two bytes each in UTF-8, so a wrong conversion on the way would change the
  // text.
  const std::string text = "Line one\nLine two: ÄÖÜ\n";
  AttachmentRequest file{Data(text.begin(), text.end()), "notes.txt", FileFormat::txt};
  auto uploaded = test::waitFor(ChatAPI::uploadFile(file, AttachmentUploadContext::inputField("tmp-1")));
  ASSERT_TRUE(uploaded.value);
  auto stored = Attachment::from(uploaded.value->attachments.at(0));

  auto preview = present(stored, *session->token);
  // A real transfer can outlast settle, so the main loop runs until the web view has a load or the
  // limit is reached.
  ASSERT_TRUE(
      platform::dispatch::MainLoop::shared().runUntil([&] { return !preview->webView()->loads().empty(); }, 10));
  const auto& load = preview->webView()->loads().back();
  EXPECT_EQ(load.content, text);
  EXPECT_EQ(load.mimeType, "text/*");
  EXPECT_EQ(backend_->requests("attachment").size(), 1u);
}

}  // namespace
}  // namespace talvik::testing
