/*
 * Checks the shared ChatMessage object and ExternalChatMessage, the value copied from it.
 * ChatMessage::make builds a message from a Fields value and returns a shared pointer; the id and
 * the creation text can be replaced later, even while other threads read them, but the creation
 * date stays fixed. Equality uses the id and ordering uses that date, so the two can disagree.
 * ExternalChatMessage compares by content instead, and because its date may be absent, its
 * ordering has a rule for that case.
 */
#include "Talvik/model/conversation/Attachment.hpp"
#include "Talvik/model/conversation/ChatMessage.hpp"
#include "Talvik/model/conversation/ExternalChatMessage.hpp"
#include "platform/foundation/UUID.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>
#include <algorithm>
#include <vector>

using namespace talvik;

namespace {

// The creation text and the creation date are passed separately and need not agree, so a test can
// vary one and hold the other still. The default text "c1" is not even a date.
std::shared_ptr<ChatMessage> message(std::string id, std::string text, std::string created = "c1",
                                     Date at = DateUtils::date("2024-03-05T14:07:09.123Z")) {
  return ChatMessage::make(
      {.id = std::move(id), .text = std::move(text), .created = std::move(created), .createdAsDate = at});
}

// Whole seconds followed by a literal Z. regex_match must cover the entire text, so one with
// milliseconds, such as "2024-03-05T14:07:09.123Z", doesn't pass.
const std::regex utcTimestamp(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z)");

}  // namespace

TEST(ChatMessage, IdentityIsTheIdAlone) {
  // a and b share only the id, while c shares everything with a except the id.
  const auto a = message("m1", "one", "2024-01-01T00:00:00.000Z");
  const auto b = message("m1", "two", "2025-01-01T00:00:00.000Z");
  const auto c = message("m2", "one", "2024-01-01T00:00:00.000Z");
  EXPECT_EQ(*a, *b);
  EXPECT_NE(*a, *c);
  // Equal messages hash alike even when their creation texts differ.
  EXPECT_EQ(std::hash<ChatMessage>{}(*a), std::hash<ChatMessage>{}(*b));
}

TEST(ChatMessage, ReplacingTheIdKeepsThePersistentLocalId) {
  // No persistentLocalId is given, so it is taken from the id at construction and must outlive the
  // later setId.
  const auto echo = message("temp", "hi");
  EXPECT_EQ(echo->persistentLocalId, "temp");
  echo->setId("server-1");
  echo->setCreated("2024-03-05T14:07:10.000Z");
  EXPECT_EQ(echo->id(), "server-1");
  EXPECT_EQ(echo->persistentLocalId, "temp");
  EXPECT_EQ(echo->created(), "2024-03-05T14:07:10.000Z");
  // The ordering key stays what it was built with.
  EXPECT_EQ(echo->createdAsDate, DateUtils::date("2024-03-05T14:07:09.123Z"));

  // A persistentLocalId that is given wins over the default taken from the id.
  const auto given = ChatMessage::make({.id = "a", .persistentLocalId = "first"});
  EXPECT_EQ(given->persistentLocalId, "first");
}

TEST(ChatMessage, IdAndCreationChangeSafelyWhileOthersRead) {
  // Three readers and one writer use this message with no lock in the test, so the message itself
  // has to guard its id and creation text.
  const auto shared = message("m0", "hi");
  std::atomic<bool> done{false};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      while (!done) {
        // Each id written starts with 'm', so any other first character would mean that a read saw
        // a half-replaced text.
        const std::string id = shared->id();
        EXPECT_EQ(id.front(), 'm');
        EXPECT_FALSE(shared->created().empty());
        (void)shared->hashValue();
      }
    });
  }
  for (int i = 0; i < 2000; ++i) {
    shared->setId("m" + std::to_string(i) + std::string(40, 'x'));  // long enough to live on the heap
    shared->setCreated("2024-03-05T14:07:" + std::to_string(i % 60) + ".000Z");
  }
  // The readers loop until this flag is set, and they use locals by reference, so they must be
  // joined before the test returns. Destroying a std::thread that is still joinable would end the
  // program.
  done = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(shared->id(), "m1999" + std::string(40, 'x'));
}

