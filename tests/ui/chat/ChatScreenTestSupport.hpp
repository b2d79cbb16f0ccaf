/*
 * Provides the base fixture for chat screen tests, a recorder that takes the place of the
 * navigation layer, and builders for chat messages. The fixture registers the recorder as the
 * shared navigation before a screen exists, and its destructor closes the screen and drains
 * pending work before it judges the recorded programming errors. Tests show a screen, change the
 * session, advance virtual time, and then read the data source, the console or the recorder.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Talvik/api/ConfigService.hpp"
#include "Talvik/api/appearance/ThemeManager.hpp"
#include "Talvik/client/Session.hpp"
#include "Talvik/ui/chat/ChatNavigation.hpp"
#include "Talvik/ui/chat/ChatViewController.hpp"
#include "platform/ui/app/Inspector.hpp"
#include "platform/ui/screens/NavigationController.hpp"
#include "platform/ui/app/ProgrammingError.hpp"
#include "tests/support/Simulator.hpp"
#include "tests/client/ChatPresenterTestSupport.hpp"
#include "tests/support/OwnFileLocations.hpp"
#include "tests/support/ToolkitTestHelpers.hpp"

namespace talvik::testing {

// Stands for the navigation layer: records what the chat asks of it.
class RecordingChatNavigation : public ChatNavigation {
public:
  struct FeedbackRequest {
    TriggerType trigger;
    std::function<void()> first;
    std::function<void()> second;
  };

  // The list holds weak pointers, so recording a request does not keep a closed screen alive.
  void showSettings(const std::shared_ptr<ui::ViewController>& chatScreen) override {
    settingsRequests.push_back(chatScreen);
  }
  // Neither callback is run here. The test calls the stored one when it wants the chat to go on,
  // and can check before that that nothing has happened yet.
  void showFeedbackForm(TriggerType trigger, std::function<void()> first, std::function<void()> second) override {
    feedbackRequests.push_back({trigger, std::move(first), std::move(second)});
  }
  // The counts are plain fields that a test sets to pretend that forms were shown earlier;
  // recording a request does not raise them.
  int feedbackPresentationCount(TriggerType trigger) const override {
    return trigger == TriggerType::handoverConversation ? handoverPresentations : botPresentations;
  }

  std::vector<std::weak_ptr<ui::ViewController>> settingsRequests;
  std::vector<FeedbackRequest> feedbackRequests;
  int handoverPresentations = 0;
  int botPresentations = 0;
};

// A started client on virtual time with a scripted backend and the chat
// screen as the root of a navigation controller in the key window, as the
// navigation layer shows it. Programming errors fail the test.
class ChatScreenTest : public ChatPresenterTest {
protected:
  // The error handler goes in first, so it also catches errors raised while the screen is set up.
  // The fixed frame gives the layout the same size in each test.
  ChatScreenTest() {
    previousHandler_ = recordProgrammingErrors(programmingErrors);
    ChatNavigation::setShared(navigation);
    window->rootViewController()->view()->setFrame(ui::Rect::make(0, 0, 390, 844));
  }

  // The order matters: closing the screen can queue more work, which has to run while the handler
  // still records and the navigation is still registered. The errors are judged after that.
  ~ChatScreenTest() override {
    closeScreen();
    clock.runUntilIdle();
    expectNoProgrammingErrors(programmingErrors, previousHandler_);
    ChatNavigation::setShared(nullptr);
    ui::NotificationCenter::defaultCenter()->removeAllObservers();
  }

  // Shows a new chat screen and lets it appear.
  void showScreen() {
    screen = ChatViewController::make();
    navigationController = ui::NavigationController::make(screen);
    window->setRootViewController(navigationController);
    navigationController->view()->setFrame(ui::Rect::make(0, 0, 390, 844));
    advance(0.5);
  }

  // Takes the screen out of the window and lets go of it.
  void closeScreen() {
    // A test may never have shown a screen, or may have closed it already; the destructor's call
    // then does nothing.
    if (!navigationController) return;
    // The window holds its root controller, so it gets a new one before the fixture's own pointers
    // are dropped.
    window->setRootViewController(ui::ViewController::make());
    navigationController.reset();
    screen.reset();
    advance(0.5);
  }

  // Remote settings whose feedback questionnaires are the given ones, in English.
  static void installFeedbackForms(bool botForm, bool handoverForm, bool botAfterHandover = false) {
    // The forms are filed under "en". With both flags false the language is still present, with an
    // empty list of forms.
    LanguageFeedbackSetting english{"en-settings", {}};
    if (botForm) {
      FeedbackForm form;
      form.id = "bot-form";
      form.triggerType = TriggerType::botConversation;
      // The permission belongs to the bot form, so botAfterHandover has no effect when botForm is
      // false.
      form.allowBotFeedbackAfterHandoverFeedback = botAfterHandover;
      english.forms.push_back(form);
    }
    if (handoverForm) {
      FeedbackForm form;
      form.id = "handover-form";
      form.triggerType = TriggerType::handoverConversation;
      english.forms.push_back(form);
    }
    ConfigDTO settings;
    settings.settings.feedbackSettings = std::map<std::string, LanguageFeedbackSetting>{{"en", english}};
    ConfigService::make()->apply(settings);
  }

  // Submits one add operation per message, in list order, unlike a replace, which swaps the whole
  // list at once. The time advanced afterwards lets the rows catch up.
  void addMessages(const MessageList& messages) {
    for (const auto& added : messages) Session::submit(MessageOperation::add(added));
    advance(0.3);
  }

  long rowCount(ChatSection section = ChatSection::main) const {
    return screen->dataSource()->snapshot().numberOfItems(section);
  }
  bool typingRowShown() const { return screen->dataSource()->snapshot().contains(ChatRow::typingPlaceholder()); }

  std::vector<std::string> consoleLines() const { return console.lines(); }
  // The index of the first console line equal to `line`, or -1.
  long consoleIndex(const std::string& line) const {
    // Search and end must use the same list, so the lines are fetched once and kept.
    auto lines = console.lines();
    auto found = std::find(lines.begin(), lines.end(), line);
    return found == lines.end() ? -1 : static_cast<long>(found - lines.begin());
  }
  long consoleCount(const std::string& line) const {
    auto lines = console.lines();
    return std::count(lines.begin(), lines.end(), line);
  }

  std::shared_ptr<RecordingChatNavigation> navigation = std::make_shared<RecordingChatNavigation>();
  std::shared_ptr<ChatViewController> screen;
  std::shared_ptr<ui::NavigationController> navigationController;
  std::vector<std::string> programmingErrors;

private:
  // The handler found at construction, handed back when the errors are checked at the end.
  ui::ProgrammingError::Handler previousHandler_;
};

// A message stamped `second` seconds after a fixed instant, from the bot or the user.
inline ChatMessage::Fields messageFields(const std::string& id, int second, bool fromUser = false) {
  ChatMessage::Fields fields;
  fields.id = id;
  // A readable label, not a timestamp that could be parsed; the real time is in createdAsDate. For
  // second 5 the label is "t+5" and the date is 438,000 hours and 5 seconds after Date{}.
  fields.created = "t+" + std::to_string(second);
  fields.createdAsDate = Date{} + std::chrono::hours(24 * 365 * 50) + std::chrono::seconds(second);
  fields.isFromUser = fromUser;
  fields.sender = fromUser ? ChatMessageSender::user : ChatMessageSender::bot;
  return fields;
}

inline std::shared_ptr<ChatMessage> chatText(const std::string& id, int second, const std::string& text,
                                             bool fromUser = false) {
  auto fields = messageFields(id, second, fromUser);
  fields.text = text;
  return ChatMessage::make(std::move(fields));
}

// Ids and times count from firstSecond, while the texts count from 0: chatTexts(3, 2) gives m2, m3
// and m4 with "text 0" to "text 2". Two calls with overlapping ranges therefore produce messages
// with the same ids.
inline MessageList chatTexts(int count, int firstSecond = 0) {
  MessageList list;
  for (int i = 0; i < count; ++i) {
    list.push_back(chatText("m" + std::to_string(firstSecond + i), firstSecond + i, "text " + std::to_string(i)));
  }
  return list;
}

}  // namespace talvik::testing
