/*
 * Decodes the realtime, push and oEmbed payloads from JSON and compares the result with the
 * expected fields. Valid input comes mostly from fixtures, while broken input is a fixture with
 * one key changed or a small value built in place. Failures are judged by the error's kind and by
 * its path, the key at which decoding stopped. Request bodies go the other way and are compared as
 * whole JSON objects, so a missing or surplus key fails too. The tests share no state and can run
 * in any order.
 */
#include "ConversationFixtures.hpp"

#include "Talvik/model/conversation/APNSDTO.hpp"
#include "Talvik/model/conversation/NotificatonServicesResponse.hpp"
#include "Talvik/model/conversation/OEmbedRespnse.hpp"
#include "Talvik/model/conversation/PusherAuthRequestDTO.hpp"
#include "Talvik/model/conversation/PusherConnectionEstablishedDTO.hpp"
#include "Talvik/model/conversation/TakeoverDTO.hpp"
#include "Talvik/model/conversation/TalvikNotificationModel.hpp"
#include "Talvik/model/conversation/TextAnswers.hpp"

#include <gtest/gtest.h>

using namespace talvik;
using conversation_test::decodeValue;
using conversation_test::decodingError;
using conversation_test::encoded;
using conversation_test::fixture;
using Json = nlohmann::json;
using Kind = platform::coding::CodingError::Kind;

TEST(RealtimePayloads, ConnectionAndSubscription) {
  const auto established = decodeValue<PusherConnectionEstablishedDTO>(fixture("realtime-connection-established.json"));
  // The parentheses around the braced value stop the preprocessor from taking its comma as a
  // separator between macro arguments.
  EXPECT_EQ(established, (PusherConnectionEstablishedDTO{"123.456", 120.0}));
  EXPECT_EQ(decodingError<PusherConnectionEstablishedDTO>(Json{{"socket_id", "1"}}).path(), "activity_timeout");
  // A number sent as text is not converted: "120" is a type mismatch, although it would parse as
  // 120.
  EXPECT_EQ(decodingError<PusherConnectionEstablishedDTO>(Json{{"socket_id", "1"}, {"activity_timeout", "120"}}).kind(),
            Kind::typeMismatch);

  EXPECT_EQ(decodeValue<PusherSubscriptionSucceededDTO>(fixture("realtime-subscription-succeeded.json")).channel,
            "private-chatbubble-chat-1");
  // An empty socket id is still written as "", so the key stays in the body.
  EXPECT_EQ(encoded(PusherAuthRequestDTO{"", "private-chatbubble-chat-1"}),
            Json({{"socket_id", ""}, {"channel_name", "private-chatbubble-chat-1"}}));
  EXPECT_EQ(decodeValue<PusherAuthResponseDTO>(Json{{"auth", "key:sig"}}).auth, "key:sig");
  EXPECT_EQ(decodingError<PusherAuthResponseDTO>(Json::object()).path(), "auth");
}

TEST(RealtimePayloads, Takeover) {
  const auto takeover = decodeValue<TakeoverDTO>(fixture("realtime-takeover.json"));
  EXPECT_TRUE(takeover.isInHandover());
  EXPECT_EQ(takeover.avatarURL, "https://cdn.example.com/agent.png");
  EXPECT_EQ(takeover.name, "Alex");

  // A takeover needs no key at all; an empty object decodes to the default value, with its
  // optionals unset.
  const auto empty = decodeValue<TakeoverDTO>(Json::object());
  EXPECT_EQ(empty, TakeoverDTO{});
  EXPECT_FALSE(empty.isInHandover());
  // A requested takeover is not yet a handover: with taken_over false the answer stays false
  // whatever has_requested_takeover says.
  EXPECT_FALSE(decodeValue<TakeoverDTO>(Json{{"taken_over", false}, {"has_requested_takeover", true}}).isInHandover());
  // Neither spelling is the key the decoder reads, so the field stays unset and the unknown keys
  // raise no error.
  EXPECT_EQ(decodeValue<TakeoverDTO>(Json{{"avatarURL", "x"}, {"avatar_url", "y"}}).avatarURL, std::nullopt);
  EXPECT_EQ(decodingError<TakeoverDTO>(Json{{"taken_over", "true"}}).kind(), Kind::typeMismatch);

  EXPECT_EQ(empty.description(),
            "TakeoverDTO(\n\thasRequestedTakeover: nil,\n\ttakenOver: nil,\n\tavatarURL: nil,\n\tname: nil,\n"
            "\tsupportsAttachments: nil,\n\tisInHandover: false\n)");
  // isInHandover is printed along with the decoded fields, although it is derived and has no key
  // in the JSON.
  EXPECT_EQ(takeover.description(),
            "TakeoverDTO(\n\thasRequestedTakeover: true,\n\ttakenOver: true,\n\tavatarURL: "
            "https://cdn.example.com/agent.png,\n\tname: Alex,\n\tsupportsAttachments: true,\n\tisInHandover: true\n)");
}