TEST(ChatMessage, OrderByCreationWithoutTieBreak) {
  // The dates of early and late are one millisecond apart, so ordering must not round to seconds.
  const auto early = message("a", "x", "c", DateUtils::date("2024-03-05T14:07:09.123Z"));
  const auto late = message("b", "x", "c", DateUtils::date("2024-03-05T14:07:09.124Z"));
  const auto sameInstant = message("c", "x", "c", DateUtils::date("2024-03-05T14:07:09.123Z"));
  EXPECT_TRUE(*early < *late);
  EXPECT_TRUE(*late > *early);
  // At the same instant neither message comes first, although their ids make them unequal. So <=
  // and >= can both hold while == is false.
  EXPECT_FALSE(*early < *sameInstant);
  EXPECT_FALSE(*sameInstant < *early);
  EXPECT_TRUE(*early <= *sameInstant && *early >= *sameInstant);
}

TEST(ChatMessage, LocalEchoOfAUserText) {
  // Taken before the messages are made, as the lower bound for the creation date checked below.
  const auto before = std::chrono::system_clock::now();
  const auto first = ChatMessage::fromUserText("  hello  ");
  const auto second = ChatMessage::fromUserText("hello");
  EXPECT_NE(first->id(), second->id());
  const auto uuid = platform::UUID::parse(first->id());
  ASSERT_TRUE(uuid);
  EXPECT_EQ(uuid->uuidString(), first->id());  // upper case
  EXPECT_EQ(first->persistentLocalId, first->id());
  // The text is kept exactly as typed, with its outer spaces.
  EXPECT_EQ(first->text, "  hello  ");
  EXPECT_EQ(first->sender, ChatMessageSender::user);
  EXPECT_EQ(first->exchangeType, ExchangeType::dialogue);
  EXPECT_TRUE(first->isFromUser);
  EXPECT_EQ(first->imageCarouselSize, std::nullopt);
  EXPECT_TRUE(first->buttons.empty() && first->attachments.empty() && first->imagesCarousel.empty());
  EXPECT_TRUE(std::regex_match(first->created(), utcTimestamp)) << first->created();
  // The date must keep its fraction of a second. If it were read back from the whole-second text,
  // a message made at 09.700 would be dated 09.000 and could fall before the start of the test.
  EXPECT_FALSE(first->createdAsDate < before);
  // The whole-second text parses back as a server date.
  EXPECT_NO_THROW(DateUtils::date(first->created()));
}

TEST(ChatMessage, AttachmentCarrierCountsAsTheUsers) {
  const Attachment attachment{
      "att-9", "photo.jpg", FileFormat::jpeg, AttachmentStatus::clean, ChatMessageSender::agent, "chats/photo.jpg"};
  const auto carrier = attachment.makeChatMessage("m9");
  EXPECT_EQ(carrier->id(), "m9");
  EXPECT_EQ(carrier->persistentLocalId, "m9");
  EXPECT_EQ(carrier->sender, ChatMessageSender::agent);
  // The sender stays the attachment's agent while isFromUser is true, so neither value can be
  // derived from the other.
  EXPECT_TRUE(carrier->isFromUser);
  EXPECT_EQ(carrier->attachments, std::vector<Attachment>{attachment});
  EXPECT_EQ(carrier->text, std::nullopt);
  EXPECT_EQ(carrier->exchangeType, std::nullopt);
  EXPECT_TRUE(std::regex_match(carrier->created(), utcTimestamp)) << carrier->created();
}

