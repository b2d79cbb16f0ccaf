/*
 * Brings message lists into the table in batches and keeps a reader at the bottom there. A
 * scheduled list waits for the batch timer; performDataSourceUpdate then checks that the view is
 * ready and at rest, tries a small edit against the last applied list and otherwise builds a full
 * snapshot, and the completion decides about scrolling. The `applied...` members describe what the
 * table was last given and have to change together, or the next edit hits the wrong rows.
 * `requestedScroll_` carries a scroll asked for while a list is on its way.
 */
#include "Talvik/ui/chat/ChatTableUpdater.hpp"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "Talvik/core/MainQueueStep.hpp"
#include "platform/dispatch/Queue.hpp"
#include "platform/foundation/Console.hpp"

namespace talvik {
namespace {

void print(const std::string& line) { platform::Console::print(line); }
std::string flag(bool value) { return value ? "true" : "false"; }

// Whether a row of `rows` outside the `removed` ones from `first` on has the
// identity of one of those or of a row of `added`. Identities are read as
// they are now: the snapshot's index holds a renamed message's rows under
// their old ids, so it may miss a clash, and dropping the replaced rows from
// it by their new ids would drop the kept row instead.
bool keptRowClashes(const std::vector<ChatRow>& rows, long first, long removed, const std::vector<ChatRow>& added) {
  // For rows a, b, c with b replaced by a new row c, `changed` holds b and c; the scan of the kept
  // rows a and c then finds c and reports a clash.
  const auto at = [&](long index) -> const ChatRow& { return rows[static_cast<std::size_t>(index)]; };
  std::unordered_set<std::string> changed;
  for (auto index = first; index < first + removed; ++index) changed.insert(at(index).uniqueId());
  for (const auto& row : added) changed.insert(row.uniqueId());
  const auto clashIn = [&](long from, long to) {
    for (auto index = from; index < to; ++index)
      if (changed.contains(at(index).uniqueId())) return true;
    return false;
  };
  return clashIn(0, first) || clashIn(first + removed, static_cast<long>(rows.size()));
}

}  // namespace

// The updater must be owned by a shared pointer: the timers reach it through weak_from_this, which
// stays empty otherwise, and their steps would do nothing.
std::shared_ptr<ChatTableUpdater> ChatTableUpdater::make(Environment environment) {
  return std::make_shared<ChatTableUpdater>(std::move(environment));
}

ChatTableUpdater::ChatTableUpdater(Environment environment) : env_(std::move(environment)) {}

ChatTableUpdater::~ChatTableUpdater() {
  if (updateBatchTimer_) updateBatchTimer_->invalidate();
  if (typingIndicatorTimer_) typingIndicatorTimer_->invalidate();
}

void ChatTableUpdater::afterDelay(double seconds, std::function<void(ChatTableUpdater&)> step) {
  onMainWhileAlive(weak_from_this(), seconds, std::move(step));
}

void ChatTableUpdater::scheduleDataSourceUpdate(MessageList messages) {
  print("🔄 Scheduling batched data source update with " + std::to_string(messages.size()) + " messages");
  // An empty list is ignored only while a filled one waits. With nothing waiting it goes through
  // and empties the table.
  if (messages.empty() && !pendingMessages_.empty()) {
    print("⚠️ Attempted to schedule update with empty messages while pending messages exist - ignoring");
    return;
  }
  // Each call restarts the full delay and replaces the waiting list. If B comes before A's delay
  // is over, A is never applied and B follows one delay after its own call.
  if (updateBatchTimer_) updateBatchTimer_->invalidate();
  pendingMessages_ = std::move(messages);
  std::weak_ptr<ChatTableUpdater> weak = weak_from_this();
  updateBatchTimer_ = platform::dispatch::Timer::once(batchDelay, [weak] {
    if (auto self = weak.lock()) self->executeBatchedUpdate();
  });
}

void ChatTableUpdater::cancelPendingUpdates() {
  if (updateBatchTimer_) updateBatchTimer_->invalidate();
  updateBatchTimer_.reset();
  pendingMessages_.clear();
  // A retry step already under way finds no list and does nothing. The typing timer is left alone,
  // so the typing row can still show with a later list.
  scrollRetryMessages_.reset();
  requestedScroll_.reset();
}

void ChatTableUpdater::executeBatchedUpdate() {
  print("🚀 Executing batched data source update with " + std::to_string(pendingMessages_.size()) + " messages");
  // List and timer are taken out before the update runs, so a list scheduled during it starts a
  // batch of its own.
  auto messages = std::exchange(pendingMessages_, {});
  updateBatchTimer_.reset();
  performDataSourceUpdate(std::move(messages));
}

// All conditions must hold. A list that meets a view that is not ready is dropped, not kept;
// didAppear reads the current messages again.
bool ChatTableUpdater::viewIsReady() const {
  auto view = env_.screenView.lock();
  const bool window = view && view->window();
  const bool superview = view && view->superview();
  const bool hidden = view && view->isHidden();
  const bool table = env_.tableView->superview() != nullptr;
  if (view && window && superview && !hidden && table) return true;
  print("⚠️ Skipping data source update - view not ready (window: " + flag(window) +
        ", superview: " + flag(superview) + ", hidden: " + flag(hidden) + ", tableView: " + flag(table) + ")");
  return false;
}

void ChatTableUpdater::performDataSourceUpdate(MessageList messages) {
  print("🚀 Executing batched data source update with " + std::to_string(messages.size()) + " messages");
  if (!viewIsReady()) {
    // No list will land to carry a requested scroll.
    if (auto animated = std::exchange(requestedScroll_, std::nullopt)) scrollToBottom(*animated);
    return;
  }
  auto& table = *env_.tableView;
  // Rows changing under a moving finger would make the content jump, so the list waits until the
  // table is at rest.
  if (table.isDragging() || table.isDecelerating()) {
    print("⚠️ Skipping data source update - table view is scrolling");
    retryWhenScrollingEnds(std::move(messages));
    return;
  }
  // This list is the newer one; an older one still waiting for its retry must not replace it
  // later.
  scrollRetryMessages_.reset();

  const auto& current = env_.dataSource->snapshot();
  // Both counts are taken before the apply changes the snapshot that `current` refers to.
  const bool typingBefore = current.indexOfSection(ChatSection::typingIndicator).has_value();
  const long rowsBefore = current.numberOfItems(ChatSection::main);
  const bool typingNow = shouldShowTypingIndicator();
  std::vector<std::size_t> rowsPerMessage;
  // Taken before any row is built, so a rename during the build leaves the count behind and is
  // looked for next time. While the count matches the last apply, the scan for renamed messages is
  // skipped.
  const auto idChanges = ChatMessage::idChangeCount();
  // `prefix` and `suffix` count the messages both lists share at the start and the end. Going from
  // 3 messages to the same 3 plus one gives prefix 3 and suffix 0, so only the new one's rows are
  // built.
  auto change = MessageList::difference(appliedMessages_, messages);
  // A message renamed since its rows were built has rows keyed by its old id:
  // they are built again with the changed ones.
  const auto renamed = idChanges == appliedIdChanges_ ? std::optional<bool>(false) : widenOverRenamed(change);
  // False here means nothing was renamed and true that the change was widened; nullopt means the
  // bookkeeping does not fit the applied list, so only a full snapshot will do.
  const bool canEdit = renamed.has_value();
  // Read before the rows are built: a rename meanwhile shows at the next update.
  std::vector<std::uint32_t> revisions;
  if (canEdit) {
    revisions.reserve(messages.size() - change.suffix - change.prefix);
    for (auto index = change.prefix; index < messages.size() - change.suffix; ++index)
      revisions.push_back(idRevisionOf(messages[index]));
  }
  auto edit = canEdit ? editSince(messages, change, typingNow, *renamed, rowsPerMessage) : std::nullopt;
  std::optional<ChatSnapshot> snapshot;
  long rowsNow = 0;
  if (edit) {
    ++appliedEdits_;
    // With 10 rows, replacing a message of 2 rows by one of 3 gives 10 - 2 + 3 = 11.
    rowsNow = rowsBefore - edit->removed + static_cast<long>(edit->items.size());
    const auto prefix = static_cast<long>(change.prefix);
    // `appliedMessages_` must still be the old list here. With 5 applied messages, prefix 3 and
    // suffix 1, the end is 4, so just entry 3 is replaced in both vectors.
    const auto appliedEnd = static_cast<long>(appliedMessages_.size() - change.suffix);
    appliedRowsPerMessage_.erase(appliedRowsPerMessage_.begin() + prefix, appliedRowsPerMessage_.begin() + appliedEnd);
    appliedRowsPerMessage_.insert(appliedRowsPerMessage_.begin() + prefix, rowsPerMessage.begin(),
                                  rowsPerMessage.end());
    appliedIdRevisions_.erase(appliedIdRevisions_.begin() + prefix, appliedIdRevisions_.begin() + appliedEnd);
    appliedIdRevisions_.insert(appliedIdRevisions_.begin() + prefix, revisions.begin(), revisions.end());
  } else {
    // The full build covers every message, so the revisions of the changed stretch are not enough.
    // They too are read before the rows are made.
    revisions.clear();
    revisions.reserve(messages.size());
    for (const auto& message : messages) revisions.push_back(idRevisionOf(message));
    std::size_t dropped = 0;
    snapshot = ChatSnapshotBuilder::makeSnapshot(messages, typingNow, &appliedRowsPerMessage_, &dropped);
    // Remembered for editSince: while a repeat is left out, removing rows may have to bring it
    // back.
    appliedDroppedRepeats_ = dropped > 0;
    rowsNow = snapshot->numberOfItems(ChatSection::main);
    appliedIdRevisions_ = std::move(revisions);
  }
  appliedIdChanges_ = idChanges;
  appliedMessages_ = messages;
  appliedRows_ = rowsNow;
  // Animated only when the typing row comes or goes and the message rows keep their number: 12
  // rows before and after with typing turned on animates, 12 to 13 does not.
  const bool animated = rowsNow == rowsBefore && typingBefore != typingNow;

  print("✅ Data source updated successfully with " + std::to_string(rowsNow) + " rows, typing: " + flag(typingNow) +
        ", animated: " + flag(animated));
  // The batch timer fires on the main queue already: no second trip through it.
  auto& source = *env_.dataSource;
  // The lambda captures by reference, which holds because `apply` calls it before returning; only
  // the completion outlives this call.
  apply(
      [&](std::function<void()> completion) {
        if (edit)
          source.applyEdit(*edit, animated, std::move(completion));
        else
          source.apply(*snapshot, animated, std::move(completion));
      },
      messages.size());
}

// A null message counts as revision 0, so it never looks renamed.
std::uint32_t ChatTableUpdater::idRevisionOf(const std::shared_ptr<ChatMessage>& message) {
  return message ? message->idRevision() : 0;
}

std::optional<bool> ChatTableUpdater::widenOverRenamed(MessageList::Change& change) const {
  if (appliedIdRevisions_.size() != appliedMessages_.size()) return std::nullopt;
  std::optional<std::size_t> firstRenamed;
  std::size_t lastRenamed = 0;
  std::size_t index = 0;
  for (const auto& message : appliedMessages_) {
    if (idRevisionOf(message) != appliedIdRevisions_[index]) {
      if (!firstRenamed) firstRenamed = index;
      lastRenamed = index;
    }
    ++index;
  }
  if (!firstRenamed) return false;
  // Shrinking either end is always valid, since the messages it gives up are the same in both
  // lists. With 6 applied messages, prefix 4, suffix 1 and message 2 renamed, prefix becomes 2 and
  // suffix stays min(1, 3) = 1, so messages 2 to 4 are rebuilt.
  change.prefix = std::min(change.prefix, *firstRenamed);
  change.suffix = std::min(change.suffix, appliedMessages_.size() - 1 - lastRenamed);
  return true;
}

std::optional<ChatDataSource::Edit> ChatTableUpdater::editSince(const MessageList& messages,
                                                                const MessageList::Change& change, bool typing,
                                                                bool renamedRows,
                                                                std::vector<std::size_t>& rowsPerChangedMessage) const {
  const auto& current = env_.dataSource->snapshot();
  // Someone else set the table's rows, or nothing was applied yet.
  if (current.indexOfSection(ChatSection::main) != 0 || current.numberOfItems(ChatSection::main) != appliedRows_ ||
      appliedRowsPerMessage_.size() != appliedMessages_.size() || appliedIdRevisions_.size() != appliedMessages_.size())
    return std::nullopt;
  const auto rowsBefore = [&](std::size_t message) {
    long rows = 0;
    for (std::size_t index = 0; index < message; ++index) rows += static_cast<long>(appliedRowsPerMessage_[index]);
    return rows;
  };
  // Message positions become row positions here. With 1, 2 and 1 rows per message, prefix 1 and
  // suffix 1, `first` is 1 and `removed` is 3 - 1 = 2.
  const long first = rowsBefore(change.prefix);
  const long removed = rowsBefore(appliedMessages_.size() - change.suffix) - first;
  // A removed row may be the one an omitted repeat lost out to; only the whole list can put that
  // repeat in its place. Pure insertions are not affected.
  if (removed > 0 && appliedDroppedRepeats_) return std::nullopt;
  auto changed = ChatSnapshotBuilder::rowsOf(messages, change.prefix, messages.size() - change.suffix);
  if (!changed) return std::nullopt;
  // A new row may repeat only a row it replaces; a repeat of any other needs
  // the whole list to decide which one stays.
  const auto& mainRows = *current.itemsAt(0);
  // After a rename the snapshot's lookup cannot be relied on, so the current ids of all kept rows
  // are compared. Otherwise its lookup does, and only the replaced rows need a set.
  if (renamedRows) {
    if (keptRowClashes(mainRows, first, removed, changed->rows)) return std::nullopt;
  } else {
    const std::unordered_set<ChatRow> replaced(mainRows.begin() + first, mainRows.begin() + first + removed);
    for (const auto& row : changed->rows)
      if (current.contains(row) && !replaced.contains(row)) return std::nullopt;
  }
  // Handed out only once the edit is certain; on nullopt the caller's vector is untouched.
  rowsPerChangedMessage = std::move(changed->rowsPerMessage);
  return ChatDataSource::Edit{.section = 0,
                              .first = first,
                              .removed = removed,
                              .items = std::move(changed->rows),
                              .trailingSections = ChatSnapshotBuilder::trailingSections(typing)};
}

void ChatTableUpdater::retryWhenScrollingEnds(MessageList messages) {
  // The newest list replaces a waiting one, while a single retry step serves them all.
  scrollRetryMessages_ = std::move(messages);
  if (scrollRetryScheduled_) return;
  scrollRetryScheduled_ = true;
  afterDelay(scrollRetryDelay, [](ChatTableUpdater& self) {
    // Cleared before the update, so that a table still moving can schedule the next retry. This
    // repeats until scrolling ends.
    self.scrollRetryScheduled_ = false;
    // Empty when the updates were cancelled or a later list has been applied in the meantime.
    if (!self.scrollRetryMessages_) return;
    auto newest = std::move(*self.scrollRetryMessages_);
    self.scrollRetryMessages_.reset();
    self.performDataSourceUpdate(std::move(newest));
  });
}

void ChatTableUpdater::apply(const std::function<void(std::function<void()> completion)>& change,
                             std::size_t messageCount) {
  // Measured before the new rows grow the content: afterwards a reader who
  // was at the bottom would be more than the tolerance away from it.
  const bool wasAtBottom = isAtBottom();
  std::weak_ptr<ChatTableUpdater> weak = weak_from_this();
  change([weak, messageCount, wasAtBottom] {
    auto self = weak.lock();
    if (!self) return;
    // Lays out the new rows first, so the content height read by isAtBottom includes them.
    self->env_.tableView->layoutIfNeeded();
    self->scrollAfterUpdate(messageCount, wasAtBottom);
  });
}

void ChatTableUpdater::scrollAfterUpdate(std::size_t messageCount, bool wasAtBottom) {
  const bool requested = requestedScroll_.has_value();
  if (messageCount < 1) {
    // A request must not survive an empty list, or it would pull down some later, unrelated one.
    requestedScroll_.reset();
    print("⚠️ Skipping post-update scrolling - no messages");
    return;
  }
  // The request is only looked at here; autoScrollIfStillAtBottom takes it when the delayed step
  // runs.
  const bool following = wasAtBottom || isAtBottom() || requested;
  // Below `initialLoadCount` messages the step is scheduled even for a reader who is not at the
  // bottom.
  if (!following && messageCount >= initialLoadCount) {
    print("📍 Skipping auto-scroll - not at bottom and not initial load");
    return;
  }
  const double offset = env_.tableView->contentOffset().y;
  // While this is set a new scroll request joins the coming step instead of starting a scroll of
  // its own.
  followStepPending_ = true;
  afterDelay(scrollCheckDelay, [messageCount, following, offset](ChatTableUpdater& self) {
    self.followStepPending_ = false;
    self.autoScrollIfStillAtBottom(messageCount, following, offset);
  });
}

void ChatTableUpdater::autoScrollIfStillAtBottom(std::size_t messageCount, bool following, double offsetAfterApply) {
  const auto& table = *env_.tableView;
  // A follower who has not touched the table since the apply is still followed.
  const bool untouched = table.contentOffset().y == offsetAfterApply && !table.isDragging() && !table.isDecelerating();
  // Taken in every case, even if another condition already leads to a scroll, so that no request
  // is left over for a later list.
  const bool requested = takeScrollRequest();
  if (requested || isAtBottom() || messageCount < initialLoadCount || (following && untouched)) {
    print("📍 Auto-scrolling to bottom (messageCount: " + std::to_string(messageCount) + ")");
    scrollToBottom(true);
  } else {
    print("📍 Skipping auto-scroll - user has scrolled away from bottom");
  }
}

bool ChatTableUpdater::isAtBottom() const {
  const auto& table = *env_.tableView;
  const double contentHeight = table.contentSize().height;
  const double boundsHeight = table.bounds().size.height;
  // Content that fits the bounds has no way to scroll and counts as being at the bottom.
  if (contentHeight <= boundsHeight) return true;
  // With content 1000, bounds 600 and a bottom inset of 16 the end is 416; any offset from 416
  // less the tolerance upwards is at the bottom.
  return table.contentOffset().y >= contentHeight - boundsHeight + table.contentInset().bottom - bottomTolerance;
}

void ChatTableUpdater::scrollToBottom(bool animated) {
  auto& table = *env_.tableView;
  if (table.contentSize().height <= table.bounds().size.height) {
    print("⚠️ Skipping scroll to bottom - content doesn't exceed bounds");
    return;
  }
  // Layout can still change the content height, so the end is worked out only afterwards.
  table.layoutIfNeeded();
  const double y = table.contentSize().height - table.bounds().size.height + table.contentInset().bottom;
  // The height may have shrunk in that layout: content 500 in bounds 600 with inset 16 gives -84,
  // which becomes 0.
  const ui::Point end{0, std::max(y, 0.0)};
  // A second scroll to where the table already rests would only replay an animation.
  if (table.contentOffset() == end && !table.isDragging() && !table.isDecelerating()) return;
  table.setContentOffset(end, animated);
}

void ChatTableUpdater::requestScrollToBottom(bool animated) {
  if (!listOnItsWay()) {
    scrollToBottom(animated);
    return;
  }
  // Requests merge into one, animated if any of them was. The flag matters only when the view is
  // not ready and the scroll is made directly; after a list has landed the scroll is animated
  // anyway.
  requestedScroll_ = requestedScroll_.value_or(false) || animated;
}

bool ChatTableUpdater::listOnItsWay() const {
  // The three stages of a list: waiting for the batch timer, waiting for the table to come to
  // rest, and applied with the follow step still to run.
  return hasPendingBatch() || scrollRetryMessages_.has_value() || followStepPending_;
}

bool ChatTableUpdater::takeScrollRequest() { return std::exchange(requestedScroll_, std::nullopt).has_value(); }

bool ChatTableUpdater::shouldShowTypingIndicator() const {
  if (env_.botAllowsTyping && !env_.botAllowsTyping()) return false;
  // The timer doubles as the state: typing shows as long as one is held. Invalidating it is not
  // enough to hide the row; it must be reset too.
  return typingIndicatorTimer_ != nullptr;
}

void ChatTableUpdater::showTypingIndicator(bool scrollToBottom) {
  if (env_.botAllowsTyping && !env_.botAllowsTyping()) return;
  // A repeated call starts the full duration again.
  if (typingIndicatorTimer_) typingIndicatorTimer_->invalidate();
  std::weak_ptr<ChatTableUpdater> weak = weak_from_this();
  typingIndicatorTimer_ = platform::dispatch::Timer::once(typingIndicatorDuration, [weak] {
    if (auto self = weak.lock()) self->hideTypingIndicator();
  });
  auto view = env_.screenView.lock();
  // The typing row is added when a list is applied, so the current messages are scheduled once
  // more. Outside a window that is skipped, but the timer runs and the next list applied in time
  // shows the row.
  if (view && view->window()) scheduleDataSourceUpdate(env_.currentMessages ? env_.currentMessages() : MessageList{});
  // Checked now and again in scrollForTypingIndicator after the delay, so a reader who leaves the
  // bottom in between stays where they are.
  if (scrollToBottom && isAtBottom()) {
    afterDelay(scrollCheckDelay, [](ChatTableUpdater& self) { self.scrollForTypingIndicator(); });
  }
}

void ChatTableUpdater::hideTypingIndicator() {
  if (typingIndicatorTimer_) typingIndicatorTimer_->invalidate();
  // Reset before the list is scheduled, because the update decides on the typing row from this
  // pointer.
  typingIndicatorTimer_.reset();
  scheduleDataSourceUpdate(env_.currentMessages ? env_.currentMessages() : MessageList{});
}

void ChatTableUpdater::scrollForTypingIndicator() {
  if (!isAtBottom()) return;
  print("📍 Scrolling for typing indicator");
  scrollToBottom(true);
}

void ChatTableUpdater::refreshMessages() {
  afterDelay(0, [](ChatTableUpdater& self) {
    // The messages are read inside the step, not at the call, so the list is the one current when
    // the step runs.
    self.scheduleDataSourceUpdate(self.env_.currentMessages());
    if (!self.isAtBottom()) return;
    self.afterDelay(scrollCheckDelay, [](ChatTableUpdater& later) {
      if (!later.isAtBottom()) return;
      print("📍 Scrolling for attachment insertion");
      later.scrollToBottom(true);
    });
  });
}

void ChatTableUpdater::reloadAndScrollToBottom(double scrollDelay) {
  auto messages = env_.currentMessages();
  // Read before the list is moved away below.
  const bool empty = messages.empty();
  scheduleDataSourceUpdate(std::move(messages));
  if (empty) return;
  // Scrolls directly rather than through a request, so the delay has to outlast the batch delay
  // for the new rows to count.
  afterDelay(scrollDelay, [](ChatTableUpdater& self) { self.scrollToBottom(true); });
}

void ChatTableUpdater::didAppear(double scrollDelay) {
  afterDelay(0, [scrollDelay](ChatTableUpdater& self) { self.reloadAndScrollToBottom(scrollDelay); });
  // With nothing to scroll to, the typing row is asked for without a scroll. The reload may
  // schedule the same empty list again; the row still shows, as typing is decided when the list is
  // applied.
  if (env_.currentMessages().empty()) showTypingIndicator(false);
}

}  // namespace talvik
