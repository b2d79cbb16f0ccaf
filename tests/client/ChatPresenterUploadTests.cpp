/*
 * Drives a ChatPresenter's uploads against a scripted backend and reads the traces they leave: the
 * requests made, the calls on the view and the logged lines. The work runs on queues, so a test
 * scripts the replies it needs, acts, and calls settle() before it reads the outcome. A pressed
 * upload button leaves an upload context on the presenter; the next upload takes it, and later
 * ones run under the input field's context. Tests with several rounds clear the records in
 * between, since the checks compare whole lists or take the first match.
 */
#include <regex>

#include "tests/client/ChatPresenterTestSupport.hpp"

namespace talvik::testing {
namespace {

using test::ScriptedReply;
using Feedback = ui::NotificationFeedbackType;

class ChatPresenterUploadTest : public ChatPresenterTest {
protected:
  ChatPresenterUploadTest() {
    // The long typing time, 10000, keeps the message-list binding quiet, so that the view records
    // what the uploads cause.
    Session::bot().send(Bot{"Bot", std::nullopt, 10000, true});
    makePresenter();
    // Making the presenter may itself call the view and log. The tests compare whole records, one
    // of them with an empty call list, so they begin with none.
    view->clear();
    clearStreamedLines();
  }


  // The completion bodies without the attachment ids.
  std::vector<nlohmann::json> completionContexts() const {
    std::vector<nlohmann::json> contexts;
    for (const auto& call : requestsTo("attachment/uploads-complete")) {
      auto body = bodyOf(call);
      // What is left is the upload context alone, so the tests can count its fields: two after a
      // button press, one without.
      body.erase("attachmentIds");
      contexts.push_back(body);
    }
    return contexts;
  }

  // Finds the name in the line didSelectImage logs before it uploads. The first match wins, so a
  // caller with several picks clears the lines in between. With no such line the result is empty,
  // which fits none of the expected patterns.
  std::string uploadedFilename() {
    static const std::string start = "ChatPresenter.didSelectImage - calling uploadFile with filename: ";
    for (const auto& line : streamedLines()) {
      if (line.rfind(start, 0) == 0) return line.substr(start.size());
    }
    return {};
  }

