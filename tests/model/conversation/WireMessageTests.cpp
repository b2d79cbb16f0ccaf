/*
 * Follows a chat message from its JSON form through ChatMessageDTO to ChatMessage. Decoding is
 * strict and names the failing path, while the conversion after it is lenient and turns texts it
 * does not know into unknown or unset values. The conversion has two forms, a member call that
 * leaves the record as it was and a static call that is handed a shared pointer; both must yield
 * equal messages. Most tests vary one key of a minimal message or of a fixture. Tests that watch
 * the log or the console install their listener before the step that writes to it.
 */
#include "ConversationFixtures.hpp"

#include "Talvik/core/LogUtils.hpp"
#include "Talvik/model/conversation/ChatMessage.hpp"
#include "Talvik/model/conversation/ChatMessageDTO.hpp"
#include "Talvik/model/conversation/LatestMessageDTO.hpp"
#include "platform/foundation/Console.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace talvik;
using conversation_test::decodeValue;
using conversation_test::decodingError;
using conversation_test::fixture;
using Kind = platform::coding::CodingError::Kind;
using MessagePtr = std::shared_ptr<const ChatMessageDTO>;

namespace {

// These six keys are enough for a message to decode. Optional keys are left out on purpose: the
// test of the defaults relies on their absence, so a key added here would change what it proves.
nlohmann::json minimalMessage() {
  return {{"id", "m1"},
          {"bot_id", 7},
          {"message", "Hi"},
          {"chat_source", "mobile"},
          {"chat_language_code", "en"},
          {"created", "2024-03-05T14:07:09.123Z"}};
}

// Takes the message by value, so the caller's JSON stays unchanged and calls can be nested to set
// several keys. An existing key is overwritten.
nlohmann::json with(nlohmann::json message, const std::string& key, nlohmann::json value) {
  message[key] = std::move(value);
  return message;
}

// Erasing a key that is not there does nothing, so a misspelled key would hand back a complete
// message and no decoding error would follow.
nlohmann::json without(nlohmann::json message, const std::string& key) {
  message.erase(key);
  return message;
}

// The decoded record is a temporary that this function lets go of on return, so the message has to
// own or share whatever it keeps. No attachment records are passed, which leaves the attachments
// empty.
std::shared_ptr<ChatMessage> converted(const nlohmann::json& message) {
  return decodeValue<MessagePtr>(message)->toChatMessage();
}

}  // namespace

TEST(WireMessage, FixtureDecodesEveryKey) {
  const auto message = decodeValue<MessagePtr>(fixture("wire-message.json"));
  EXPECT_EQ(message->id, "65f1c0de9a1b2c3d4e5f6071");
  EXPECT_EQ(message->sessionId, "sess-42");
  EXPECT_EQ(message->botId, 1207);
  EXPECT_EQ(message->chatLanguageCode, "en");
  // A fatal assertion guards the dereference below: with an unset optional the test ends here
  // instead of reading through it.
  ASSERT_TRUE(message->buttons);
  EXPECT_EQ(message->buttons->size(), 4U);
  ASSERT_TRUE(message->imageCarousel);
  EXPECT_EQ(message->imageCarousel->at(0)._description, "For one");
  // The record keeps the plain number and the plain exchange text; turning them into enumerations
  // is left to the conversion.
  EXPECT_EQ(message->imageCarouselSize, 1000);
  EXPECT_EQ(message->exchangeType, "dialogue");
  EXPECT_EQ(message->created, "2024-03-05T14:07:09.123Z");
  // The date is parsed from the created text and kept beside it, and the text itself stays exactly
  // as received.
  EXPECT_EQ(message->createdAsDate, DateUtils::date("2024-03-05T14:07:09.123Z"));
  EXPECT_EQ(message->exchangeID, "ex-7");
  EXPECT_EQ(message->duringBusinessHours, true);
  EXPECT_EQ(message->v, 0);
  EXPECT_EQ(message->eventMessage, std::nullopt);
  EXPECT_EQ(message->systemDialogueCategory, std::nullopt);
  ASSERT_TRUE(message->messageReferences);
  EXPECT_EQ(message->messageReferences->front(), (ChatMessageReference{"https://example.com/pricing", 12, "ref-1"}));
  EXPECT_EQ(message->attachmentIds, (std::vector<std::string>{"att-2", "att-1"}));
}

