#pragma once

#include <memory>
#include <vector>

#include "Talvik/client/ChatRow.hpp"
#include "Talvik/client/ChatSection.hpp"
#include "Talvik/client/MessageOperation.hpp"
#include "Talvik/ui/chat/SafeTableViewDiffableDataSource.hpp"

namespace talvik {

using ChatDataSource = SafeTableViewDiffableDataSource<ChatSection, ChatRow>;
using ChatSnapshot = ChatDataSource::Snapshot;

// Turns a whole message list into the chat table's snapshot.
class ChatSnapshotBuilder {
public:
  // Keeps the first row of each identity, in order; each dropped one is logged.
  static std::vector<ChatRow> removeDuplicateRows(const std::vector<ChatRow>& rows);

  // `main` with every message's rows, then the typing section when asked for.
  static ChatSnapshot makeSnapshot(const MessageList& messages, bool typing);
};

}  // namespace talvik
