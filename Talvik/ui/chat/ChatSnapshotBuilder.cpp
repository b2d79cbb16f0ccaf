/*
 * Flattens messages into table rows while keeping each row identity unique, which a diffable data
 * source requires. makeSnapshot walks the whole list and keeps the first row of an identity;
 * rowsOf handles only a stretch and gives up on a repeat, which sends ChatTableUpdater back to
 * makeSnapshot. Both paths take the typing row from trailingSections, so they agree on what
 * follows `main`.
 */
#include "Talvik/ui/chat/ChatSnapshotBuilder.hpp"

#include <string>
#include <unordered_set>

#include "platform/foundation/Console.hpp"

namespace talvik {
namespace {

// Adds the rows of one message whose identity is new; logs and counts each one dropped.
std::size_t appendUniqueRows(const std::shared_ptr<ChatMessage>& message, std::vector<ChatRow>& rows,
                             std::unordered_set<std::string>& seen, std::size_t& dropped) {
  std::size_t kept = 0;
  // A null message still gets its entry of 0 in `rowsPerMessage`, which keeps that vector aligned
  // with the list.
  if (!message) return kept;
  for (auto& row : toChatRows(message)) {
    auto identity = row.uniqueId();
    // `seen` spans the whole list, not one message. If the first message has rows a and b and the
    // second b and c, the counts are 2 and 1 and one row is dropped.
    if (!seen.insert(identity).second) {
      platform::Console::print("⚠️ Skipping duplicate row with uniqueId: " + identity);
      ++dropped;
      continue;
    }
    rows.push_back(std::move(row));
    ++kept;
  }
  return kept;
}

}  // namespace

std::vector<ChatRow> ChatSnapshotBuilder::removeDuplicateRows(const std::vector<ChatRow>& rows) {
  std::vector<ChatRow> kept;
  std::unordered_set<std::string> seen;
  for (const auto& row : rows) {
    auto identity = row.uniqueId();
    if (seen.insert(identity).second) {
      kept.push_back(row);
    } else {
      platform::Console::print("⚠️ Skipping duplicate row with uniqueId: " + identity);
    }
  }
  return kept;
}

ChatSnapshot ChatSnapshotBuilder::makeSnapshot(const MessageList& messages, bool typing,
                                               std::vector<std::size_t>* rowsPerMessage, std::size_t* droppedRows) {
  ChatSnapshot snapshot;
  // Added even when there are no rows, so `main` is at index 0, where ChatTableUpdater's edits
  // expect it.
  snapshot.appendSections({ChatSection::main});
  std::vector<ChatRow> rows;
  std::unordered_set<std::string> seen;
  std::size_t dropped = 0;
  if (rowsPerMessage) rowsPerMessage->clear();
  for (const auto& message : messages) {
    const auto kept = appendUniqueRows(message, rows, seen, dropped);
    if (rowsPerMessage) rowsPerMessage->push_back(kept);
  }
  if (droppedRows) *droppedRows = dropped;
  if (!rows.empty()) snapshot.appendItems(rows, ChatSection::main);
  for (const auto& [section, items] : trailingSections(typing)) {
    snapshot.appendSections({section});
    snapshot.appendItems(items, section);
  }
  return snapshot;
}

// Needs first <= last <= messages.size(). An empty stretch gives an empty result, not nullopt, so
// a pure removal can still be an edit.
std::optional<ChatSnapshotBuilder::MessageRows> ChatSnapshotBuilder::rowsOf(const MessageList& messages,
                                                                            std::size_t first, std::size_t last) {
  MessageRows result;
  std::unordered_set<std::string> seen;
  for (std::size_t index = first; index < last; ++index) {
    const auto& message = messages[index];
    auto rows = message ? toChatRows(message) : std::vector<ChatRow>{};
    // Identities are read before the rows are moved into the result below.
    for (const auto& row : rows)
      if (!seen.insert(row.uniqueId()).second) return std::nullopt;
    result.rowsPerMessage.push_back(rows.size());
    result.rows.insert(result.rows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  }
  return result;
}

std::vector<std::pair<ChatSection, std::vector<ChatRow>>> ChatSnapshotBuilder::trailingSections(bool typing) {
  if (!typing) return {};
  return {{ChatSection::typingIndicator, {ChatRow::typingPlaceholder()}}};
}

}  // namespace talvik