TEST(WireMessage, ConversionMapsTextsToEnumerationsAndURLs) {
  const auto message = converted(fixture("wire-message.json"));
  EXPECT_EQ(message->id(), "65f1c0de9a1b2c3d4e5f6071");
  // After conversion the local id starts out equal to the server's id.
  EXPECT_EQ(message->persistentLocalId, message->id());
  EXPECT_EQ(message->text, "<p>Here are our plans. Pick one or upload your contract.</p>");
  EXPECT_EQ(message->botId, 1207);
  EXPECT_EQ(message->sender, ChatMessageSender::bot);
  EXPECT_FALSE(message->isFromUser);
  EXPECT_EQ(message->exchangeType, ExchangeType::dialogue);
  // The size is chosen from the number in the record: the fixture's 1000 gives large, 600 gives
  // small, and a message without the key gives medium.
  EXPECT_EQ(message->imageCarouselSize, ImageCarouselSize::large);
  EXPECT_EQ(message->messageFormat, MessageFormatType::html);
  EXPECT_EQ(message->handler, HandlerType::greeting);
  EXPECT_EQ(message->replyType, ReplyType::standard);
  EXPECT_EQ(message->videoSource(), platform::URL::parse("https://vimeo.com/76979871"));
  EXPECT_EQ(message->created(), "2024-03-05T14:07:09.123Z");

  ASSERT_EQ(message->buttons.size(), 4U);
  EXPECT_EQ(message->buttons[0].type, ButtonType::quickReply);
  EXPECT_FALSE(message->buttons[0].hasBeenSelected);
  EXPECT_EQ(message->buttons[2].type, ButtonType::uploadAttachment);
  EXPECT_EQ(message->buttons[2].id, std::nullopt);
  EXPECT_EQ(message->buttons[3].type, ButtonType::unknown);  // "TAKEOVER_REQUEST" in capitals
  EXPECT_EQ(message->buttons[3].context, std::nullopt);      // a text is no context

  ASSERT_EQ(message->imagesCarousel.size(), 2U);
  EXPECT_EQ(message->imagesCarousel[0].description, "For one");
  EXPECT_EQ(message->imagesCarousel[0].linkURL, platform::URL::parse("https://example.com/basic"));
  EXPECT_EQ(message->imagesCarousel[1].linkURL, std::nullopt);  // empty text is no URL
  EXPECT_TRUE(message->attachments.empty());                    // no caller list
}

TEST(WireMessage, ButtonContextKeepsEveryJSONKind) {
  const auto message = converted(fixture("wire-message.json"));
  const auto& context = message->buttons[0].context;
  ASSERT_TRUE(context);
  // The type is checked as well as the value because nlohmann compares numbers across kinds: an
  // integer 1 that had turned into 1.0 would still equal 1.
  EXPECT_TRUE(context->at("seats").is_number_integer());
  EXPECT_EQ(context->at("seats"), 1);
  EXPECT_TRUE(context->at("price").is_number_float());
  EXPECT_EQ(context->at("price"), 9.5);
  EXPECT_EQ(context->at("trial"), true);
  EXPECT_EQ(context->at("tags"), nlohmann::json::parse(R"(["a", 2])"));
  EXPECT_TRUE(context->at("extra").is_null());

  // A context counts only when it is an object. An array, a text, a number or null leaves it unset
  // without an error, unlike other optional keys, where a wrong type makes decoding fail.
  for (const auto& shape : {nlohmann::json::array({1}), nlohmann::json("text"), nlohmann::json(3), nlohmann::json()}) {
    const auto button = decodeValue<ChatButtonDTO>({{"label", "x"}, {"context", shape}});
    EXPECT_EQ(button.context, std::nullopt) << shape.dump();
  }
}

