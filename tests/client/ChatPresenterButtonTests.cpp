/*
 * Checks what a tap in the chat sets off, for buttons, images, links and attachments. A button
 * press is told to the host's delegate if one is set, runs a local action on the view and is
 * reported to the button/click endpoint, whose answer decides whether an alert appears. Links act
 * within the call itself, while image and attachment previews are presented inside a navigation
 * controller after the main queue has run. The tests read these effects from a recording view, a
 * scripted backend and a counter of handover notifications.
 */
#include "platform/ui/screens/NavigationController.hpp"
#include "platform/system/NotificationCenter.hpp"
#include "platform/ui/screens/SafariViewController.hpp"
#include "tests/client/ChatPresenterTestSupport.hpp"

namespace talvik::testing {
namespace {

using test::ScriptedReply;

class ChatPresenterButtonTest : public ChatPresenterTest {
protected:
  ChatPresenterButtonTest() {
    // The 10 s typing time is far longer than the waits in these tests, so messages added by a
    // test bring no hideTypingIndicator call into the exact call lists.
    Session::bot().send(Bot{"Bot", std::nullopt, 10000, true});
    // Reports succeed by default; a test about failure replaces this reply before it presses.
    backend->setReply(endpoint("button/click"), ScriptedReply::status(200));
    // Only posts without an object are counted, so a handover notification that carried one would
    // leave the counter at 0 and fail the takeover row. The token is kept in a member for the life
    // of the fixture.
    handoverObservation = ui::NotificationCenter::defaultCenter()->addObserver("TalvikSDK-Handover", nullptr, nullptr,
                                                                               [this](const ui::Notification& note) {
                                                                                 if (!note.object) ++handoverPosts;
                                                                               });
    makePresenter();
    view->clear();
  }

  // The id, label and index are fixed so that tests can recognise them at the far end, in the
  // report or at the host. Only the type and the value vary.
  static ChatButton button(ButtonType type, std::optional<std::string> value) {
    return {.id = "b-1", .type = type, .label = "Label", .value = std::move(value), .index = 2};
  }

