#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "Talvik/api/SocketService.hpp"
#include "Talvik/api/appearance/LocalizationKey.hpp"
#include "Talvik/ui/cells/ButtonGroupCell.hpp"
#include "Talvik/ui/chat/ChatViewController.hpp"
#include "Talvik/ui/forms/FeedbackFormView.hpp"
#include "Talvik/ui/forms/FormCell.hpp"
#include "Talvik/ui/kit/Loader.hpp"
#include "Talvik/ui/navigation/ChatSettingsViewController.hpp"
#include "Talvik/ui/navigation/DownloadChatViewController.hpp"
#include "Talvik/ui/navigation/LanguageViewController.hpp"
#include "Talvik/ui/navigation/TalvikChatNavigationController.hpp"
#include "platform/foundation/FileLocations.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/pickers/ItemProvider.hpp"
#include "platform/ui/pickers/PhotoPickerViewController.hpp"
#include "tests/support/Simulator.hpp"
#include "tests/ui/navigation/NavigationTestSupport.hpp"

namespace talvik::testing {
namespace {

// A host application's whole conversation through the public interface and
// the library's own screens, against the dev backend: each step is checked
// in the headless screens and at the backend.
class EndToEndWalkTest : public BackendScreenTest {
protected:
  using BackendScreenTest::BackendScreenTest;

  void startWithUserToken() {
    TalvikChatClient::start("walk-bot", [this](const std::string&, Promise<std::string> token) {
      token.fulfill(backend.control("POST", "jwt", nlohmann::json::object())["token"].get<std::string>());
    });
    TalvikChatClient::displayChat();
    ASSERT_TRUE(runUntil(
        [this] { return chatScreen() && TalvikChatClient::connectionState() == ChatConnectionState::connected; }));
  }

  std::shared_ptr<ChatViewController> chatScreen() const {
    auto chat = presentedChat();
    if (!chat || chat->viewControllers().empty()) return nullptr;
    return std::dynamic_pointer_cast<ChatViewController>(chat->viewControllers().front());
  }

  template <class Cell>
  std::vector<std::shared_ptr<Cell>> visibleCells() const {
    std::vector<std::shared_ptr<Cell>> found;
    auto screen = chatScreen();
    if (!screen) return found;
    for (const auto& cell : screen->tableView()->visibleCells()) {
      if (auto typed = std::dynamic_pointer_cast<Cell>(cell)) found.push_back(typed);
    }
    return found;
  }

  // The button with this title in the chat's button rows.
  std::shared_ptr<ui::Button> chatButton(const std::string& title) const {
    for (const auto& cell : visibleCells<ButtonGroupCell>()) {
      for (const auto& view : cell->buttonStackView()->arrangedSubviews()) {
        auto button = std::dynamic_pointer_cast<ui::Button>(view);
        if (button && button->title() == title) return button;
      }
    }
    return nullptr;
  }

