/*
 * Checks how ChatSnapshotBuilder turns messages into table rows. One test hands a list of rows
 * straight to the removal of duplicates, the other builds whole snapshots with and without the
 * typing row. Both compare rows by their uniqueId strings, and the fixture's console capture holds
 * what the removal logs.
 */
#include <gtest/gtest.h>

#include "ChatTestSupport.hpp"

namespace talvik::testing {
namespace {

std::vector<std::string> identities(const std::vector<ChatRow>& rows) {
  std::vector<std::string> result;
  for (const auto& row : rows) result.push_back(row.uniqueId());
  return result;
}

class ChatSnapshotBuilderTest : public ::testing::Test {
protected:
  platform::ConsoleCapture console;
};

TEST_F(ChatSnapshotBuilderTest, DuplicateRowsKeepTheFirstAndLogTheRest) {
  auto first = textMessage("m1");
  // Has another id but the same persistentLocalId as the first message, and still counts as its
  // duplicate: the row's identity comes from persistentLocalId where one is set.
  auto again =
      ChatMessage::make({.id = "other", .persistentLocalId = "m1", .text = "edited", .sender = ChatMessageSender::bot});
  auto userSide = textMessage("m1", ChatMessageSender::user);
  auto rows = ChatSnapshotBuilder::removeDuplicateRows(
      {ChatRow::message(first), ChatRow::message(userSide), ChatRow::message(again), ChatRow::typingPlaceholder()});

  EXPECT_EQ(identities(rows),
            (std::vector<std::string>{"message-m1-bot", "message-m1-user", "typingPlaceholder-static"}));
  // Compares the message objects, as the identities alone would be the same had the later copy
  // been kept.
  EXPECT_EQ(std::get<ChatRow::Message>(rows[0].value).message, first);
  EXPECT_EQ(console.lines(), std::vector<std::string>{"⚠️ Skipping duplicate row with uniqueId: message-m1-bot"});
}

TEST_F(ChatSnapshotBuilderTest, SnapshotsHoldTheMessageRowsThenTheTypingRow) {
  // Gives two rows, and its text row ends in "-bot" although the sender is system.
  auto event =
      ChatMessage::make({.id = "e", .text = "hello", .sender = ChatMessageSender::system, .eventMessage = "joined"});
  auto empty = ChatMessage::make({.id = "x", .text = "", .sender = ChatMessageSender::bot});
  struct Case {
    const char* name;
    MessageList messages;
    bool typing;
    std::vector<std::string> main;
  };
  const std::vector<Case> cases{
      {"empty list", {}, false, {}},
      {"empty list while typing", {}, true, {}},
      {"event and text of one message, empty message left out",
       {event, empty, textMessage("b")},
       false,
       {"eventMessage-e", "message-e-bot", "message-b-bot"}},
      {"duplicates filtered across messages", {textMessage("a"), textMessage("a")}, true, {"message-a-bot"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto snapshot = ChatSnapshotBuilder::makeSnapshot(c.messages, c.typing);
    // The main section is there even with no messages, while the typing section exists only while
    // typing.
    std::vector<ChatSection> sections{ChatSection::main};
    if (c.typing) sections.push_back(ChatSection::typingIndicator);
    EXPECT_EQ(snapshot.sectionIdentifiers(), sections);
    EXPECT_EQ(identities(snapshot.itemIdentifiers(ChatSection::main)), c.main);
    EXPECT_EQ(identities(snapshot.itemIdentifiers(ChatSection::typingIndicator)),
              c.typing ? std::vector<std::string>{"typingPlaceholder-static"} : std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace talvik::testing