  // The message that holds the button. The tests hand it straight to the presenter without adding
  // it to the session, so it appears in the report but not in the chat log.
  std::shared_ptr<ChatMessage> carrier = ChatMessage::make({.id = "m-1", .sender = ChatMessageSender::bot});
  std::shared_ptr<ui::NotificationToken> handoverObservation;
  int handoverPosts = 0;
};

// Without a host delegate: the local action and the report to the server.
TEST_F(ChatPresenterButtonTest, EachButtonTypeRunsItsLocalActionAndIsReported) {
  struct Case {
    ButtonType type;
    std::optional<std::string> value;
    std::vector<std::string> viewCalls;
    int handoverPosts = 0;
  };
  // The phone row shows that spaces are dropped: "+31 20 123 45 67" becomes tel:+31201234567.
  // Among the links, a web address opens the in-app browser, mailto goes to openLink, and the two
  // values that are not absolute addresses open nothing. Rows with no view calls still expect a
  // report, since reporting does not depend on the local action. Only takeoverRequest posts a
  // handover notification.
  const Case cases[] = {
      {ButtonType::quickReply, "yes", {"showTypingIndicator(true)"}},
      {ButtonType::dialogueTrigger, "start", {"showTypingIndicator(true)"}},
      {ButtonType::abortFollowup, std::nullopt, {"showTypingIndicator(true)"}},
      {ButtonType::email, "help@example.com", {"openLink(mailto:help@example.com)"}},
      {ButtonType::phone, "+31 20 123 45 67", {"openLink(tel:+31201234567)"}},
      {ButtonType::link, "https://example.com/faq", {"present(SafariViewController)"}},
      {ButtonType::link, "not a url", {}},
      {ButtonType::link, "faq.html", {}},
      {ButtonType::link, "mailto:help@example.com", {"openLink(mailto:help@example.com)"}},
      {ButtonType::takeoverRequest, std::nullopt, {"showTypingIndicator(true)"}, 1},
      {ButtonType::uploadAttachment, std::nullopt, {"rootView()", "didPressAttachmentButton()"}},
      {ButtonType::suggestionDialogueTrigger, "more", {}},
      {ButtonType::unknown, "x", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(platform::coding::rawValue(c.type)) + " " + c.value.value_or("nil"));
    view->clear();
    handoverPosts = 0;
    // The backend keeps its requests from row to row, so each press is measured against the count
    // before it and must add exactly one.
    auto reported = requestsTo("button/click").size();

    presenter->didTapButton(button(c.type, c.value), *carrier);
    settle();

    EXPECT_EQ(view->calls(), c.viewCalls);
    EXPECT_EQ(handoverPosts, c.handoverPosts);
    auto clicks = requestsTo("button/click");
    ASSERT_EQ(clicks.size(), reported + 1);
    // The whole body is compared, so an extra key would fail as well. A button without a value is
    // reported with an empty string rather than with the key left out, as the abortFollowup row
    // shows, and the message is reduced to its id and sender.
    EXPECT_EQ(bodyOf(clicks.back()), (nlohmann::json{{"button",
                                                      {{"id", "b-1"},
                                                       {"button_type", std::string(platform::coding::rawValue(c.type))},
                                                       {"value", c.value.value_or("")}}},
                                                     {"chatMessage", {{"id", "m-1"}, {"sender", "BOT"}}}}));
    EXPECT_FALSE(shownAlert());
  }
}

TEST_F(ChatPresenterButtonTest, ALinkButtonOpensTheInAppBrowserAnimated) {
  presenter->didTapButton(button(ButtonType::link, "https://example.com/faq"), *carrier);
  // There is no settle() before this, so the browser must already have been presented when
  // didTapButton() returns.
  auto shown = view->presentations();
  ASSERT_EQ(shown.size(), 1u);
  auto browser = std::dynamic_pointer_cast<ui::SafariViewController>(shown[0].controller);
  ASSERT_TRUE(browser);
  EXPECT_EQ(browser->url().absoluteString(), "https://example.com/faq");
  EXPECT_TRUE(shown[0].animated);
}

// Records what the host heard, and what the presenter had done by then.
class RecordingHost : public TalvikChatClientDelegate {
public:
  explicit RecordingHost(std::function<std::size_t()> effectsSoFar) : effectsSoFar_(std::move(effectsSoFar)) {}
  void didPressButton(const ExternalChatButton& chatButton, const std::vector<ExternalChatMessage>& chatLog) override {
    buttons.push_back(chatButton);
    logs.push_back(chatLog);
    // Taken during the callback, so the number stays as it was when the host was told, whatever
    // the presenter does afterwards.
    effectsBefore = effectsSoFar_();
  }
  std::vector<ExternalChatButton> buttons;
  std::vector<std::vector<ExternalChatMessage>> logs;
  std::size_t effectsBefore = 0;

private:
  std::function<std::size_t()> effectsSoFar_;
};

TEST_F(ChatPresenterButtonTest, TheHostHearsThePressFirstWithTheChatLog) {
  Session::submit(MessageOperation::add(message("bot-1", 1)));
  Session::submit(MessageOperation::add(message("user-1", 2, true)));
  advance(0.1);
  // View calls and backend calls are added together, so either one coming before the host's
  // callback would push the count above 0.
  auto host = std::make_shared<RecordingHost>([this] { return view->calls().size() + backend->calls().size(); });
  TalvikChatClient::setDelegate(host);

  presenter->didTapButton(button(ButtonType::quickReply, "yes"), *carrier);
  settle();

  ASSERT_EQ(host->buttons.size(), 1u);
  EXPECT_EQ(host->effectsBefore, 0u) << "before the local action and the report";
  const auto& pressed = host->buttons[0];
  EXPECT_EQ(pressed.id, "b-1");
  EXPECT_EQ(pressed.type, "quick_reply");
  EXPECT_EQ(pressed.label, "Label");
  EXPECT_EQ(pressed.value, "yes");
  EXPECT_EQ(pressed.index, 2);
  EXPECT_FALSE(pressed.hasBeenSelected);
  // The log holds the session's two messages in list order. The pressed button's message is not
  // among them because it was never submitted.
  ASSERT_EQ(host->logs[0].size(), 2u);
  EXPECT_EQ(host->logs[0][0].id, "bot-1");
  EXPECT_EQ(host->logs[0][1].id, "user-1");
  EXPECT_TRUE(host->logs[0][1].isFromUser);
  EXPECT_EQ(view->calls(), std::vector<std::string>{"showTypingIndicator(true)"});
  EXPECT_EQ(requestsTo("button/click").size(), 1u);
}

TEST_F(ChatPresenterButtonTest, AFailedReportAlertsAfterTheLocalActionRan) {
  // The local action does not wait for the answer and is not undone by it: the mail link opens
  // although the report fails, and the alert comes on top.
  backend->setReply(endpoint("button/click"), ScriptedReply::status(500));
  presenter->didTapButton(button(ButtonType::email, "help@example.com"), *carrier);
  settle();

  EXPECT_EQ(view->calls(), std::vector<std::string>{"openLink(mailto:help@example.com)"});
  auto alert = shownAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "Failed to select button");
  EXPECT_FALSE(alert->message());
  ASSERT_EQ(alert->actions().size(), 1u);
  EXPECT_EQ(alert->actions()[0]->title(), "OK");
}

// A host that waits for a press learns how its report ended.
TEST_F(ChatPresenterButtonTest, APressSettlesWithTheAnswerToItsReport) {
  const std::pair<int, PromiseState> cases[] = {{200, PromiseState::fulfilled}, {500, PromiseState::rejected}};
  // Holding the answers opens a gap between sending the report and hearing back, in which the
  // promise has to be pending. Without it the reply could arrive during the first settle() and the
  // pending state would go unseen.
  backend->holdCompletions(true);
  for (const auto& [status, outcome] : cases) {
    backend->setReply(endpoint("button/click"), ScriptedReply::status(status));
    auto pressed = presenter->pressButton(button(ButtonType::quickReply, "yes"), *carrier);
    settle();
    EXPECT_EQ(pressed.state(), PromiseState::pending) << status;
    backend->completeAll();
    settle();
    EXPECT_EQ(pressed.state(), outcome) << status;
    // The alert and the rejected promise go together: status 500 gives both, status 200 neither.
    EXPECT_EQ(shownAlert() != nullptr, status == 500) << status;
  }
  EXPECT_EQ(requestsTo("button/click").size(), 2u);
}

// Cell taps --------------------------------------------------------------------

using ChatPresenterTapTest = ChatPresenterButtonTest;

// The preview the view was asked to show, unwrapped from its navigation controller.
template <class Preview>
std::shared_ptr<Preview> presentedPreview(const RecordingChatView& view) {
  auto shown = view.presentations();
  // Null covers each way the result can differ from one animated presentation of a navigation
  // controller that holds just the expected preview. Callers assert on the pointer before using
  // it, and a test that opens a second preview has to clear the view first, or two presentations
  // are counted.
  if (shown.size() != 1 || !shown[0].animated) return nullptr;
  auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(shown[0].controller);
  if (!navigation || navigation->viewControllers().size() != 1) return nullptr;
  return std::dynamic_pointer_cast<Preview>(navigation->viewControllers()[0]);
}

TEST_F(ChatPresenterTapTest, ATappedImageIsPreviewedOnTheNextMainQueueTurn) {
  auto image = ImagePreview::chatImage(ChatImage{*platform::URL::parse("https://cdn.example.com/cat.png")});
  presenter->didTapImage(image);
  EXPECT_TRUE(view->presentations().empty());
  settle();
  auto preview = presentedPreview<ImagePreviewPlaceholder>(*view);
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->image(), image);
}