TEST(WireMessage, AttachmentsFollowTheCallersListOrder) {
  // The ids will ask for A, B and Z, while the records come as B, C, A. C is there to show that a
  // record nobody asked for is left out, and the lower-case "clean" and "bot" on A to show how
  // unknown texts are treated.
  const std::vector<AttachmentResponseDTO> records = {
      {"b.png", "image/png", "CLEAN", "USER", "t", 1, "p/b", "B", std::nullopt},
      {"c.txt", "text/*", "CLEAN", "USER", "t", 1, "p/c", "C", std::nullopt},
      {"a.pdf", "application/pdf", "clean", "bot", "t", 1, "p/a", "A", std::nullopt},
  };
  const auto dto = decodeValue<MessagePtr>(with(minimalMessage(), "attachment_ids", {"A", "B", "Z"}));
  const auto message = dto->toChatMessage(records);
  // Z has no record and is skipped silently, so three ids give two attachments.
  ASSERT_EQ(message->attachments.size(), 2U);
  // The caller's records set the order, not the ids: B comes first because its record does,
  // although the message names A first.
  EXPECT_EQ(message->attachments[0].id, "B");
  EXPECT_EQ(message->attachments[0].format, FileFormat::png);
  EXPECT_EQ(message->attachments[1].id, "A");
  // Status and sender are matched with their capitals, so "clean" and "bot" become unknown and the
  // attachment is kept.
  EXPECT_EQ(message->attachments[1].status, AttachmentStatus::unknown);
  EXPECT_EQ(message->attachments[1].sender, ChatMessageSender::unknown);

  const auto noIds = decodeValue<MessagePtr>(with(minimalMessage(), "attachment_ids", nlohmann::json::array()));
  // Without ids no record is attached, even if the caller passes some.
  EXPECT_TRUE(noIds->toChatMessage(records)->attachments.empty());
}

TEST(WireMessage, DefaultsOfTheConversion) {
  const auto message = converted(minimalMessage());
  EXPECT_EQ(message->sender, ChatMessageSender::unknown);
  // A missing size is 0 in the record, as the description test shows, and 0 converts to medium.
  EXPECT_EQ(message->imageCarouselSize, ImageCarouselSize::medium);
  EXPECT_EQ(message->exchangeType, std::nullopt);
  EXPECT_TRUE(message->buttons.empty());
  EXPECT_TRUE(message->imagesCarousel.empty());
  EXPECT_EQ(message->form, nullptr);

  struct Row {
    const char* sender;
    ChatMessageSender expected;
    bool isFromUser;
  };
  // Only the exact text "USER" marks a message as the user's own. Lower-case "user" falls back to
  // unknown, and then isFromUser is false too.
  for (const Row& row : {Row{"USER", ChatMessageSender::user, true}, Row{"user", ChatMessageSender::unknown, false},
                         Row{"WEBHOOK", ChatMessageSender::webhook, false}}) {
    const auto converted_ = converted(with(minimalMessage(), "sender", row.sender));
    EXPECT_EQ(converted_->sender, row.expected) << row.sender;
    EXPECT_EQ(converted_->isFromUser, row.isFromUser) << row.sender;
  }
  // The accepted spelling has a hyphen; with an underscore the type is left unset and the
  // conversion still succeeds.
  EXPECT_EQ(converted(with(minimalMessage(), "exchange_type", "system_dialogue"))->exchangeType, std::nullopt);
  EXPECT_EQ(converted(with(minimalMessage(), "exchange_type", "system-dialogue"))->exchangeType,
            ExchangeType::systemDialogue);
  EXPECT_EQ(converted(with(minimalMessage(), "image_carousel_size", 600))->imageCarouselSize, ImageCarouselSize::small);
  // An address that cannot be parsed leaves the video source unset, and the message is kept.
  EXPECT_EQ(converted(with(minimalMessage(), "video_source", "not a url"))->videoSource(), std::nullopt);
}

TEST(WireMessage, CarouselImageWithoutAURLIsDroppedAndLogged) {
  std::vector<LogMessage> logged;
  // The sink writes into the vector by reference, so the vector is declared first and outlives the
  // subscription. Subscribing has to come before the conversion, because the entries are logged
  // while it runs.
  auto subscription = LogUtils::logStream().sink([&](const LogMessage& entry) { logged.push_back(entry); });
  // In nlohmann's braces a list made up of key and value pairs becomes an object and any other
  // list an array; this is therefore an array of three objects.
  const auto message = converted(with(minimalMessage(), "image_carousel",
                                      {{{"imageUrl", "https://cdn.example.com/a.png"}},
                                       {{"imageUrl", "not a url"}, {"title", "Broken"}},
                                       {{"imageUrl", ""}}}));
  ASSERT_EQ(message->imagesCarousel.size(), 1U);
  EXPECT_EQ(message->imagesCarousel[0].imageURL.absoluteString(), "https://cdn.example.com/a.png");
  // Of three images one survives. The unparsable address and the empty one are logged separately,
  // so there are two entries.
  ASSERT_EQ(logged.size(), 2U);
  EXPECT_EQ(logged[0].logLevel, LogType::debug);
  EXPECT_NE(logged[0].message.find("Dropped carousel image with invalid imageUrl \"not a url\" from message m1"),
            std::string::npos);
}

