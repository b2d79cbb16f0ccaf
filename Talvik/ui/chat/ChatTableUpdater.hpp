#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Talvik/client/MessageOperation.hpp"
#include "Talvik/ui/chat/ChatSnapshotBuilder.hpp"
#include "platform/dispatch/Timer.hpp"
#include "platform/ui/lists/TableView.hpp"
#include "platform/ui/app/View.hpp"

namespace talvik {

// Brings the chat table up to date with the newest message list: lists are
// coalesced over a quiet period, applied only while the table stands still,
// and the table follows the conversation while the user stays at the bottom.
// It alone moves the table: a scroll others ask for joins the scroll of the
// list on its way, so one new message is one scroll. Owned by the chat
// screen; every delayed step holds it weakly.
class ChatTableUpdater : public std::enable_shared_from_this<ChatTableUpdater> {
public:
  static constexpr double batchDelay = 0.15;
  static constexpr double scrollRetryDelay = 0.1;
  static constexpr double scrollCheckDelay = 0.05;
  static constexpr double typingIndicatorDuration = 3.0;
  static constexpr double bottomTolerance = 50;
  static constexpr std::size_t initialLoadCount = 4;

  struct Environment {
    std::weak_ptr<ui::View> screenView;  // the screen's root view, once loaded
    std::shared_ptr<ui::TableView> tableView;
    std::shared_ptr<ChatDataSource> dataSource;
    std::function<MessageList()> currentMessages;  // the session's list
    std::function<bool()> botAllowsTyping;         // false when the bot turns the indicator off
  };

  static std::shared_ptr<ChatTableUpdater> make(Environment environment);
  explicit ChatTableUpdater(Environment environment);
  ~ChatTableUpdater();
  ChatTableUpdater(const ChatTableUpdater&) = delete;
  ChatTableUpdater& operator=(const ChatTableUpdater&) = delete;

  void scheduleDataSourceUpdate(MessageList messages);
  // The session's list again on the next turn; a reader at the bottom is kept there.
  void refreshMessages();
  // The session's list, then, when it holds any message, the end after `scrollDelay`.
  void reloadAndScrollToBottom(double scrollDelay);
  // The screen came on: the session's list on the next turn (see
  // reloadAndScrollToBottom), and the typing row at once while the chat is empty.
  void didAppear(double scrollDelay);
  // The screen going away: the waiting batch and any scrolling retry are dropped.
  void cancelPendingUpdates();

  bool shouldShowTypingIndicator() const;
  void showTypingIndicator(bool scrollToBottom);
  void hideTypingIndicator();

  bool isAtBottom() const;
  // At once, unless the table already rests at its end.
  void scrollToBottom(bool animated);
  // The end of the list, for a reader wherever they are. While a list is on
  // its way to the table, after that list lands; otherwise at once.
  void requestScrollToBottom(bool animated);

  bool hasPendingBatch() const { return updateBatchTimer_ != nullptr; }
  // How many lists changed only their changed rows in place; the others were
  // applied as whole snapshots.
  std::size_t appliedEditCount() const { return appliedEdits_; }

private:
  void executeBatchedUpdate();
  void performDataSourceUpdate(MessageList messages);
  bool viewIsReady() const;
  void retryWhenScrollingEnds(MessageList messages);
  // The change since the last applied list as an edit of the table's rows;
  // nothing when only a whole new snapshot can say it. `renamedRows`: rows
  // it replaces belong to messages renamed since they were built.
  std::optional<ChatDataSource::Edit> editSince(const MessageList& messages, const MessageList::Change& change,
                                                bool typing, bool renamedRows,
                                                std::vector<std::size_t>& rowsPerChangedMessage) const;
  // Widens `change` over the applied messages renamed since their rows were
  // built and tells whether there were any; nothing when their ids were not kept.
  std::optional<bool> widenOverRenamed(MessageList::Change& change) const;
  static std::uint32_t idRevisionOf(const std::shared_ptr<ChatMessage>& message);
  // Runs `change` with the completion that scrolls after it.
  void apply(const std::function<void(std::function<void()> completion)>& change, std::size_t messageCount);
  void scrollAfterUpdate(std::size_t messageCount, bool wasAtBottom);
  void autoScrollIfStillAtBottom(std::size_t messageCount, bool following, double offsetAfterApply);
  // Whether a list is waiting, retrying or about to be followed, so that a
  // requested scroll is better served after it.
  bool listOnItsWay() const;
  bool takeScrollRequest();
  void scrollForTypingIndicator();
  void afterDelay(double seconds, std::function<void(ChatTableUpdater&)> step);

  Environment env_;
  std::shared_ptr<platform::dispatch::Timer> updateBatchTimer_;
  MessageList pendingMessages_;
  std::shared_ptr<platform::dispatch::Timer> typingIndicatorTimer_;
  // One slot: a newer list blocked by scrolling replaces an older one, and a
  // list applied normally empties it, so an older list never lands last.
  std::optional<MessageList> scrollRetryMessages_;
  bool scrollRetryScheduled_ = false;
  bool followStepPending_ = false;
  // A requested scroll waiting for the list on its way; its animation flag.
  std::optional<bool> requestedScroll_;
  // The last list applied and how many rows each of its messages shows, so
  // that the next list costs only what changed.
  MessageList appliedMessages_;
  std::vector<std::size_t> appliedRowsPerMessage_;
  long appliedRows_ = 0;
  // A row the last whole snapshot left out as a repeat shows once the row it
  // repeated goes: only a whole snapshot finds which one that is.
  bool appliedDroppedRepeats_ = false;
  // ChatMessage::idChangeCount() when the rows were built: a message renamed
  // since then has rows under its old id, which only a whole snapshot renews.
  std::uint64_t appliedIdChanges_ = 0;
  // Each applied message's ChatMessage::idRevision() when its rows were built.
  std::vector<std::uint32_t> appliedIdRevisions_;
  std::size_t appliedEdits_ = 0;
};

}  // namespace talvik
