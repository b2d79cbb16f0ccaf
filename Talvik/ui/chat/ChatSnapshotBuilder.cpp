#include "Talvik/ui/chat/ChatSnapshotBuilder.hpp"

#include <string>
#include <unordered_set>

#include "platform/foundation/Console.hpp"

namespace talvik {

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

ChatSnapshot ChatSnapshotBuilder::makeSnapshot(const MessageList& messages, bool typing) {
  ChatSnapshot snapshot;
  snapshot.appendSections({ChatSection::main});
  std::vector<ChatRow> rows;
  for (const auto& message : messages) {
    if (!message) continue;
    auto messageRows = toChatRows(message);
    rows.insert(rows.end(), messageRows.begin(), messageRows.end());
  }
  rows = removeDuplicateRows(rows);
  if (!rows.empty()) snapshot.appendItems(rows, ChatSection::main);
  if (typing) {
    snapshot.appendSections({ChatSection::typingIndicator});
    snapshot.appendItems({ChatRow::typingPlaceholder()}, ChatSection::typingIndicator);
  }
  return snapshot;
}

}  // namespace talvik
