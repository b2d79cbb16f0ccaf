/*
 * Checks chat buttons, chat images and attachments from both sides: how they compare and hash in
 * memory, and which JSON they write or accept. Many tests take a valid value from button() or
 * attachmentRecord() and change one part of it, so a failure points at that part. Outgoing bodies
 * pass through encoded(), which parses the written text back, so key order and spacing don't
 * matter. Incoming records pass through decodeValue() or decodingError(), and Attachment::from
 * then turns the decoded texts into enumerations.
 */
#include "ConversationFixtures.hpp"

#include "Talvik/model/conversation/Attachment.hpp"
#include "Talvik/model/conversation/AttachmentUploadRequest.hpp"
#include "Talvik/model/conversation/AttachmentUploadResponse.hpp"
#include "Talvik/model/conversation/ButtonInteractionDTO.hpp"
#include "Talvik/model/conversation/ChatImage.hpp"
#include "Talvik/model/conversation/ChatMessage.hpp"
#include "Talvik/model/conversation/ExternalChatButton.hpp"
#include "Talvik/model/conversation/ReceivedAttachmentDTO.hpp"
#include "Talvik/model/conversation/UploadSucceededDTO.hpp"
#include "platform/foundation/UUID.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace talvik;
using conversation_test::decodeValue;
using conversation_test::decodingError;
using conversation_test::encoded;
using conversation_test::fixture;
using Json = nlohmann::json;
using Kind = platform::coding::CodingError::Kind;

namespace {

// Returns a fresh value on each call, so a test can alter its own copy and still compare it with
// an untouched button(). The context stays unset.
ChatButton button() { return {.id = "b1", .type = ButtonType::quickReply, .label = "Yes", .value = "yes", .index = 0}; }

// Uses the snake_case keys of a received record. upload_url is left out because a record decodes
// without it.
Json attachmentRecord() {
  return {{"name", "invoice.pdf"}, {"type", "application/pdf"},
          {"status", "CLEAN"},     {"sender", "USER"},
          {"temporary_id", "t1"},  {"size_kb", 84},
          {"storage_path", "p/1"}, {"id", "att-1"}};
}

}  // namespace

TEST(ChatButton, ContextIsNeverComparedAndSelectionNeverHashed) {
  auto withContext = button();
  withContext.context = ButtonContext{{"k", 1}};
  EXPECT_EQ(button(), withContext);
  // Equal values must hash alike, so a context that doesn't count for equality must stay out of
  // the hash too.
  EXPECT_EQ(button().hashValue(), withContext.hashValue());

  // Selection counts for equality but not for the hash. That is allowed, since unequal values may
  // share a hash, and it means that selecting a button leaves its hash unchanged.
  auto selected = button();
  selected.hasBeenSelected = true;
  EXPECT_NE(button(), selected);
  EXPECT_EQ(button().hashValue(), selected.hashValue());

  auto noId = button();
  noId.id.reset();
  EXPECT_NE(button(), noId);
}

TEST(ChatButton, ExternalCopyCarriesTheRawKind) {
  auto pressed = button();
  pressed.type = ButtonType::unknown;
  pressed.hasBeenSelected = true;
  pressed.context = ButtonContext{{"k", "v"}};
  const auto external = ExternalChatButton::from(pressed);
  EXPECT_EQ(external.id, "b1");
  EXPECT_EQ(external.type, "unknown");
  EXPECT_EQ(external.label, "Yes");
  EXPECT_EQ(external.value, "yes");
  EXPECT_EQ(external.index, 0);
  EXPECT_TRUE(external.hasBeenSelected);
}

TEST(ChatImage, AllFiveFieldsCount) {
  // URL::parse returns an optional. The image address is required, hence the dereference, while
  // the link stays optional and can be reset below.
  const ChatImage image{*platform::URL::parse("https://a/b.png"), "t", "d", "alt", platform::URL::parse("https://a")};
  auto noLink = image;
  noLink.linkURL.reset();
  EXPECT_NE(image, noLink);
  EXPECT_EQ(image.hashValue(), ChatImage(image).hashValue());
}

TEST(ButtonClickBody, EncodesTheButtonAndItsMessage) {
  auto pressed = button();
  // The context holds free-form JSON, so different kinds of value are sent through, including a
  // null inside a nested object, which must be written and not dropped.
  pressed.context = ButtonContext{{"count", 1},
                                  {"name", "text"},
                                  {"on", true},
                                  {"ratio", 2.5},
                                  {"list", Json::array({1, "a"})},
                                  {"nested", Json{{"empty", nullptr}}}};
  const auto carrier = ChatMessage::make({.id = "m1", .sender = ChatMessageSender::bot});
  auto body = ButtonInteractionDTO::clicking(pressed, *carrier);
  // Comparing the whole body also shows what is not sent: the button has the label "Yes" and the
  // index 0, yet neither has a key here, and new_context is missing until it is set.
  EXPECT_EQ(encoded(body), Json::parse(R"({
    "button": {"id": "b1", "button_type": "quick_reply", "value": "yes",
               "context": {"count": 1, "name": "text", "on": true, "ratio": 2.5, "list": [1, "a"],
                           "nested": {"empty": null}}},
    "chatMessage": {"id": "m1", "sender": "BOT"}})"));
  // nlohmann::json treats 1 and 1.0 as equal, so the comparison above would not notice a count
  // that had turned into a float.
  EXPECT_TRUE(encoded(body)["button"]["context"]["count"].is_number_integer());

  // The new context sits at the top level of the body, beside the button, and is separate from the
  // button's own context.
  body.newContext = std::map<std::string, std::string>{{"plan", "pro"}};
  EXPECT_EQ(encoded(body)["new_context"], Json({{"plan", "pro"}}));
}