TEST_F(ChatPresenterTapTest, ATappedLinkOpensTheInAppBrowserOnlyForWebPages) {
  struct Case {
    std::string url;
    std::vector<std::string> viewCalls;
  };
  const Case cases[] = {
      {"https://example.com/a", {"present(SafariViewController)"}},
      {"HTTP://example.com/b", {"present(SafariViewController)"}},
      {"tel:+3120", {"openLink(tel:+3120)"}},
      {"relative/path", {}},
  };
  for (const auto& c : cases) {
    view->clear();
    // The result of parse() is used unchecked, so each address in the table has to parse,
    // including the relative path.
    presenter->didTapLink(*platform::URL::parse(c.url));
    EXPECT_EQ(view->calls(), c.viewCalls) << c.url;
  }
}

TEST_F(ChatPresenterTapTest, AttachmentTapsOpenDeliveredFilesAndRetryFailedUploads) {
  Attachment pdf{.id = "a-1", .name = "terms.pdf", .format = FileFormat::pdf, .storagePath = "files/a-1"};
  Attachment png{.id = "a-2", .name = "cat.png", .format = FileFormat::png, .storagePath = "files/a-2"};
  // Only the image needs a scripted file, because its bytes are fetched before the preview is
  // shown. The PDF preview is given the attachment and the chat token instead.
  backend->setReply(endpoint("attachment/files/a-2"), ScriptedReply::status(200, "png-bytes"));

  presenter->didTapAttachment(AttachmentCellState::uploading());
  settle();
  // A tap during an upload must neither touch the view nor send a second request.
  EXPECT_TRUE(view->calls().empty());
  EXPECT_TRUE(backend->calls().empty());

  presenter->didTapAttachment(AttachmentCellState::content(pdf));
  settle();
  auto filePreview = presentedPreview<FilePreviewPlaceholder>(*view);
  ASSERT_TRUE(filePreview);
  EXPECT_EQ(filePreview->attachment(), pdf);
  EXPECT_EQ(filePreview->token(), "chat-token");

  view->clear();
  presenter->didTapAttachment(AttachmentCellState::content(png));
  settle();
  auto imagePreview = presentedPreview<ImagePreviewPlaceholder>(*view);
  ASSERT_TRUE(imagePreview);
  ASSERT_TRUE(imagePreview->image().dataIfAny());
  const auto& bytes = *imagePreview->image().dataIfAny();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "png-bytes");

  view->clear();
  // The failed state carries the data, name and format, which is all a retry needs. This test
  // scripts no reply for attachment/create, and the retry ends in failure, which brings the second
  // refresh.
  presenter->didTapAttachment(
      AttachmentCellState::uploadFailed({ChatPresenter::Data(10, 'x'), "retry.txt", FileFormat::txt}));
  settle();
  auto announced = requestsTo("attachment/create");
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_EQ(bodyOf(announced[0]).at("attachments").at(0).at("name"), "retry.txt");
  EXPECT_EQ(view->callsTo("refreshMessages").size(), 2u) << "at the start and after the failure";
}