  const ChatPresenter::Data photo = ChatPresenter::Data(2048, 0x7f);
};

// The button and its exchange belong to the ended chat, whose ids the next one may use again.
TEST_F(ChatPresenterUploadTest, AnUploadButtonPressedInAnEndedChatGivesItsContextToNoUploadOfTheNext) {
  acceptUploads();
  backend->setReply(endpoint("button/click"), ScriptedReply::status(200));
  auto message = ChatMessage::make({.id = "m-1", .sender = ChatMessageSender::bot});
  presenter->didTapButton(ChatButton{.id = "b-1", .type = ButtonType::uploadAttachment, .label = "Upload"}, *message);
  TalvikChatClient::shared()->endChat(false);
  // Lets the old chat's work run out, so that nothing of it is still under way when the next
  // chat's ids are set.
  settle();
  // The next chat opens.
  Session::setChatToken("next-chat-token");
  Session::setChatId("chat-2");
  Session::setBotId("1001");

  presenter->uploadFile(photo, "next.png", FileFormat::png);
  settle();
  auto contexts = completionContexts();
  ASSERT_EQ(contexts.size(), 1u);
  // A button's context would add an exchangeId; without one the upload ran under the input field's
  // context.
  EXPECT_FALSE(contexts[0].contains("exchangeId")) << contexts[0];
}

// A suggestion ending in .jpg, .jpeg or .png, whatever its letter case, is kept even when the
// format disagrees. Other names get .png for the png format and .jpg for the other formats tried:
// report.pdf with the pdf format becomes report.pdf.jpg. Without a suggestion the name is image-
// and a uuid.
TEST_F(ChatPresenterUploadTest, APickedImageIsNamedAfterItsSuggestionOrItsFormat) {
  const std::string uuid = "[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}";
  struct Case {
    std::optional<std::string> suggestedName;
    FileFormat format;
    std::string filename;  // a pattern
  };
  const Case cases[] = {
      {"Photo.JPG", FileFormat::jpeg, "Photo\\.JPG"},
      {"scan.jpeg", FileFormat::png, "scan\\.jpeg"},
      {"diagram.PNG", FileFormat::jpeg, "diagram\\.PNG"},
      {"holiday", FileFormat::png, "holiday\\.png"},
      {"holiday", FileFormat::jpeg, "holiday\\.jpg"},
      {"report.pdf", FileFormat::pdf, "report\\.pdf\\.jpg"},
      {"notes", FileFormat::txt, "notes\\.jpg"},
      {std::nullopt, FileFormat::png, "image-" + uuid + "\\.png"},
      {std::nullopt, FileFormat::unsupported, "image-" + uuid + "\\.jpg"},
  };
  for (const auto& c : cases) {
    clearStreamedLines();
    presenter->didSelectImage(photo, c.suggestedName, c.format);
    settle();
    // regex_match has to cover the whole name, so an ending added twice, as in Photo.JPG.jpg,
    // would fail.
    EXPECT_TRUE(std::regex_match(uploadedFilename(), std::regex(c.filename)))
        << c.suggestedName.value_or("nil") << " gave " << uploadedFilename();
  }
}

TEST_F(ChatPresenterUploadTest, APickedImageIsLoggedAndUploadedWithItsFormat) {
  acceptUploads();
  presenter->didSelectImage(photo, "cat.png", FileFormat::png);
  settle();

  auto lines = presenterLines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "ChatPresenter.didSelectImage called with data: 2048 bytes, suggestedName: cat.png, format: png");
  EXPECT_EQ(lines[1], "ChatPresenter.didSelectImage - calling uploadFile with filename: cat.png");
  EXPECT_EQ(lines[2], "ChatPresenter.uploadFile called with data: 2048 bytes, filename: cat.png, format: png");
  // Compared by its start, as the id that follows differs from upload to upload.
  EXPECT_EQ(lines[3].rfind("ChatPresenter.uploadFile - calling API.uploadFile with context: "
                           "inputField(temporaryChatMessageId: \"",
                           0),
            0u)
      << lines[3];
  // at(0) throws when no such request was made, so a missing announcement fails the test here.
  auto announced = bodyOf(requestsTo("attachment/create").at(0)).at("attachments").at(0);
  EXPECT_EQ(announced.at("name"), "cat.png");
  EXPECT_EQ(announced.at("type"), "image/png");
}

// Missing data is logged as 0 bytes and stops didSelectImage before it reaches uploadFile: the log
// has no uploadFile line, and neither the backend nor the view is called.
TEST_F(ChatPresenterUploadTest, MissingImageDataAlertsAndUploadsNothing) {
  presenter->didSelectImage(std::nullopt, "cat.png", FileFormat::png);
  settle();

  EXPECT_EQ(presenterLines(),
            (std::vector<std::string>{"ChatPresenter.didSelectImage called with data: 0 bytes, suggestedName: cat.png, "
                                      "format: png",
                                      "ChatPresenter.didSelectImage - ERROR: data is nil"}));
  auto alert = shownAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "Failed to upload image");
  EXPECT_FALSE(alert->message());
  EXPECT_TRUE(backend->calls().empty());
  EXPECT_TRUE(view->calls().empty());
}