  bool messageShown(const std::string& text) const {
    for (const auto& message : Session::shared()->messages()) {
      if (message->text && message->text->find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::shared_ptr<ChatSettingsViewController> openSettings() {
    chatScreen()->openSettings();
    EXPECT_TRUE(runUntil([this] {
      return std::dynamic_pointer_cast<ChatSettingsViewController>(presentedChat()->topViewController()) != nullptr;
    }));
    return std::dynamic_pointer_cast<ChatSettingsViewController>(presentedChat()->topViewController());
  }

  bool handoverBannerShown() const {
    const auto& banners = chatScreen()->statusBarManager()->stackView()->arrangedSubviews();
    return std::find(banners.begin(), banners.end(), chatScreen()->handoverStateView()) != banners.end();
  }

  bool backAtTheChatScreen() const {
    auto chat = presentedChat();
    return chat && chat->viewControllers().size() == 1 && chat->topViewController() == chatScreen();
  }
};

TEST_F(EndToEndWalkTest, AConversationThroughEveryScreen) {
  // Start and display: the library's own screens stand in the key window.
  startWithUserToken();
  ASSERT_TRUE(std::dynamic_pointer_cast<TalvikChatNavigationController>(presentedChat()));

  // The greeting arrives with its buttons; one is answered.
  ASSERT_TRUE(runUntil([this] { return chatButton("Show buttons") != nullptr; }));
  ASSERT_TRUE(ui::Simulator::tap(*chatButton("Show buttons")));
  ASSERT_TRUE(runUntil([this] {
    return backend.requests("button/click").size() == 1u && messageShown("Here are a few things I can do");
  }));

  // A form with a file field, filled and submitted with its upload.
  backend.control(
      "POST", "chats/current/messages",
      nlohmann::json{{"text", "Send us the receipt"},
                     {"form",
                      {{"fields", nlohmann::json::array({{{"slug", "receipt"}, {"type", "FILE"}, {"label", "Receipt"}},
                                                         {{"slug", "name"}, {"label", "Name"}}})}}}});
  ASSERT_TRUE(runUntil([this] { return !visibleCells<FormCell>().empty(); }));
  auto form = visibleCells<FormCell>().front();
  form->formFields["receipt"] = FormFieldValue::fileData({'%', 'P', 'D', 'F', '-', '1', '.', '4'}, "receipt.pdf");
  form->formFields["name"] = FormFieldValue::text("Kim");
  ASSERT_TRUE(ui::Simulator::tap(*form->buttonSubmit));
  ASSERT_TRUE(runUntil([this] { return backend.requests("form/submit").size() == 1u; }));
  EXPECT_EQ(backend.requests("form/submit").front()["status"], 200);
  EXPECT_EQ(backend.requests("attachment/uploads-complete").size(), 1u);

  // Handed over to an agent and back; the ended hand-over offers its questionnaire.
  chatScreen()->presenter()->sendMessage("I want a human agent");
  ASSERT_TRUE(runUntil([] { return Session::handoverState().value().state == HandoverState::started; }));
  ASSERT_TRUE(runUntil([this] { return messageShown("I am Alex"); }));
  ASSERT_TRUE(runUntil([this] { return handoverBannerShown(); })) << "the hand-over banner stands above the chat";
  chatScreen()->presenter()->sendMessage("Where is my order?");
  ASSERT_TRUE(runUntil([this] { return messageShown("let me check that for you"); }));
  chatScreen()->presenter()->sendMessage("bye");
  ASSERT_TRUE(runUntil([] { return Session::handoverState().value().state == HandoverState::ended; }));
  ASSERT_TRUE(runUntil([this] { return !handoverBannerShown(); }));

  // The questionnaire, every step of it.
  ASSERT_TRUE(runUntil([] { return FeedbackFormView::current() != nullptr; }));
  auto overlay = FeedbackFormView::current();
  overlay->setFrame(ui::Rect::make(0, 500, 375, FeedbackFormView::height));
  overlay->layoutIfNeeded();
  ASSERT_TRUE(ui::Simulator::tap(*overlay->emojiSelectionView->emojiButtons().at(2)));
  ASSERT_TRUE(ui::Simulator::tap(*overlay->nextButton));
  ASSERT_TRUE(ui::Simulator::tap(*overlay->buttonsSelectionView->buttons().at(0)));
  ASSERT_TRUE(ui::Simulator::tap(*overlay->nextButton));
  overlay->textInputView->textView->setText("Alex was quick");
  overlay->textInputView->textViewDidChange(*overlay->textInputView->textView);
  ASSERT_TRUE(ui::Simulator::tap(*overlay->nextButton));
  ASSERT_TRUE(runUntil([this] { return backend.requests("feedback").size() == 3u; }));
  // One submission per step, in whatever order they reach the backend.
  std::multiset<std::string> answers;
  for (const auto& step : backend.requests("feedback")) {
    const auto& feedback = step["body"]["feedback"];
    EXPECT_EQ(feedback["trigger_type"], "handover_conversation");
    answers.insert(feedback["buttons_chosen"].dump() + " " + feedback.value("freeform_text", "-"));
  }
  EXPECT_EQ(answers,
            (std::multiset<std::string>{"[] -", R"(["Fast answers"] -)", R"(["Fast answers"] Alex was quick)"}));
  EXPECT_TRUE(overlay->isShowingExitScreen());
  overlay->closeButtonTapped();
  ASSERT_TRUE(runUntil([] { return FeedbackFormView::current() == nullptr; }));

  // The language changes through the settings and the language screen.
  auto settings = openSettings();
  tapRow(*settings->buttonStackView(), localizedText(LocalizationKey::changeLanguageButton));
  ASSERT_TRUE(runUntil([this] {
    return std::dynamic_pointer_cast<LanguageViewController>(presentedChat()->topViewController()) != nullptr;
  }));
  std::dynamic_pointer_cast<LanguageViewController>(presentedChat()->topViewController())
      ->languageButtons()
      .at("de")
      ->sendActions(ui::ControlEvents::primaryActionTriggered);
  ASSERT_TRUE(runUntil([] { return shownAlert() != nullptr; }));
  shownAlert()->tapAction(localizedText(LocalizationKey::confirmActionButton));
  ASSERT_TRUE(runUntil([this] {
    return backAtTheChatScreen() && Session::languageCode() == "de" &&
           TalvikChatClient::connectionState() == ChatConnectionState::connected;
  }));
  ASSERT_TRUE(runUntil([this] { return chatButton("Knöpfe zeigen") != nullptr; }));
  ASSERT_TRUE(runUntil([] { return Loader::shared().overlayView() == nullptr; }))
      << "the loader leaves with the change";

  // The transcript is downloaded as HTML into the caches directory.
  settings = openSettings();
  tapRow(*settings->buttonStackView(), localizedText(LocalizationKey::downloadButton));
  ASSERT_TRUE(runUntil([] { return shownAlert() != nullptr; }));
  shownAlert()->tapAction("HTML");
  const auto transcript = platform::FileLocations::cachesDirectory() / "downloaded_chat.html";
  ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(transcript); }));
  EXPECT_EQ(backend.requests("privacy/export/html").size(), 1u);
  presentedChat()->popToRootViewController(false);