TEST(ButtonClickBody, BareButtonAndUnknownKinds) {
  // With nothing else set, the missing id leaves its key out, but the missing value is written as
  // an empty text. The message was made without a sender and is sent as "unknown".
  const ChatButton bare{.type = ButtonType::unknown, .label = "?"};
  const auto carrier = ChatMessage::make({.id = "m2"});
  EXPECT_EQ(encoded(ButtonInteractionDTO::clicking(bare, *carrier)),
            Json::parse(R"({"button": {"button_type": "unknown", "value": ""},
                            "chatMessage": {"id": "m2", "sender": "unknown"}})"));

  // An empty context is not the same as an absent one: it is written as {}, while the bare button
  // above has no context key.
  auto emptyContext = bare;
  emptyContext.context = ButtonContext{};
  EXPECT_EQ(encoded(ButtonInteractionDTO::clicking(emptyContext, *carrier))["button"]["context"], Json::object());
}

TEST(Attachments, BuiltFromTheBackendsRecord) {
  const auto record = decodeValue<AttachmentResponseDTO>(attachmentRecord());
  EXPECT_EQ(record.uploadURL, std::nullopt);
  EXPECT_EQ(Attachment::from(record), (Attachment{"att-1", "invoice.pdf", FileFormat::pdf, AttachmentStatus::clean,
                                                  ChatMessageSender::user, "p/1"}));
  auto odd = record;
  odd.status = "Clean";
  odd.sender = "CUSTOMER";
  odd.type = "text/plain";
  const auto attachment = Attachment::from(odd);
  EXPECT_EQ(attachment.status, AttachmentStatus::unknown);
  EXPECT_EQ(attachment.sender, ChatMessageSender::unknown);
  EXPECT_EQ(attachment.format, FileFormat::unsupported);

  auto otherPath = Attachment::from(record);
  otherPath.storagePath = "p/2";
  EXPECT_NE(Attachment::from(record), otherPath);
}

TEST(Attachments, RecordDecodingIsStrict) {
  // An explicit null reads the same as a missing key for this optional field.
  auto nullURL = attachmentRecord();
  nullURL["upload_url"] = nullptr;
  EXPECT_EQ(decodeValue<AttachmentResponseDTO>(nullURL).uploadURL, std::nullopt);

  struct Row {
    const char* key;
    // A null stands for "remove the key", so these rows can't express a key that is present with a
    // null value.
    Json value;
    Kind kind;
  };
  // The last two size rows differ in kind: the text "84" has the wrong type, while 84.5 is a
  // number that doesn't fit a whole-number field and is reported as corrupted data.
  for (const Row& row : {Row{"storage_path", Json(), Kind::keyNotFound}, Row{"size_kb", "84", Kind::typeMismatch},
                         Row{"size_kb", 84.5, Kind::dataCorrupted}, Row{"upload_url", 3, Kind::typeMismatch}}) {
    auto record = attachmentRecord();
    if (row.value.is_null()) {
      record.erase(row.key);
    } else {
      record[row.key] = row.value;
    }
    // The record is wrapped in a one-element list so that the error path must include the
    // position, as in "attachments[0].size_kb".
    const auto error = decodingError<AttachmentUploadResponse>(Json{{"attachments", {record}}});
    EXPECT_EQ(error.kind(), row.kind) << row.key;
    EXPECT_EQ(error.path(), std::string("attachments[0].") + row.key);
  }
}

TEST(Attachments, RealtimeUpdateFixture) {
  const auto update = decodeValue<ReceivedAttachmentDTO>(fixture("realtime-attachments-updated.json"));
  EXPECT_EQ(update.chatMessageId, "m9");
  ASSERT_EQ(update.attachments.size(), 1U);
  EXPECT_EQ(update.attachments[0].uploadURL, "https://upload.example.com/att-9");
  EXPECT_EQ(Attachment::from(update.attachments[0]).sender, ChatMessageSender::agent);

  auto missingId = fixture("realtime-attachments-updated.json");
  missingId.erase("chatMessageId");
  EXPECT_EQ(decodingError<ReceivedAttachmentDTO>(missingId).path(), "chatMessageId");
}

