/*
 * Checks the JSON exchanged when connecting, fetching the latest messages, sending a message and
 * triggering a dialogue. Fixtures are parsed to JSON first, so a test can erase or overwrite one
 * key and then check the decoded value or the kind and path of the error. Decoded answers are also
 * converted: Connection::from builds the bot's details, and toChatMessage builds messages with the
 * help of the answer's attachments. Key spelling follows no single style, so several tests pin it
 * exactly.
 */
#include "ConversationFixtures.hpp"

#include "Talvik/model/conversation/ChatMessage.hpp"
#include "Talvik/model/conversation/ConnectRequestModel.hpp"
#include "Talvik/model/conversation/Connection.hpp"
#include "Talvik/model/conversation/ConnectionDTO.hpp"
#include "Talvik/model/conversation/EndHandoverRequest.hpp"
#include "Talvik/model/conversation/LatestMessageDTO.hpp"
#include "Talvik/model/conversation/SentMessageResponse.hpp"
#include "Talvik/model/conversation/TextAnswers.hpp"
#include "Talvik/model/conversation/TriggerDialogueRequest.hpp"
#include "Talvik/model/conversation/UserMessage.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace talvik;
using conversation_test::decodeValue;
using conversation_test::decodingError;
using conversation_test::encoded;
using conversation_test::fixture;
using Json = nlohmann::json;
using Kind = platform::coding::CodingError::Kind;

TEST(ConnectAnswer, FixtureAndTheBotBuiltFromIt) {
  const auto answer = decodeValue<ConnectionDTO>(fixture("connect.json"));
  EXPECT_EQ(answer.chatID, "chat-1");
  EXPECT_EQ(answer.token, "chat-token-abc");
  // Stops the test here if the greeting is missing, because the next line dereferences it.
  ASSERT_NE(answer.greeting, nullptr);
  EXPECT_EQ(answer.greeting->id, "g1");
  EXPECT_EQ(answer.liveTranslationSystemDialogue, nullptr);

  const auto connection = Connection::from(answer);
  EXPECT_EQ(connection.bot.name, "Talvik Bot");
  EXPECT_EQ(connection.bot.avatarURL, platform::URL::parse("https://cdn.example.com/bot.png"));
  EXPECT_EQ(connection.bot.typingDuration, 1200);
  EXPECT_TRUE(connection.bot.shouldDisplayTypingIndicator);
  EXPECT_EQ(connection.greeting, answer.greeting);

  // A missing avatar and an empty one are both accepted by the decoder and both end up as no URL,
  // so callers have one case to handle.
  auto missingAvatar = fixture("connect.json");
  missingAvatar.erase("bot_avatar");
  auto emptyAvatar = fixture("connect.json");
  emptyAvatar["bot_avatar"] = "";
  for (const auto& document : {missingAvatar, emptyAvatar}) {
    EXPECT_EQ(Connection::from(decodeValue<ConnectionDTO>(document)).bot.avatarURL, std::nullopt);
  }
}

TEST(ConnectAnswer, RequiredKeysAndNestedMessages) {
  // A required key fails in two distinct ways: when removed it is keyNotFound, and when present
  // with null it is valueNotFound.
  auto missing = fixture("connect.json");
  missing.erase("bot_typing_duration");
  EXPECT_EQ(decodingError<ConnectionDTO>(missing).kind(), Kind::keyNotFound);
  auto null = fixture("connect.json");
  null["bot_typing_duration"] = nullptr;
  EXPECT_EQ(decodingError<ConnectionDTO>(null).kind(), Kind::valueNotFound);

  // The greeting may be null, but one that is present must be complete. Its error is passed on
  // with the outer key in front, as "greeting.bot_id", instead of leaving the greeting empty.
  auto brokenGreeting = fixture("connect.json");
  brokenGreeting["greeting"].erase("bot_id");
  EXPECT_EQ(decodingError<ConnectionDTO>(brokenGreeting).path(), "greeting.bot_id");

  auto nullGreeting = fixture("connect.json");
  nullGreeting["greeting"] = nullptr;
  EXPECT_EQ(decodeValue<ConnectionDTO>(nullGreeting).greeting, nullptr);
}

TEST(LatestAnswer, FixtureDecodesAndConverts) {
  const auto latest = decodeValue<LatestMessageDTO>(fixture("latest.json"));
  ASSERT_EQ(latest.chatMessages.size(), 3U);
  EXPECT_EQ(latest.takenOver, true);
  EXPECT_EQ(latest.requestedTakeover, false);
  EXPECT_EQ(latest.supportsAttachments, true);
  ASSERT_EQ(latest.buttonClicks.size(), 1U);
  EXPECT_EQ(latest.buttonClicks[0].buttonType, "quick_reply");

  // Attachments arrive in a list of their own beside the messages, so the whole list is passed in
  // and the message comes back with the one that belongs to it.
  const auto user = latest.chatMessages[1]->toChatMessage(latest.attachments);
  EXPECT_TRUE(user->isFromUser);
  ASSERT_EQ(user->attachments.size(), 1U);
  EXPECT_EQ(user->attachments[0].format, FileFormat::pdf);

  const auto system = latest.chatMessages[2]->toChatMessage(latest.attachments);
  EXPECT_EQ(system->exchangeType, ExchangeType::systemDialogue);
  EXPECT_EQ(system->systemDialogueCategory, SystemDialogueCategoryType::takeover);
  EXPECT_EQ(system->systemDialogueMessageType, SystemDialogueMessageType::start);
  // 14:07:30 at +0100 is 13:07:30 UTC, before the greeting.
  EXPECT_TRUE(*latest.chatMessages[1] < *latest.chatMessages[0]);
  // With the check above, the order by time is 1, 0, 2, so the answer's list can't be taken as
  // sorted.
  EXPECT_TRUE(*latest.chatMessages[0] < *latest.chatMessages[2]);

  // The description covers only the two takeover flags and ends with a comma after the last one.
  // The messages are left out of it.
  EXPECT_EQ(latest.description(), "LatestMessageDTO(\n takenOver: true,\n requestedTakeover: false,\n)");
}