  // The chat ends and the screen closes.
  // The language change restarted the conversation, which may have left the first one.
  const auto leftBefore = backend.requests("user_left").size();
  TalvikChatClient::endChat();
  ASSERT_TRUE(runUntil([&] { return backend.requests("user_left").size() == leftBefore + 1; }));
  TalvikChatClient::closeChat();
  ASSERT_TRUE(runUntil([this] { return presentedChat() == nullptr; }));
  EXPECT_FALSE(Session::isChatDisplayed().value());
}

// The backend publishes the user's own messages on the channel too, as the
// real one does: what the user does shows once, and the backend keeps it in
// the order it was done.
class EchoedUserMessagesTest : public EndToEndWalkTest {
protected:
  EchoedUserMessagesTest() : EndToEndWalkTest({"--echo-user-messages"}) {}

  // The listed messages that `matches`.
  template <class Match>
  long listedCount(Match matches) const {
    long count = 0;
    for (const auto& message : Session::shared()->messages()) count += matches(*message) ? 1 : 0;
    return count;
  }
  long listedFromUser(const std::string& text) const {
    return listedCount([&](const ChatMessage& message) { return message.isFromUser && message.text == text; });
  }
  long listedUploads() const {
    return listedCount([](const ChatMessage& message) { return !message.attachments.empty(); });
  }

  // At least `count` requests of the endpoint came, and every one was answered with 200.
  bool answered(const std::string& endpoint, std::size_t count) const {
    auto requests = backend.requests(endpoint);
    return requests.size() >= count &&
           std::all_of(requests.begin(), requests.end(), [](const auto& r) { return r.value("status", 0) == 200; });
  }

  // The user's messages as the backend keeps them, in its order: the text,
  // or the names of the uploaded files.
  std::vector<std::string> storedUserMessages() const {
    const auto chat = backend.control("GET", "chats/current");
    std::map<std::string, std::string> fileNames;
    for (const auto& attachment : chat["attachments"]) fileNames[attachment["id"]] = attachment["name"];
    std::vector<std::string> stored;
    for (const auto& message : chat["messages"]) {
      if (message["sender"] != "USER") continue;
      std::string shown = message["message"];
      for (const auto& id : message.value("attachment_ids", nlohmann::json::array()))
        shown += "[" + fileNames[id] + "]";
      stored.push_back(shown);
    }
    return stored;
  }