TEST(Attachments, AnnouncementOfAPickedFile) {
  // Sizes are announced in whole units of 1024 bytes, rounded down: 1023 bytes give 0, and 3000
  // bytes give 2 with 952 left over.
  const AttachmentRequest small{std::vector<std::uint8_t>(1023, 7), "note.txt", FileFormat::txt};
  const AttachmentRequest larger{std::vector<std::uint8_t>(3000, 7), "scan.png", FileFormat::png};

  const auto fromComposer = AttachmentUploadRequest::announcing(larger, AttachmentUploadContext::inputField("t"));
  ASSERT_TRUE(fromComposer);
  ASSERT_EQ(fromComposer->attachments.size(), 1U);
  const auto& file = fromComposer->attachments[0];
  EXPECT_EQ(file.sizeKB, 2.0);
  EXPECT_EQ(file.type, "image/png");
  // The temporary id is new each time, so only its form can be checked: a valid UUID in lower
  // case.
  EXPECT_TRUE(platform::UUID::parse(file.temporaryID));
  EXPECT_EQ(file.temporaryID, platform::UUID::parse(file.temporaryID)->lowercaseString());
  ASSERT_TRUE(fromComposer->temporaryChatMessageID);
  EXPECT_NE(*fromComposer->temporaryChatMessageID, file.temporaryID);

  const auto json = encoded(*fromComposer);
  // Outgoing keys are camelCase, such as temporaryId and sizeKb, whereas a received record uses
  // temporary_id and size_kb.
  EXPECT_EQ(json["attachments"][0], Json({{"name", "scan.png"},
                                          {"type", "image/png"},
                                          {"status", "PROCESSING"},
                                          {"sender", "USER"},
                                          {"temporaryId", file.temporaryID},
                                          {"sizeKb", 2.0}}));
  EXPECT_TRUE(json["attachments"][0]["sizeKb"].is_number_float());

  // A form upload already names its message, "m1", so no temporary message id is made and its key
  // is left out. Uploads from the input field or a button do get one.
  const auto forForm = AttachmentUploadRequest::announcing(small, AttachmentUploadContext::form("m1"));
  ASSERT_TRUE(forForm);
  EXPECT_EQ(forForm->attachments[0].sizeKB, 0.0);
  EXPECT_FALSE(encoded(*forForm).contains("temporaryChatMessageId"));
  EXPECT_TRUE(
      AttachmentUploadRequest::announcing(small, AttachmentUploadContext::button("t", "ex"))->temporaryChatMessageID);

  // An unsupported format yields no request at all, so callers must check the result before using
  // it.
  const AttachmentRequest gif{{1, 2, 3}, "a.gif", FileFormat::unsupported};
  EXPECT_EQ(AttachmentUploadRequest::announcing(gif, AttachmentUploadContext::inputField("t")), std::nullopt);
}

TEST(Attachments, CompletionBodyAndDescriptions) {
  // The id list is written even when empty, while unset optional ids leave no key.
  EXPECT_EQ(encoded(UploadSucceededDTO{}), Json({{"attachmentIds", Json::array()}}));
  EXPECT_EQ(encoded(UploadSucceededDTO{{"a", "b"}, std::nullopt, "m1", "ex"}),
            Json({{"attachmentIds", {"a", "b"}}, {"chatMessageId", "m1"}, {"exchangeId", "ex"}}));

  // The size is a floating-point value here, so 2 prints as 2.0, and the status prints as its case
  // name. The received record below keeps a whole number and the raw text, hence 84 and CLEAN.
  const AttachmentUploadRequest request{
      {{"a.png", "image/png", AttachmentStatus::processing, ChatMessageSender::user, "t1", 2}}, std::nullopt};
  EXPECT_EQ(request.description(),
            "AttachmentUploadRequest(\n attachments: [AttachmentUploadDTO(\n name: a.png,\n type: image/png,\n"
            " status: processing,\n sender: user,\n temporaryID: t1,\n sizeKB: 2.0\n)],\n"
            " temporaryChatMessageID: nil\n)");
  const auto record = decodeValue<AttachmentResponseDTO>(attachmentRecord());
  EXPECT_EQ(record.description(),
            "AttachmentResponseDTO(\n name: invoice.pdf,\n type: application/pdf,\n status: CLEAN,\n sender: USER,\n"
            " temporaryID: t1,\n sizeKB: 84,\n storagePath: p/1,\n id: att-1,\n uploadURL: nil\n)");
  EXPECT_EQ(UploadSucceededDTO{}.description(),
            "UploadSucceededDTO(\n attachmentIds: [],\n temporaryChatMessageId: nil,\n chatMessageId: nil,\n"
            " exchangeId: nil\n)");
}

TEST(Attachments, RequestsCompareTheirBytes) {
  const AttachmentRequest a{{1, 2, 3}, "a.png", FileFormat::png};
  auto b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hashValue(), b.hashValue());
  // Length, name and format stay the same and only the last byte changes from 3 to 4, so comparing
  // payload sizes would not be enough.
  b.payload.back() = 4;
  EXPECT_NE(a, b);
}