// The rarely set fields are kept apart from the message; each one must still
// arrive when it is the only one set, with every other one absent.
TEST(ChatMessage, EachRarelySetFieldArrivesAlone) {
  const auto reference = std::vector<ChatMessageReference>{{"https://example.com/a", 3, "r1"}};
  const auto video = platform::URL::parse("https://vimeo.com/1");
  using Text = std::optional<std::string>;
  // Pairs each field's name with a pointer to its member, so one loop can set them in turn. The
  // order must match textsOf below, because results are compared by position.
  const std::vector<std::pair<std::string, Text ChatMessage::Fields::*>> texts = {
      {"name", &ChatMessage::Fields::name},
      {"avatar", &ChatMessage::Fields::avatar},
      {"replyToId", &ChatMessage::Fields::replyToId},
      {"replyToMessage", &ChatMessage::Fields::replyToMessage},
      {"skillSubscriptionId", &ChatMessage::Fields::skillSubscriptionId},
      {"title", &ChatMessage::Fields::title},
      {"parentExchangeId", &ChatMessage::Fields::parentExchangeId},
      {"eventMessage", &ChatMessage::Fields::eventMessage},
  };
  // Reads the fields back through the accessors, in the same order as the table above.
  const auto textsOf = [](const ChatMessage& m) {
    return std::vector<Text>{
        m.name(),  m.avatar(),           m.replyToId(),   m.replyToMessage(), m.skillSubscriptionId(),
        m.title(), m.parentExchangeId(), m.eventMessage()};
  };

  for (std::size_t index = 0; index < texts.size(); ++index) {
    SCOPED_TRACE(texts[index].first);
    ChatMessage::Fields fields{.id = "m1"};
    // The field's own name serves as its value, so a text that lands in the wrong field shows up
    // by name in the failure.
    fields.*texts[index].second = texts[index].first;
    const auto built = ChatMessage::make(std::move(fields));
    // Starts with every entry absent and sets one. At index 2, for example, only replyToId is
    // expected to hold a text.
    std::vector<Text> expected(texts.size());
    expected[index] = texts[index].first;
    EXPECT_EQ(textsOf(*built), expected);
    EXPECT_EQ(built->videoSource(), std::nullopt);
    EXPECT_EQ(built->messageReferences(), std::nullopt);
  }

  // The video and the references are not texts, so they don't fit the table and are checked on
  // their own.
  const auto withVideo = ChatMessage::make({.id = "m2", .videoSource = video});
  EXPECT_EQ(withVideo->videoSource(), video);
  EXPECT_EQ(textsOf(*withVideo), std::vector<Text>(texts.size()));
  const auto withReferences = ChatMessage::make({.id = "m3", .messageReferences = reference});
  EXPECT_EQ(withReferences->messageReferences(), reference);
  EXPECT_EQ(withReferences->videoSource(), std::nullopt);
  // An empty text is set, not absent.
  const auto withEmptyText = ChatMessage::make({.id = "m4", .eventMessage = ""});
  EXPECT_EQ(withEmptyText->eventMessage(), std::optional<std::string>(""));
}

TEST(ExternalChatMessage, ProjectionComparesAllTwelveFields) {
  auto source = ChatMessage::make({.id = "m1",
                                   .text = "Pick one",
                                   .buttons = {ChatButton{.id = "b1", .type = ButtonType::quickReply, .label = "A"}},
                                   .exchangeType = ExchangeType::systemDialogue,
                                   .sender = ChatMessageSender::webhook,
                                   .createdAsDate = DateUtils::date("2024-03-05T14:07:09.123Z"),
                                   .exchangeID = "ex",
                                   .replyToId = "not projected"});
  const auto first = ExternalChatMessage::from(*source);
  const auto second = ExternalChatMessage::from(*source);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first.hashValue(), second.hashValue());
  EXPECT_EQ(first.sender, ChatMessageSender::webhook);
  EXPECT_EQ(first.exchangeType, ExchangeType::systemDialogue);
  // The projected creation time comes from the date, not from the creation text, which this source
  // never sets.
  EXPECT_EQ(first.created, source->createdAsDate);
  EXPECT_EQ(first.exchangeID, "ex");

  // Equality reaches into the buttons, so a changed selection flag alone makes two projections
  // differ. The change is made to a copy, and first keeps its own buttons.
  auto selected = first;
  selected.buttons[0].hasBeenSelected = true;
  EXPECT_NE(first, selected);
  auto otherText = first;
  otherText.text = "Other";
  EXPECT_NE(first, otherText);
}

TEST(ExternalChatMessage, OrderNeedsBothCreationTimes) {
  ExternalChatMessage early{.id = "a", .created = DateUtils::date("2024-03-05T14:07:09.123Z")};
  ExternalChatMessage late{.id = "b", .created = DateUtils::date("2024-03-05T14:08:09.123Z")};
  ExternalChatMessage undated{.id = "c"};
  EXPECT_TRUE(early < late);
  EXPECT_FALSE(late < early);
  // With a date missing on either side, < is false in both directions, and so <= and >= are both
  // true.
  EXPECT_FALSE(early < undated);
  EXPECT_FALSE(undated < early);
  EXPECT_TRUE(undated <= early && undated >= early);
  // Only dated messages are sorted. An undated one would tie with both early and late although
  // early < late, and std::sort requires ties to be consistent across the whole list.
  std::vector<ExternalChatMessage> log{late, early};
  std::sort(log.begin(), log.end());
  EXPECT_EQ(log.front().id, "a");
}