TEST(PushPayloads, RegistrationAndNotification) {
  EXPECT_EQ(encoded(APNSDTO{"abc123", "", true}),
            Json({{"notification_token", "abc123"}, {"bundle_id", ""}, {"production", true}}));

  const auto keys = decodeValue<NotificatonServicesResponse>(fixture("notification-services.json"));
  EXPECT_EQ(keys.encryptionKey, "MDEyMzQ1Njc4OWFiY2RlZjAxMjM0NTY3ODlhYmNkZWY=");
  EXPECT_EQ(keys.encryptionIV, "MDEyMzQ1Njc4OWFiY2RlZg==");
  auto nullIV = fixture("notification-services.json");
  // A key that is present but null gives valueNotFound; a key that is absent gives keyNotFound, as
  // in the oEmbed table below.
  nullIV["encryption_iv"] = nullptr;
  EXPECT_EQ(decodingError<NotificatonServicesResponse>(nullIV).kind(), Kind::valueNotFound);

  const auto payload = fixture("push-payload.json");
  EXPECT_TRUE(TalvikNotificationModel::isTalvikPayload(payload));
  const auto notification = decodeValue<TalvikNotificationModel>(payload);
  EXPECT_EQ(notification.notificationSource, "TALVIK");
  EXPECT_EQ(notification.chatId, "q3dJ8wQ2m0u1Zb5yR0y3xg==");

  // The source must match "TALVIK" exactly. Other capitals, a number or null give a plain false,
  // without an exception.
  for (const Json& source : {Json("talvik"), Json(1), Json(nullptr)}) {
    auto other = payload;
    other["notification_source"] = source;
    EXPECT_FALSE(TalvikNotificationModel::isTalvikPayload(other)) << source.dump();
  }
  auto noTitle = payload;
  noTitle.erase("title");
  // The check passes without a title, so a true answer does not promise that decoding will
  // succeed; callers still have to handle the error.
  EXPECT_TRUE(TalvikNotificationModel::isTalvikPayload(noTitle));
  EXPECT_EQ(decodingError<TalvikNotificationModel>(noTitle).path(), "title");
}

TEST(OEmbed, AnswerDecodesStrictly) {
  const auto answer = decodeValue<OEmbedRespnse>(fixture("oembed.json"));
  EXPECT_EQ(answer.providerName, "Vimeo");
  EXPECT_EQ(answer.height, 270);
  EXPECT_EQ(answer.thumbnailWidth, 640);
  EXPECT_EQ(answer.thumbnailUrl, "https://i.vimeocdn.com/video/452001751-640.jpg");
  EXPECT_EQ(answer.description, std::nullopt);

  struct Row {
    const char* key;
    Json value;
    Kind kind;
  };
  // A null value in a row means that the key is erased, so this table cannot express a key that is
  // present and null. 270.5 has the right JSON type but no integer value, hence dataCorrupted,
  // whereas the text "480" is a typeMismatch.
  for (const Row& row : {Row{"author_name", Json(), Kind::keyNotFound}, Row{"provider_url", Json(), Kind::keyNotFound},
                         Row{"version", 1, Kind::typeMismatch}, Row{"height", 270.5, Kind::dataCorrupted},
                         Row{"width", "480", Kind::typeMismatch}}) {
    auto document = fixture("oembed.json");
    if (row.value.is_null()) {
      document.erase(row.key);
    } else {
      document[row.key] = row.value;
    }
    const auto error = decodingError<OEmbedRespnse>(document);
    EXPECT_EQ(error.kind(), row.kind) << row.key;
    EXPECT_EQ(error.path(), row.key);
  }
}