TEST_F(ChatPresenterUploadTest, OneUploadButtonPressGivesItsContextToTheNextUploadOnly) {
  acceptUploads();
  backend->setReply(endpoint("button/click"), ScriptedReply::status(200));
  auto message = ChatMessage::make({.id = "m-1", .sender = ChatMessageSender::bot});
  presenter->didTapButton(ChatButton{.id = "b-1", .type = ButtonType::uploadAttachment, .label = "Upload"}, *message);
  ASSERT_TRUE(presenter->currentUploadContext);
  EXPECT_TRUE(std::holds_alternative<AttachmentUploadContext::Button>(presenter->currentUploadContext->value));

  presenter->uploadFile(photo, "first.png", FileFormat::png);
  // Checked before settle(): uploadFile takes the context during the call itself, so an upload
  // started right behind it cannot get the same one.
  EXPECT_FALSE(presenter->currentUploadContext) << "taken by the first upload";
  settle();
  presenter->uploadFile(photo, "second.png", FileFormat::png);
  settle();

  auto contexts = completionContexts();
  ASSERT_EQ(contexts.size(), 2u);
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
  EXPECT_EQ(contexts[0].size(), 2u) << contexts[0];
  // A missing field reads as an empty string here, which the pattern rejects, so presence and form
  // are checked at once.
  EXPECT_TRUE(std::regex_match(contexts[0].value("temporaryChatMessageId", ""), uuid));
  EXPECT_TRUE(std::regex_match(contexts[0].value("exchangeId", ""), uuid));
  EXPECT_NE(contexts[0]["temporaryChatMessageId"], contexts[0]["exchangeId"]);
  EXPECT_EQ(contexts[1].size(), 1u) << contexts[1];
  EXPECT_TRUE(std::regex_match(contexts[1].value("temporaryChatMessageId", ""), uuid));
}

TEST_F(ChatPresenterUploadTest, AnUploadRefreshesTheListAndEndsWithFeedbackOfItsOutcome) {
  struct Case {
    const char* name;
    bool storageAccepts;
    std::vector<Feedback> feedback;
    std::vector<std::string> viewCalls;
    std::string lastLine;
  };
  // Both outcomes begin with a refresh and a scroll; a failure adds a second refresh and a data
  // source update.
  const Case cases[] = {
      {"success",
       true,
       {Feedback::success},
       {"refreshMessages()", "scrollToBottom(true)"},
       "ChatPresenter.uploadFile - upload successful"},
      {"failure",
       false,
       {Feedback::error},
       {"refreshMessages()", "scrollToBottom(true)", "refreshMessages()", "scheduleDataSourceUpdate(0)"},
       "ChatPresenter.uploadFile - upload failed with error: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    acceptUploads();
    // Set after acceptUploads(), so that the upload is announced as usual and fails at the storage
    // step.
    if (!c.storageAccepts) backend->setReply(storageURL, ScriptedReply::status(403));
    view->clear();
    ui::NotificationFeedbackGenerator::resetRecord();
    clearStreamedLines();

    presenter->uploadFile(photo, "cat.png", FileFormat::png);
    EXPECT_EQ(view->calls(), std::vector<std::string>{"refreshMessages()"}) << "the scroll follows on the main queue";
    settle();

    EXPECT_EQ(ui::NotificationFeedbackGenerator::occurredNotifications(), c.feedback);
    EXPECT_EQ(view->calls(), c.viewCalls);
    auto lines = presenterLines();
    ASSERT_FALSE(lines.empty());
    // The failure line goes on with the error's text, so its start is what can be compared.
    EXPECT_EQ(lines.back().rfind(c.lastLine, 0), 0u) << lines.back();
  }
}

TEST_F(ChatPresenterUploadTest, AnUploadThatEndsAfterTheScreenClosedGivesNoFeedback) {
  for (bool storageAccepts : {true, false}) {
    acceptUploads();
    if (!storageAccepts) backend->setReply(storageURL, ScriptedReply::status(403));
    ui::NotificationFeedbackGenerator::resetRecord();
    // The fixture holds its own view until the test ends, so each round makes a screen it can let
    // go of.
    auto screen = std::make_shared<RecordingChatView>();
    auto shortLived = ChatPresenter::make(screen, std::make_shared<AttachmentService>(), Session::shared());
    shortLived->uploadFile(photo, "cat.png", FileFormat::png);
    // Dropped after the upload has started and before settle() runs the rest, so the outcome
    // arrives with the screen gone.
    screen.reset();
    settle();
    EXPECT_TRUE(ui::NotificationFeedbackGenerator::occurredNotifications().empty());
  }
}

}  // namespace
}  // namespace talvik::testing
