/*
 * Builds the banner stack and the chat menu without a chat screen and hands them services that
 * lead to a second recorder. After a hand-over has ended and after a cancel, the requests must
 * turn up in that recorder, while the one registered as the shared navigation layer stays empty.
 * Both parts read the same session messages, which the test submits first.
 */
#include <gtest/gtest.h>

#include "ChatScreenTestSupport.hpp"
#include "Talvik/ui/chat/ChatBannerStack.hpp"
#include "Talvik/ui/chat/ChatMenu.hpp"

namespace talvik::testing {
namespace {

// The screen's parts built alone, with services whose navigation and
// questionnaires are the test's own: what they ask must reach those, never
// the running chat's navigation layer or settings.
class ChatScreenPartsTest : public ChatScreenTest {
protected:
  // Starts from the current services and replaces two of them. The form service answers for any
  // trigger, so no remote settings are needed for a questionnaire to be available.
  ChatScreenPartsTest() {
    services.navigation = [this] { return handed; };
    services.feedbackForm = [](TriggerType trigger) {
      FeedbackForm form;
      form.triggerType = trigger;
      return std::optional<FeedbackForm>(form);
    };
  }

  std::shared_ptr<RecordingChatNavigation> handed = std::make_shared<RecordingChatNavigation>();
  ChatScreenServices services = ChatScreenServices::current();
};

TEST_F(ChatScreenPartsTest, TheMenuAndTheBannersAskOnlyTheServicesTheyAreHanded) {
  // The take-over message comes first, at second 1, and three texts follow at seconds 2 to 4. It
  // marks the conversation as one with a hand-over, and the texts make it long enough to warrant a
  // questionnaire.
  auto takeover = messageFields("takeover-start", 1);
  takeover.systemDialogueCategory = SystemDialogueCategoryType::takeover;
  takeover.systemDialogueMessageType = SystemDialogueMessageType::start;
  MessageList list{ChatMessage::make(std::move(takeover))};
  for (const auto& message : chatTexts(3, 2)) list.push_back(message);
  Session::submit(MessageOperation::replace(list));
  advance(0.3);

  auto banners = ChatBannerStack::make({services, [] {}});
  auto root = ui::View::make();
  auto content = ui::View::make();
  root->addSubview(content);
  banners->install(root, content);
  banners->updateHandoverState(HandoverState::started, "Kim");
  banners->updateHandoverState(HandoverState::ended, std::nullopt);
  // The stack asks for feedback some time after the hand-over has ended, so the test goes just
  // past that delay.
  advance(ChatBannerStack::handoverFeedbackDelay + 0.1);
  ASSERT_EQ(handed->feedbackRequests.size(), 1u);
  EXPECT_EQ(handed->feedbackRequests.back().trigger, TriggerType::handoverConversation);
  EXPECT_TRUE(banners->handoverFeedbackShown());

  bool marked = false;
  auto menu = ChatMenu::make({services, [] { return nullptr; }, [] { return nullptr; }, [&marked] { marked = true; }});
  menu->cancelChat();
  // The second request is the menu's; the first still stands from the banners.
  ASSERT_EQ(handed->feedbackRequests.size(), 2u);
  EXPECT_EQ(handed->feedbackRequests.back().trigger, TriggerType::handoverConversation)
      << "a conversation with a hand-over asks for the hand-over questionnaire";
  EXPECT_TRUE(marked) << "the banners hear that the questionnaire is on its way";

  EXPECT_TRUE(navigation->feedbackRequests.empty()) << "the running chat's navigation layer is never asked";
}

}  // namespace
}  // namespace talvik::testing
