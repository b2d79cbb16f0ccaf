#include <gtest/gtest.h>

#include "Talvik/api/AttachmentError.hpp"
#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/ui/chat/FormSubmission.hpp"
#include "Talvik/api/HTTPClient.hpp"
#include "Talvik/api/appearance/ThemeManager.hpp"
#include "Talvik/ui/chat/ChatViewController.hpp"
#include "platform/dispatch/MainLoop.hpp"
#include "platform/net/URLCache.hpp"
#include "platform/ui/Bitmap.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/ProgrammingError.hpp"
#include "platform/ui/Simulator.hpp"
#include "platform/ui/Window.hpp"
#include "tests/api/ApiTestSupport.hpp"
#include "tests/client/ClientTestSupport.hpp"
#include "tests/support/DevBackend.hpp"
#include "tests/support/OwnFileLocations.hpp"
#include "tests/support/ToolkitTestHelpers.hpp"

namespace talvik::testing {
namespace {

// The chat screen of a started client, talking to the dev backend.
class ChatFormDevBackendTest : public ClientTest {
protected:
  static void SetUpTestSuite() { backend_ = std::make_unique<test::DevBackend>(); }
  static void TearDownTestSuite() { backend_.reset(); }

  ChatFormDevBackendTest() {
    backend_->reset(true);
    previousHandler_ = recordProgrammingErrors(programmingErrors);
    HTTPClient::setSession(nullptr);
    platform::net::URLCache::shared()->removeAllCachedResponses();
    startClient();
    ChatAPI::setSessionSource(chat);
    window->makeKeyAndVisible();
  }

  ~ChatFormDevBackendTest() override {
    window->setRootViewController(ui::ViewController::make());
    screen.reset();
    pump([] { return false; }, 0.5);
    ChatAPI::setSessionSource(nullptr);
    expectNoProgrammingErrors(programmingErrors, previousHandler_);
    ui::NotificationCenter::defaultCenter()->removeAllObservers();
  }

  // Runs the main loop and virtual time together until `done`, for at most
  // `seconds` of real time.
  bool pump(const std::function<bool()>& done, double seconds = 10.0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      clock.advance(0.02);
      if (platform::dispatch::MainLoop::shared().runUntil(done, 0.02)) return true;
    }
    return done();
  }

  void connect() {
    auto connected = test::waitFor(ChatAPI::connect());
    ASSERT_TRUE(connected.value);
    chat->token = connected.value->token;
    chat->id = connected.value->chatID;
    chat->bot = "1001";
    Session::setChatToken(chat->token);
    Session::setChatId(chat->id);
    Session::setBotId("1001");
  }

  // The bot sends a form; the client merges it from "latest".
  std::shared_ptr<FormDTO> receiveForm(const nlohmann::json& fields) {
    backend_->control("POST", "chats/current/messages",
                      nlohmann::json{{"text", "Tell us more"}, {"form", {{"fields", fields}}}, {"publish", false}});
    auto latest = test::waitFor(ChatAPI::fetchLatestMessages("2000-01-01T00:00:00Z"));
    EXPECT_TRUE(latest.value);
    if (!latest.value) return nullptr;
    TalvikChatClient::shared()->mergeLatestMessages(*latest.value);
    std::shared_ptr<FormDTO> form;
    pump([&] {
      for (const auto& held : Session::shared()->messages()) {
        if (held->form) form = held->form;
      }
      return form != nullptr;
    });
    return form;
  }

  std::shared_ptr<FormCell> formCell() const {
    for (const auto& cell : screen->tableView()->visibleCells()) {
      if (auto form = std::dynamic_pointer_cast<FormCell>(cell)) return form;
    }
    return nullptr;
  }

