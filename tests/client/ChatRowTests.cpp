/*
 * Pins down how chat rows get their identity and how a message is split into rows. A row's
 * uniqueId joins its kind with the ids of its piece and its message, and equality and hashing
 * follow that identity, not the content. toChatRows turns one message into rows in display order
 * and leaves out pieces that are missing or empty.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "Talvik/client/ChatRow.hpp"

namespace talvik {
namespace {

std::shared_ptr<ChatMessage> makeMessage(ChatMessage::Fields fields) { return ChatMessage::make(std::move(fields)); }

// The text must parse, since the result is dereferenced without a test.
platform::URL url(const char* text) { return *platform::URL::parse(text); }

// The submission id is the one part that varies, because a form row's identity is built from it
// and not from the form's own id.
std::shared_ptr<FormDTO> makeForm(std::string submissionId) {
  return std::make_shared<FormDTO>("form-1", Date{}, Date{}, "submit", "cancel", "en", FormTextsDTO{},
                                   std::vector<FormFieldDTO>{}, std::move(submissionId));
}

std::vector<std::string> identities(const std::vector<ChatRow>& rows) {
  std::vector<std::string> result;
  for (const auto& row : rows) result.push_back(row.uniqueId());
  return result;
}

// A message row prefers the persistent local id, so its identity stays the same when the server's
// id arrives; the other rows of the same user message carry srv-1. The sender part tells user from
// non-user: an agent's row ends in bot.
TEST(ChatRowTest, EachCaseHasItsIdentity) {
  auto user = makeMessage({.id = "srv-1", .persistentLocalId = "local-1", .sender = ChatMessageSender::user});
  auto agent = makeMessage({.id = "srv-2", .sender = ChatMessageSender::agent});
  auto form = makeForm("sub-9");
  auto preview = ui::Image::make();
  struct Case {
    ChatRow row;
    std::string uniqueId;
  };
  // The table includes the rows with little to name them: one without a message ends in unknown,
  // and the typing placeholder has a fixed identity.
  const Case cases[] = {
      {ChatRow::message(user), "message-local-1-user"},
      {ChatRow::message(agent), "message-srv-2-bot"},
      {ChatRow::eventMessage(user), "eventMessage-srv-1"},
      {ChatRow::buttonGroup({}, user), "buttonGroup-srv-1"},
      {ChatRow::imageGroup({}, std::nullopt, "img", user), "imageGroup-img-srv-1"},
      {ChatRow::video(url("https://v.example/1"), "vid", user), "video-vid-srv-1"},
      {ChatRow::form(form, user), "form-sub-9-srv-1"},
      {ChatRow::attachment(AttachmentCellState::content(Attachment{.id = "a-1"}), user),
       "attachment-content-a-1-srv-1"},
      {ChatRow::attachment(AttachmentCellState::uploading(preview), user), "attachment-uploading-with-preview-srv-1"},
      {ChatRow::attachment(AttachmentCellState::uploading(), nullptr), "attachment-uploading-no-preview-unknown"},
      {ChatRow::attachment(AttachmentCellState::uploadFailed({{}, "cv.pdf", FileFormat::pdf}), user),
       "attachment-upload-failed-cv.pdf-srv-1"},
      {ChatRow::typingPlaceholder(), "typingPlaceholder-static"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.row.uniqueId(), c.uniqueId);
}

TEST(ChatRowTest, RowsAreEqualAndHashAlikeExactlyWhenTheirIdentitiesAre) {
  auto message = makeMessage({.id = "m-1", .text = "first", .sender = ChatMessageSender::bot});
  auto sameIds = makeMessage({.id = "m-1", .text = "changed", .sender = ChatMessageSender::bot});
  auto fromUser = makeMessage({.id = "m-1", .sender = ChatMessageSender::user});

  EXPECT_EQ(ChatRow::message(message), ChatRow::message(sameIds)) << "content takes no part";
  EXPECT_NE(ChatRow::message(message), ChatRow::message(fromUser));
  EXPECT_NE(ChatRow::message(message), ChatRow::eventMessage(message));
  // Three rows go in and two stay: the second equals the first, and the set notices that only if
  // equal rows also hash alike.
  std::unordered_set<ChatRow> rows{ChatRow::message(message), ChatRow::message(sameIds), ChatRow::message(fromUser)};
  EXPECT_EQ(rows.size(), 2u);
}

TEST(ChatRowTest, AMessageGivesOneRowPerVisiblePieceInDisplayOrder) {
  auto full = makeMessage({
      .id = "m-1",
      .text = "hello",
      .buttons = {ChatButton{.label = "Yes"}},
      .imagesCarousel = {ChatImage{url("https://i.example/1.png")}},
      .attachments = {Attachment{.id = "a-1"}, Attachment{.id = "a-2"}},
      .sender = ChatMessageSender::bot,
      .videoSource = url("https://v.example/1"),
      .form = makeForm("s"),
      .eventMessage = "Agent joined",
  });
  // Eight rows, as the two attachments get one each. An image group without an id of its own takes
  // the message's, hence m-1 twice, and the video's id is the message id followed by its URL.
  EXPECT_EQ(identities(toChatRows(full)),
            (std::vector<std::string>{"eventMessage-m-1", "message-m-1-bot", "imageGroup-m-1-m-1",
                                      "attachment-content-a-1-m-1", "attachment-content-a-2-m-1",
                                      "video-m-1https://v.example/1-m-1", "buttonGroup-m-1", "form-s-m-1"}));

  // An empty text or event message counts as absent, so this message gives no row at all.
  auto empty = makeMessage({.id = "m-2", .text = "", .eventMessage = ""});
  EXPECT_TRUE(toChatRows(empty).empty());
}

}  // namespace
}  // namespace talvik