// A record handed over gives its strings to the message; one that is still
// held elsewhere must be copied from and stay whole.
TEST(WireMessage, AHandedOverRecordConvertsAsACopyWouldAndASharedOneStaysWhole) {
  // Flattens a message into one list of texts in a fixed order, so that two messages can be
  // compared in a single step. Optionals keep an unset text distinct from an empty one.
  const auto texts = [](const ChatMessage& m) {
    std::vector<std::optional<std::string>> all{m.id(),       m.text,   m.created(), m.chatSource, m.sessionId,
                                                m.exchangeID, m.name(), m.avatar(),  m.title()};
    for (const auto& button : m.buttons) {
      all.insert(all.end(), {button.id, button.label, button.value});
      // The context is dumped to text so that its content is compared and not the object that
      // holds it.
      if (button.context) all.push_back(nlohmann::json(*button.context).dump());
    }
    for (const auto& image : m.imagesCarousel) all.insert(all.end(), {image.title, image.description, image.altText});
    return all;
  };
  const auto record = decodeValue<MessagePtr>(fixture("wire-message.json"));
  // The reference list is taken through the member call, which must leave the record intact, and
  // it is copied out before any record is handed over.
  const auto expected = texts(*record->toChatMessage());

  // A second owner of the same record: even after the move below, record still refers to it, so
  // the conversion must copy the strings.
  MessagePtr stillHeld = record;
  EXPECT_EQ(texts(*ChatMessageDTO::toChatMessage(std::move(stillHeld))), expected);
  // Had the conversion moved from the shared record, these strings would no longer hold their
  // values. The checks reach into a button, its context and an image because nested strings could
  // be taken as well.
  EXPECT_EQ(record->id, "65f1c0de9a1b2c3d4e5f6071");
  EXPECT_EQ(record->message, "<p>Here are our plans. Pick one or upload your contract.</p>");
  EXPECT_EQ(record->name, "Talvik Bot");
  EXPECT_EQ(record->buttons->at(0).label, "Basic");
  EXPECT_EQ(record->buttons->at(0).context->size(), 6U);
  EXPECT_EQ(record->imageCarousel->at(0).altText, "Basic plan");

  // Here the temporary is the sole owner, so the strings may be moved, and the message must still
  // read the same.
  EXPECT_EQ(texts(*ChatMessageDTO::toChatMessage(decodeValue<MessagePtr>(fixture("wire-message.json")))), expected);

  // A dropped carousel image is still logged with the id the record had.
  std::vector<LogMessage> logged;
  auto subscription = LogUtils::logStream().sink([&](const LogMessage& entry) { logged.push_back(entry); });
  ChatMessageDTO::toChatMessage(
      decodeValue<MessagePtr>(with(minimalMessage(), "image_carousel", {{{"imageUrl", "not a url"}}})));
  ASSERT_EQ(logged.size(), 1U);
  // This guards the order inside the conversion: if the id had been moved into the message before
  // the image was dropped, the entry could no longer name m1.
  EXPECT_NE(logged[0].message.find("from message m1"), std::string::npos);
}

// A member of a message, whether the message holds it or keeps it with its rarely set fields.
#define TALVIK_READ_MEMBER(message, member)    \
  [](const auto& held) -> decltype(auto) {     \
    if constexpr (requires { held.member(); }) \
      return held.member();                    \
    else                                       \
      return (held.member);                    \
  }(message)