TEST_F(ChatPresenterTapTest, NothingOpensWithoutAChatTokenOrWhenTheImageCannotBeFetched) {
  // The image is tapped while the chat token is still set, so the 404 is its only obstacle. The
  // token is removed before the text file is tapped, which separates the two causes. Neither shows
  // the user an alert.
  backend->setReply(endpoint("attachment/files/a-2"), ScriptedReply::status(404));
  presenter->didTapAttachment(AttachmentCellState::content(
      Attachment{.id = "a-2", .name = "cat.png", .format = FileFormat::png, .storagePath = "files/a-2"}));
  settle();
  Session::setChatToken(std::nullopt);
  presenter->didTapAttachment(AttachmentCellState::content(
      Attachment{.id = "a-1", .name = "terms.txt", .format = FileFormat::txt, .storagePath = "files/a-1"}));
  settle();
  EXPECT_TRUE(view->presentations().empty());
  EXPECT_FALSE(shownAlert());
  EXPECT_TRUE(
      streamedLine("ChatPresenter: Cannot open the file preview of attachment a-1 - the conversation has no "
                   "chat token"));
}

TEST_F(ChatPresenterTapTest, TheNavigationLayersPreviewScreensAreUsedOnceInstalled) {
  // Keeps the controller it returns, so that the test can check that this very object was
  // presented. The file variant may return null because no file is opened here.
  struct Screens : PreviewScreens {
    std::shared_ptr<ui::ViewController> makeImagePreview(const ImagePreview&) override {
      return made = ui::ViewController::make();
    }
    std::shared_ptr<ui::ViewController> makeFilePreview(const Attachment&, const std::string&) override {
      return nullptr;
    }
    std::shared_ptr<ui::ViewController> made;
  };
  auto screens = std::make_shared<Screens>();
  // The fixture has already made the presenter, so the shared screens must be looked up at the
  // time of the tap and not when the presenter is built.
  PreviewScreens::setShared(screens);
  presenter->didTapImage(ImagePreview::data({1, 2, 3}));
  settle();
  auto shown = view->presentations();
  ASSERT_EQ(shown.size(), 1u);
  auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(shown[0].controller);
  ASSERT_TRUE(navigation);
  EXPECT_EQ(navigation->topViewController(), screens->made);
}

}  // namespace
}  // namespace talvik::testing
