#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "Talvik/client/ChatRow.hpp"
#include "Talvik/client/ChatSection.hpp"
#include "Talvik/client/MessageOperation.hpp"
#include "Talvik/ui/chat/SafeTableViewDiffableDataSource.hpp"

namespace talvik {

using ChatDataSource = SafeTableViewDiffableDataSource<ChatSection, ChatRow>;
using ChatSnapshot = ChatDataSource::Snapshot;

// Turns a message list into the chat table's rows: the whole list as a
// snapshot, or a changed stretch of it as rows to put in place.
class ChatSnapshotBuilder {
public:
  // The rows of a stretch of messages and how many each message shows.
  struct MessageRows {
    std::vector<ChatRow> rows;
    std::vector<std::size_t> rowsPerMessage;
  };

  // Keeps the first row of each identity, in order; each dropped one is logged.
  static std::vector<ChatRow> removeDuplicateRows(const std::vector<ChatRow>& rows);

  // `main` with every message's rows, then the typing section when asked for.
  // `rowsPerMessage`, when given, receives what each message kept, and
  // `droppedRows` how many rows repeated an earlier one and were left out.
  static ChatSnapshot makeSnapshot(const MessageList& messages, bool typing,
                                   std::vector<std::size_t>* rowsPerMessage = nullptr,
                                   std::size_t* droppedRows = nullptr);

  // The rows of messages [first, last); nothing when two of them share an
  // identity, which only the whole list can settle.
  static std::optional<MessageRows> rowsOf(const MessageList& messages, std::size_t first, std::size_t last);

  // The sections after `main`: the typing row's, when it shows.
  static std::vector<std::pair<ChatSection, std::vector<ChatRow>>> trailingSections(bool typing);
};

}  // namespace talvik