// Every member of two messages, each compared by what it shows: the form and
// the button contexts by content, not by object.
void expectSameMessage(const ChatMessage& expected, const ChatMessage& actual) {
  // A fatal assertion in this function returns from it alone, so the caller goes on to the next
  // message. The caller's trace notes tell which message a failure belongs to.
  EXPECT_EQ(actual.id(), expected.id());
  EXPECT_EQ(actual.persistentLocalId, expected.persistentLocalId);
  EXPECT_EQ(actual.botId, expected.botId);
  EXPECT_EQ(actual.chatSource, expected.chatSource);
  EXPECT_EQ(actual.chatLanguageCode, expected.chatLanguageCode);
// The member list calls this macro with a type, a member and possibly more arguments, which the
// dots absorb. Reading goes through the helper above because a member may be a function or a plain
// field. A failure prints the member's name, not the two values.
#define TALVIK_EXPECT_SAME(Type, member, ...) \
  EXPECT_TRUE(TALVIK_READ_MEMBER(actual, member) == TALVIK_READ_MEMBER(expected, member)) << #member;
  TALVIK_CHAT_MESSAGE_CONTENT(TALVIK_EXPECT_SAME)
  ASSERT_EQ(actual.buttons.size(), expected.buttons.size());
  // Walking both lists with one index relies on the size assertion just before it.
  for (std::size_t i = 0; i < actual.buttons.size(); ++i) {
    EXPECT_EQ(actual.buttons[i].type, expected.buttons[i].type) << "button " << i;
    EXPECT_EQ(actual.buttons[i].context, expected.buttons[i].context) << "button " << i;
  }
  EXPECT_EQ(actual.sender, expected.sender);
  EXPECT_TRUE(actual.videoSource() == expected.videoSource()) << "videoSource";
  EXPECT_EQ(actual.created(), expected.created());
  EXPECT_EQ(actual.createdAsDate, expected.createdAsDate);
  EXPECT_EQ(actual.messageFormat, expected.messageFormat);
  EXPECT_EQ(actual.handler, expected.handler);
  EXPECT_EQ(actual.replyType, expected.replyType);
  EXPECT_EQ(actual.systemDialogueCategory, expected.systemDialogueCategory);
  EXPECT_EQ(actual.systemDialogueMessageType, expected.systemDialogueMessageType);
  // The form is compared by content below.
#define TALVIK_EXPECT_SAME_DETAIL(Type, member, ...)                                                    \
  if constexpr (!std::is_same_v<Type, std::shared_ptr<FormDTO>>) {                                      \
    EXPECT_TRUE(TALVIK_READ_MEMBER(actual, member) == TALVIK_READ_MEMBER(expected, member)) << #member; \
  }
  // The branch leaves out the form's shared pointer: the two messages come from separate
  // decodings, so their pointers would differ even when the forms are equal.
  TALVIK_CHAT_MESSAGE_DETAILS(TALVIK_EXPECT_SAME_DETAIL)
  ASSERT_EQ(actual.form == nullptr, expected.form == nullptr);
  // The assertion above ensures that both forms are set or both are null, so testing one pointer
  // is enough before dereferencing both.
  if (actual.form) EXPECT_TRUE(*actual.form == *expected.form) << "form";
  EXPECT_EQ(actual.isFromUser, expected.isFromUser);
#undef TALVIK_EXPECT_SAME_DETAIL
#undef TALVIK_EXPECT_SAME
}