  bool realtimeReady() const {
    auto socket = TalvikChatClient::shared()->pusherSocket();
    return socket && !socket->channelCallbacks().empty() && TalvikChatClient::shared()->realtimeIsConnected() == true;
  }
};

TEST_F(EchoedUserMessagesTest, ATextAPressAndAnUploadAreEachListedOnceAndStoredInTheOrderDone) {
  startWithUserToken();
  ASSERT_TRUE(runUntil([this] { return chatButton("Show buttons") != nullptr && realtimeReady(); }));

  // Each step waits for the answer to the one before.
  const std::string text = "where is my order";
  ASSERT_TRUE(ui::Simulator::type(*chatScreen()->composer(), text));
  ASSERT_TRUE(ui::Simulator::tap(*chatScreen()->submitButton()));
  ASSERT_TRUE(runUntil([&] { return answered("message", 1) && listedFromUser(text) > 0; }));

  ASSERT_TRUE(ui::Simulator::tap(*chatButton("Show buttons")));
  ASSERT_TRUE(runUntil([this] { return answered("button/click", 1) && listedFromUser("Show buttons") > 0; }));

  chatScreen()->presentPhotoLibraryPicker();
  ASSERT_TRUE(runUntil([this] { return presentedChat()->presentedViewController() != nullptr; }));
  auto picker = std::dynamic_pointer_cast<ui::PhotoPickerViewController>(presentedChat()->presentedViewController());
  ASSERT_TRUE(picker);
  picker->simulatePick(
      {{ui::ItemProvider::withImage(
            ui::Image::fromBitmap(ui::Bitmap::make(6, 4), 1, ui::ImageOrientation::up, "public.png"), "receipt.png"),
        std::nullopt}});
  ASSERT_TRUE(runUntil([this] { return answered("attachment/uploads-complete", 1) && listedUploads() > 0; }));

  // Whatever else comes by the channel or a fetch, each shows once.
  const auto fetches = backend.requests("latest").size();
  TalvikChatClient::shared()->fetchLatestMessages();
  ASSERT_TRUE(runUntil([&] { return answered("latest", fetches + 1); }));
  runUntil([] { return false; }, 0.5);
  EXPECT_EQ(listedFromUser(text), 1);
  EXPECT_EQ(listedFromUser("Show buttons"), 1);
  EXPECT_EQ(listedUploads(), 1);
  std::set<std::string> ids;
  for (const auto& message : Session::shared()->messages()) ids.insert(message->id());
  EXPECT_EQ(ids.size(), Session::shared()->messages().size()) << "an id listed twice";

  EXPECT_EQ(storedUserMessages(), (std::vector<std::string>{text, "Show buttons", "[receipt.png]"}));
}

// The user sends a text while the channel is down; a bot message written
// before it in that time is fetched once the channel is back.
TEST_F(EchoedUserMessagesTest, ABotMessageWrittenWhileTheChannelWasDownIsFetchedThoughTheUserSentATextMeanwhile) {
  startWithUserToken();
  ASSERT_TRUE(runUntil([this] { return chatButton("Show buttons") != nullptr && realtimeReady(); }));

  backend.control("POST", "chats/current/drop", nlohmann::json{{"how", "terminate"}});
  ASSERT_TRUE(runUntil([] { return TalvikChatClient::shared()->realtimeIsConnected() == false; }));
  backend.control("POST", "chats/current/messages", nlohmann::json{{"text", "missed while down"}});
  chatScreen()->presenter()->sendMessage("are you there?");
  ASSERT_TRUE(runUntil([this] { return answered("message", 1); }));

  ASSERT_TRUE(runUntil([this] { return messageShown("missed while down"); }, SocketService::reconnectDelay + 10.0));
  EXPECT_EQ(listedFromUser("are you there?"), 1);
}

// The first text's answer is held 40 s; a second text typed meanwhile waits
// its turn, so the backend stamps it some 40 s after it was typed, and its
// copy on the channel comes before its own answer.
TEST_F(EchoedUserMessagesTest, ATextTypedWhileASendIsHeldFortySecondsIsListedOnce) {
  startWithUserToken();
  ASSERT_TRUE(runUntil([this] { return chatButton("Show buttons") != nullptr && realtimeReady(); }));
  constexpr double held = 40.0;
  // Each text is stored and published at once; only its answer waits.
  backend.control("POST", "fail", nlohmann::json{{"endpoint", "message"}, {"handled", true}, {"delayMs", held * 1000}});
  backend.control("POST", "fail", nlohmann::json{{"endpoint", "message"}, {"handled", true}, {"delayMs", 1500}});

  auto presenter = chatScreen()->presenter();
  presenter->sendMessage("first");
  ASSERT_TRUE(runUntil([this] { return backend.requests("message").size() == 1; }));
  presenter->sendMessage("second");
  ASSERT_TRUE(runUntil([this] { return answered("message", 2); }, held + 20.0));
  // What the channel and the fetches bring meanwhile has come.
  const auto fetches = backend.requests("latest").size();
  TalvikChatClient::shared()->fetchLatestMessages();
  ASSERT_TRUE(runUntil([&] { return answered("latest", fetches + 1); }));
  runUntil([] { return false; }, 0.5);

  // The echo, and any copy listed beside it, are the user's.
  for (const std::string text : {"first", "second"}) {
    EXPECT_EQ(listedCount([&](const ChatMessage& message) {
                return message.sender == ChatMessageSender::user && message.text == text;
              }),
              1)
        << text;
  }
  std::set<std::string> ids;
  for (const auto& message : Session::shared()->messages()) ids.insert(message->id());
  EXPECT_EQ(ids.size(), Session::shared()->messages().size()) << "an id listed twice";
  EXPECT_EQ(storedUserMessages(), (std::vector<std::string>{"first", "second"}));
}

}  // namespace
}  // namespace talvik::testing