  static std::unique_ptr<test::DevBackend> backend_;
  test::BackendConfig config{backend_->port()};
  OwnFileLocations fileLocations;
  std::shared_ptr<test::FakeChatSession> chat = std::make_shared<test::FakeChatSession>();
  std::shared_ptr<ui::Window> window = ui::Window::make();
  std::shared_ptr<ChatViewController> screen;
  std::vector<std::string> programmingErrors;

private:
  ui::ProgrammingError::Handler previousHandler_;
};

std::unique_ptr<test::DevBackend> ChatFormDevBackendTest::backend_;

TEST_F(ChatFormDevBackendTest, AFormWithAPhotoAndAFileReachesTheBackendIntact) {
  connect();
  screen = ChatViewController::make();
  window->setRootViewController(ui::NavigationController::make(screen));
  auto form = receiveForm(nlohmann::json::array({{{"slug", "photo"}, {"type", "FILE"}, {"label", "Photo"}},
                                                 {{"slug", "doc"}, {"type", "FILE"}, {"label", "Document"}},
                                                 {{"slug", "name"}, {"label", "Name"}}}));
  ASSERT_TRUE(form);
  ASSERT_TRUE(pump([&] { return formCell() != nullptr; }));

  auto photo = ui::Image::fromBitmap(ui::Bitmap::make(12, 9), 1, ui::ImageOrientation::up, "public.png");
  const std::vector<std::uint8_t> document{'%', 'P', 'D', 'F', '-', '1', '.', '4', 0, 1, 2, 255};
  auto cell = formCell();
  cell->formFields["photo"] = FormFieldValue::image(photo);
  cell->formFields["doc"] = FormFieldValue::fileData(document, "manual.pdf");
  cell->formFields["name"] = FormFieldValue::text("Kim");
  ASSERT_TRUE(ui::Simulator::tap(*cell->buttonSubmit));
  ASSERT_TRUE(pump([&] { return form->state.value() == FormSate::submitted; }));

  const auto submitted = form->submittedFields();
  ASSERT_TRUE(submitted.contains("photo") && submitted.contains("doc"));
  EXPECT_EQ(submitted.at("name"), "Kim");
  auto storedDocument = test::waitFor(ChatAPI::fetchAttachment(submitted.at("doc")));
  ASSERT_TRUE(storedDocument.value);
  EXPECT_EQ(*storedDocument.value, document);
  auto storedPhoto = test::waitFor(ChatAPI::fetchAttachment(submitted.at("photo")));
  ASSERT_TRUE(storedPhoto.value);
  EXPECT_EQ(*storedPhoto.value, *photo->pngData());

  const auto posts = backend_->requests("form/submit");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts.front()["body"]["context"],
            (nlohmann::json{{"photo", submitted.at("photo")}, {"doc", submitted.at("doc")}, {"name", "Kim"}}));
  EXPECT_EQ(posts.front()["status"], 200);
}

TEST_F(ChatFormDevBackendTest, AFileOverTheLimitFailsTheSubmissionBeforeAnythingIsSent) {
  connect();
  auto form = receiveForm(nlohmann::json::array({{{"slug", "small"}, {"type", "FILE"}, {"label", "Small"}},
                                                 {{"slug", "large"}, {"type", "FILE"}, {"label", "Large"}}}));
  ASSERT_TRUE(form);
  backend_->control("DELETE", "requests");
  const FormSubmission::Answers answers{
      {"small", FormFieldValue::fileData(std::vector<std::uint8_t>(10, 't'), "small.txt")},
      {"large", FormFieldValue::fileData(std::vector<std::uint8_t>(AttachmentRequest::maximumPayloadSize + 1, 't'),
                                         "large.txt")}};
  std::optional<Error> failure;
  FormSubmission::start(
      form, "msg-form", answers, [](const FormSubmission::Success&) { ADD_FAILURE() << "submitted"; },
      [&failure](const Error& error) { failure = error; });
  ASSERT_TRUE(pump([&] { return failure.has_value(); }));
  ASSERT_TRUE(failure->is<AttachmentError>());
  EXPECT_EQ(failure->as<AttachmentError>()->errorCase, AttachmentError::Case::fileTooLarge);
  EXPECT_TRUE(backend_->requests("attachment/create").empty());
  EXPECT_TRUE(backend_->requests("form/submit").empty());
  EXPECT_EQ(form->state.value(), FormSate::active);
}

}  // namespace
}  // namespace talvik::testing