// A fetched answer is parsed by the consuming decoder and its records handed
// over to the conversion, which may move their strings: it must make the very
// messages a copying conversion of a plainly decoded record makes.
TEST(WireMessage, TheFetchsDecodingAndHandOverMakeTheMessagesAPlainDecodingDoes) {
  // Puts a single message into the answer fixture in place of its own messages. The rest of the
  // answer stays, including what the conversion needs as attachments.
  const auto asAnswer = [](const nlohmann::json& message) {
    auto answer = fixture("latest.json");
    answer["chatMessages"] = nlohmann::json::array({message});
    return answer;
  };
  auto odd = fixture("wire-message.json");
  // Adds inputs where moving and copying could part ways: an image that is dropped after the good
  // ones, a link with a space, a query and a fragment, a video address with a query, and a user as
  // sender.
  odd["image_carousel"].push_back({{"imageUrl", "not a url"}, {"title", "Dropped"}});
  odd["image_carousel"][0]["linkUrl"] = "https://example.com/a path?q=1#top";
  odd["video_source"] = "https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=1s";
  odd["sender"] = "USER";
  struct Case {
    const char* name;
    nlohmann::json answer;
  };
  const std::vector<Case> cases{
      {"wire-message.json", asAnswer(fixture("wire-message.json"))},
      {"latest.json", fixture("latest.json")},
      {"odd addresses and a dropped image", asAnswer(odd)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto plain = decodeValue<LatestMessageDTO>(c.answer);
    // Not const, because its messages are moved out below. It starts from dumped text, as a
    // fetched answer would, whereas the plain decoding starts from parsed JSON.
    auto fetched = platform::coding::decodeJSON<LatestMessageDTO>(c.answer.dump());
    ASSERT_EQ(fetched.chatMessages.size(), plain.chatMessages.size());
    // With no messages the loop would compare nothing and the case would pass without proving
    // anything.
    ASSERT_FALSE(plain.chatMessages.empty());
    for (std::size_t i = 0; i < plain.chatMessages.size(); ++i) {
      SCOPED_TRACE("message " + std::to_string(i));
      const auto expected = plain.chatMessages[i]->toChatMessage(plain.attachments);
      // Moving out one element empties that slot alone, so later indexes stay valid. The
      // attachments are passed without a move because each message of the answer needs them again.
      const auto handedOver = ChatMessageDTO::toChatMessage(std::move(fetched.chatMessages[i]), fetched.attachments);
      expectSameMessage(*expected, *handedOver);
    }
  }
}

TEST(WireMessage, StrictDecodingNamesThePath) {
  struct Row {
    const char* what;
    nlohmann::json message;
    Kind kind;
    const char* path;
  };
  // Paths join nested keys with dots and give array positions in brackets, counted from 0.
  // Optional means that a key may be absent, not that its type is free: from_bot as text fails. An
  // index of 1.5 is a number without an integer value, hence dataCorrupted, while an offset of "1"
  // has the wrong type.
  const Row rows[] = {
      {"bot_id as text", with(minimalMessage(), "bot_id", "7"), Kind::typeMismatch, "bot_id"},
      {"bot_id missing", without(minimalMessage(), "bot_id"), Kind::keyNotFound, "bot_id"},
      {"message null", with(minimalMessage(), "message", nullptr), Kind::valueNotFound, "message"},
      {"optional of wrong type", with(minimalMessage(), "from_bot", "yes"), Kind::typeMismatch, "from_bot"},
      {"image without imageUrl", with(minimalMessage(), "image_carousel", {{{"title", "t"}}}), Kind::keyNotFound,
       "image_carousel[0].imageUrl"},
      {"button without label", with(minimalMessage(), "buttons", {{{"id", "b"}}}), Kind::keyNotFound,
       "buttons[0].label"},
      {"reference offset as text",
       with(minimalMessage(), "message_references", {{{"url", "u"}, {"offset", "1"}, {"_id", "r"}}}),
       Kind::typeMismatch, "message_references[0].offset"},
      {"index with a fraction", with(minimalMessage(), "buttons", {{{"label", "l"}, {"index", 1.5}}}),
       Kind::dataCorrupted, "buttons[0].index"},
      {"attachment id of wrong type", with(minimalMessage(), "attachment_ids", {1}), Kind::typeMismatch,
       "attachment_ids[0]"},
  };
  for (const auto& row : rows) {
    const auto error = decodingError<MessagePtr>(row.message);
    EXPECT_EQ(error.kind(), row.kind) << row.what;
    EXPECT_EQ(error.path(), row.path) << row.what;
  }
}

TEST(WireMessage, CreationTimeIsRequiredAndMustBeAServerDate) {
  // For created, a missing key and a null end in the same dataCorrupted error, unlike bot_id and
  // message above, which tell the two apart. The reason ends in nil where the offending text would
  // stand.
  for (const auto& message : {without(minimalMessage(), "created"), with(minimalMessage(), "created", nullptr)}) {
    const auto error = decodingError<MessagePtr>(message);
    EXPECT_EQ(error.kind(), Kind::dataCorrupted);
    EXPECT_EQ(error.path(), "created");
    EXPECT_EQ(error.reason(), "Date string does not match format expected by formatter. nil");
  }

  // The capture must exist before decoding starts, since the line is printed while the date is
  // being decoded.
  platform::ConsoleCapture console;
  // This text stops after the minutes, so it has neither seconds nor a zone and is refused.
  const auto error = decodingError<MessagePtr>(with(minimalMessage(), "created", "2024-03-05T14:07"));
  EXPECT_EQ(error.kind(), Kind::dataCorrupted);
  EXPECT_EQ(error.path(), "created");
  EXPECT_NE(error.reason().find("2024-03-05T14:07"), std::string::npos);
  EXPECT_TRUE(console.contains("Error decoding date: " + error.reason()));

  // The library's own whole-second form and a numeric zone offset are server dates too.
  const auto ownForm = decodeValue<MessagePtr>(with(minimalMessage(), "created", "2024-03-05T14:07:09Z"));
  const auto offset = decodeValue<MessagePtr>(with(minimalMessage(), "created", "2024-03-05T14:07:09.123+0100"));
  // 14:07:09.123 at +0100 is 13:07:09.123 in UTC. That is almost an hour before 14:07:09Z, so the
  // offset message sorts first although its clock reading is slightly later.
  EXPECT_EQ(offset->createdAsDate, DateUtils::date("2024-03-05T13:07:09.123Z"));
  EXPECT_TRUE(*offset < *ownForm);
}

TEST(WireMessage, EqualityByIdAndOrderByCreation) {
  const auto a = decodeValue<MessagePtr>(minimalMessage());
  const auto b = decodeValue<MessagePtr>(with(minimalMessage(), "message", "Other"));
  const auto c = decodeValue<MessagePtr>(with(minimalMessage(), "id", "m2"));
  // Equality looks at the id alone: a and b have different texts and are still equal.
  EXPECT_EQ(*a, *b);
  EXPECT_NE(*a, *c);
  EXPECT_FALSE(*a < *c);
  EXPECT_FALSE(*c < *a);
  // a and c share a creation time, so neither is less and both <= and >= hold although they are
  // unequal. Code that sorts must not take a tie in this order to mean the same message.
  EXPECT_TRUE(*a <= *c && *a >= *c);
}

TEST(WireMessage, Description) {
  const auto message = decodeValue<MessagePtr>(with(with(minimalMessage(), "session_id", "s1"), "buttons",
                                                    {{{"label", "Yes"}, {"button_type", "quick_reply"}}}));
  const std::string text = message->description();
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // that the text begins this way. The session id is printed with its Optional wrapper, and the
  // missing carousel size appears as 0, not nil.
  EXPECT_EQ(text.rfind("ChatMessageDTO(\n id: m1,\n sessionId: Optional(\"s1\"),\n botId: 7,\n chatSource: mobile,\n"
                       " chatLanguageCode: en,\n message: Hi,\n imageCarouselSize: 0,\n exchangeType: nil,\n",
                       0),
            0U)
      << text;
  // An absent from_bot is printed as false, not as nil.
  EXPECT_NE(text.find(" fromBot: false,\n"), std::string::npos);
  EXPECT_NE(text.find(" buttons: [ChatButtonDTO(\n id: nil,\n buttonType: quick_reply,\n label: Yes,\n value: nil,\n"
                      " index: 0,\n context: nil\n)],\n imageCarousel: nil,\n"),
            std::string::npos)
      << text;
  // Absent attachment ids are printed as an empty list, whereas an absent form or absent
  // references are printed as nil.
  EXPECT_NE(text.find(" form: nil,\n messageReferences: nil,\n v: 0,\n eventMessage: nil,\n attachmentIds: []\n)"),
            std::string::npos)
      << text;

  const ChatImageDTO image{"https://a/b.png", "T", "D", std::nullopt, std::nullopt};
  EXPECT_EQ(
      image.description(),
      "ChatImageDTO(\n imageURL: https://a/b.png,\n title: T,\n description: D,\n altText: nil,\n linkURL: nil\n)");
  EXPECT_EQ((ChatMessageReference{"u", 3, "r"}).description(),
            "ChatMessageReference(\n url: u,\n offset: 3,\n _id: r\n)");
}

TEST(WireMessage, FormIsDecodedOnceAndShared) {
  const auto dto = decodeValue<MessagePtr>(fixture("wire-message.json"));
  ASSERT_NE(dto->form, nullptr);
  EXPECT_EQ(dto->form->id, "form-7");
  // Converting one record twice must give two messages that point to one form.
  const auto first = dto->toChatMessage();
  const auto second = dto->toChatMessage();
  EXPECT_EQ(first->form, dto->form);  // the same object, so a state change shows everywhere
  EXPECT_EQ(second->form, dto->form);
  EXPECT_NE(dto->description().find(" form: FormDTO("), std::string::npos);

  auto broken = fixture("wire-message.json");
  // Changes the second field only, so the path has to carry the index 1 as well as the nested key.
  broken["form"]["fields"][1].erase("slug");
  EXPECT_EQ(decodingError<MessagePtr>(broken).path(), "form.fields[1].slug");
  auto nullForm = fixture("wire-message.json");
  // The form is optional, so null counts as absent, whereas null for the required message text is
  // an error.
  nullForm["form"] = nullptr;
  EXPECT_EQ(decodeValue<MessagePtr>(nullForm)->form, nullptr);
}