TEST(LatestAnswer, KeysAreLiteralAndOneBadMessageFailsTheAnswer) {
  // Neither supportsAttachments nor taken_over is spelled the way the decoder expects. Both fields
  // come out absent with no error, so a misspelled optional key goes unnoticed, unlike the
  // required lists checked below.
  const auto bare = decodeValue<LatestMessageDTO>(Json{{"chatMessages", Json::array()},
                                                       {"buttonClicks", Json::array()},
                                                       {"supportsAttachments", true},
                                                       {"taken_over", true}});
  EXPECT_EQ(bare.supportsAttachments, std::nullopt);
  EXPECT_EQ(bare.takenOver, std::nullopt);
  EXPECT_EQ(bare.attachments, std::nullopt);
  EXPECT_EQ(bare.description(), "LatestMessageDTO(\n takenOver: nil,\n requestedTakeover: nil,\n)");

  EXPECT_EQ(decodingError<LatestMessageDTO>(Json{{"chatMessages", Json::array()}}).path(), "buttonClicks");
  EXPECT_EQ(decodingError<LatestMessageDTO>(Json{{"buttonClicks", Json::array()}}).path(), "chatMessages");

  const auto notAMessage =
      decodingError<LatestMessageDTO>(Json{{"chatMessages", Json::array({"m1"})}, {"buttonClicks", Json::array()}});
  EXPECT_EQ(notAMessage.kind(), Kind::typeMismatch);
  EXPECT_EQ(notAMessage.path(), "chatMessages[0]");

  // The creation text is parsed while decoding, so one bad date at index 2 fails the whole answer,
  // and the messages before it are lost with it.
  auto broken = fixture("latest.json");
  broken["chatMessages"][2]["created"] = "yesterday";
  const auto error = decodingError<LatestMessageDTO>(broken);
  EXPECT_EQ(error.kind(), Kind::dataCorrupted);
  EXPECT_EQ(error.path(), "chatMessages[2].created");
}

TEST(MessageCalls, RequestBodiesEncode) {
  // An unset context leaves the key out, whereas an empty map is written as {}.
  EXPECT_EQ(encoded(UserMessage{"hi", std::nullopt}), Json({{"message", "hi"}}));
  EXPECT_EQ(encoded(UserMessage{"hi", std::map<std::string, std::string>{}}),
            Json({{"message", "hi"}, {"new_context", Json::object()}}));
  EXPECT_EQ(encoded(UserMessage{"", std::map<std::string, std::string>{{"k", "v"}}}),
            Json({{"message", ""}, {"new_context", {{"k", "v"}}}}));
  // With no context the body is still an empty object, not null.
  EXPECT_EQ(encoded(ConnectRequestModel{}), Json::object());
  EXPECT_EQ(encoded(ConnectRequestModel{std::map<std::string, std::string>{{"user", "42"}}}),
            Json({{"context", {{"user", "42"}}}}));
  EXPECT_EQ(encoded(TriggerDialogueRequest{"ex-1"}), Json({{"exchange_id", "ex-1"}}));
  // The source has a default, so an empty initializer already gives a complete body.
  EXPECT_EQ(encoded(EndHandoverRequest{}), Json({{"source", "end-user"}}));
  EXPECT_EQ(encoded(SentMessageResponse{"2024-03-05T14:07:09.123Z", "m1"}),
            Json({{"created", "2024-03-05T14:07:09.123Z"}, {"id", "m1"}}));
}

TEST(MessageCalls, AnswersDecode) {
  EXPECT_EQ(decodeValue<SentMessageResponse>(Json{{"created", "c"}, {"id", "m1"}}), (SentMessageResponse{"c", "m1"}));
  EXPECT_EQ(decodingError<SentMessageResponse>(Json{{"id", "m1"}}).path(), "created");
  // The key is "chatmessage_id", with no underscore between the first two words. The more regular
  // "chat_message_id" is not accepted, and the error names the key that was looked for.
  EXPECT_EQ(decodeValue<TriggerDialogueResponseModel>(Json{{"chatmessage_id", "m7"}}).chatMessageId, "m7");
  EXPECT_EQ(decodingError<TriggerDialogueResponseModel>(Json{{"chat_message_id", "m7"}}).path(), "chatmessage_id");
}
