/*
 * Drives ChatTableUpdater against a real table and data source in virtual time. Lists passed to
 * scheduleDataSourceUpdate wait for a quiet period before they reach the data source, so the tests
 * advance the clock and then read the snapshot, the scroll offset and the console lines. The
 * fixture's session stands for the chat's current messages, which the updater reads through a
 * callback when a typing change starts an update. Two tests compare the table after each list with
 * a snapshot built from scratch, one over fixed steps and one over seeded random changes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "ChatTestSupport.hpp"
#include "Talvik/ui/chat/ChatTableUpdater.hpp"

namespace talvik::testing {
namespace {

// Ids run from m<firstNumber>, so messages(2, 100) gives m100 and m101, which share no row with a
// list numbered from 0.
MessageList messages(int count, int firstNumber = 0) {
  MessageList list;
  for (int i = 0; i < count; ++i) list.push_back(textMessage("m" + std::to_string(firstNumber + i)));
  return list;
}

// Picks the branch at compile time for each kind of row. A kind without a message member, such as
// the typing placeholder, gives null, so two of them compare equal.
const ChatMessage* messageOf(const ChatRow& row) {
  return std::visit(
      [](const auto& value) -> const ChatMessage* {
        if constexpr (requires { value.message; })
          return value.message.get();
        else
          return nullptr;
      },
      row.value);
}

std::string rowIds(const std::vector<ChatRow>& rows) {
  std::string joined;
  for (const auto& row : rows) joined += (joined.empty() ? "" : " | ") + row.uniqueId();
  return joined;
}

class ChatTableUpdaterTest : public ChatTableTest {
protected:
  ChatTableUpdaterTest() {
    table->registerClass<ui::TableViewCell>("Cell");
    dataSource =
        std::make_shared<ChatDataSource>(table, [](ui::TableView& view, const ui::IndexPath& path, const ChatRow&) {
          return view.dequeueReusableCell("Cell", path);
        });
    // The callbacks read the fixture's fields at the time of the call, so a test changes what the
    // updater sees by assigning session or botAllowsTyping.
    updater = ChatTableUpdater::make({.screenView = root->view(),
                                      .tableView = table,
                                      .dataSource = dataSource,
                                      .currentMessages = [this] { return session; },
                                      .botAllowsTyping = [this] { return botAllowsTyping; }});
  }

  long mainRows() const { return dataSource->snapshot().numberOfItems(ChatSection::main); }
  // The table holds the rows a snapshot of the whole list makes, down to
  // which message object each holds and the snapshot's own index of them
  // (as many entries as rows, each row found).
  ::testing::AssertionResult showsAWholeSnapshotOf(const MessageList& list, bool typing) const {
    const auto expected = ChatSnapshotBuilder::makeSnapshot(list, typing).itemIdentifiers();
    const auto& snapshot = dataSource->snapshot();
    const auto shown = snapshot.itemIdentifiers();
    // Section 0 holds the message rows alone. The typing row has a section of its own, hence one
    // row fewer in the table than in the snapshot while typing.
    bool same = shown.size() == expected.size() && snapshot.numberOfItems() == static_cast<long>(expected.size()) &&
                table->numberOfRows(0) == static_cast<long>(expected.size()) - (typing ? 1 : 0);
    // Testing `same` first keeps the loop from indexing `expected` when the sizes differ, and
    // stops it at the first row that does not match.
    for (std::size_t i = 0; same && i < shown.size(); ++i)
      same = shown[i].uniqueId() == expected[i].uniqueId() && messageOf(shown[i]) == messageOf(expected[i]) &&
             snapshot.contains(expected[i]);
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "shown:    " << rowIds(shown) << " (" << snapshot.numberOfItems()
                                         << " indexed, " << table->numberOfRows(0) << " in the table)\n"
                                         << "expected: " << rowIds(expected);
  }
  bool typingRowShown() const { return dataSource->snapshot().contains(ChatRow::typingPlaceholder()); }
  double offset() const { return table->contentOffset().y; }

  // Shows `count` messages and leaves the table at its bottom.
  void showAtBottom(int count) {
    // One second covers the quiet period and the scrolling after it. The console is cleared last,
    // so callers count only lines from their own updates. A failed ASSERT leaves this helper
    // alone, not the calling test.
    session = messages(count);
    updater->scheduleDataSourceUpdate(session);
    advance(1);
    ASSERT_EQ(mainRows(), count);
    console.clear();
  }

  MessageList session;
  bool botAllowsTyping = true;
  std::shared_ptr<ChatDataSource> dataSource;
  std::shared_ptr<ChatTableUpdater> updater;
};

TEST_F(ChatTableUpdaterTest, ListsAreAppliedOncePerQuietPeriodNewestLast) {
  struct Step {
    double wait;  // before the call
    int count;
  };
  struct Case {
    const char* name;
    int shown;
    std::vector<Step> steps;
    // Measured from the last call, even an ignored one. In the second case the list of 2 comes at
    // 0 s and the empty one at 0.1 s, and the table changes at 0.15 s: the empty list neither
    // replaces the pending one nor restarts its period.
    double appliedAfter;  // seconds after the last call
    long rows;
  };
  const std::vector<Case> cases{
      {"two calls 0.1 s apart apply the second", 1, {{0, 2}, {0.1, 5}}, 0.15, 5},
      {"an empty list while one is pending is ignored", 1, {{0, 2}, {0.1, 0}}, 0.05, 2},
      {"an empty list with nothing pending empties the table", 3, {{0, 0}}, 0.15, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    showAtBottom(c.shown);
    for (const auto& step : c.steps) {
      advance(step.wait);
      updater->scheduleDataSourceUpdate(messages(step.count, 100));
    }
    // Looks 0.01 s before and 0.01 s after the expected moment, which pins the quiet period to
    // 0.15 s within that margin.
    advance(c.appliedAfter - 0.01);
    EXPECT_EQ(mainRows(), c.shown) << "applied before the quiet period ended";
    advance(0.02);
    EXPECT_EQ(mainRows(), c.rows);
    advance(1);
    // A further second would bring out a second update, had the replaced list kept a timer of its
    // own.
    EXPECT_EQ(linesStartingWith("✅").size(), 1u);
  }
}

TEST_F(ChatTableUpdaterTest, AViewOutsideTheWindowDropsTheBatch) {
  root->view()->setHidden(true);
  updater->scheduleDataSourceUpdate(messages(2));
  advance(0.2);
  // The line gives the state of all four conditions. Only `hidden` stands in the way here.
  EXPECT_EQ(
      linesStartingWith("⚠️ Skipping data source update"),
      std::vector<std::string>{"⚠️ Skipping data source update - view not ready (window: true, superview: true, "
                               "hidden: true, tableView: true)"});
  EXPECT_EQ(mainRows(), 0);
  root->view()->setHidden(false);
  updater->scheduleDataSourceUpdate(messages(2));
  advance(0.2);
  EXPECT_EQ(mainRows(), 2);
}

TEST_F(ChatTableUpdaterTest, ListsBlockedByScrollingApplyOnlyTheNewestOnceScrollingStops) {
  showAtBottom(1);
  table->setDragging(true);
  updater->scheduleDataSourceUpdate(messages(2));
  // The first attempt falls at 0.15 s and finds the table being dragged.
  advance(0.2);
  updater->scheduleDataSourceUpdate(messages(3));
  advance(0.35);
  EXPECT_EQ(mainRows(), 1);
  // Two lists but at least three skipped attempts: a blocked batch tries again by itself.
  EXPECT_GE(linesStartingWith("⚠️ Skipping data source update - table view is scrolling").size(), 3u);
  table->setDragging(false);
  table->setDecelerating(true);
  advance(0.1);
  EXPECT_EQ(mainRows(), 1);
  // Nothing is scheduled after this, so the rows can come only from the updater's own retry. The
  // single success line then shows that the list of 2 was never applied.
  table->setDecelerating(false);
  advance(1);
  EXPECT_EQ(mainRows(), 3);
  EXPECT_EQ(linesStartingWith("✅"),
            std::vector<std::string>{"✅ Data source updated successfully with 3 rows, typing: false, animated: false"});
}

TEST_F(ChatTableUpdaterTest, OnlyTheTypingRowAloneAnimates) {
  struct Case {
    const char* name;
    int messagesNow;
    bool typingNow;
    bool animated;
  };
  const std::vector<Case> cases{
      {"typing row appears alone", 2, true, true},
      {"typing row goes alone", 2, false, true},
      {"typing row goes with a new message", 3, false, false},
      {"new message, typing unchanged", 3, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the typing row in the opposite state to the one the case ends in, so that the call
    // further down really changes it. Hiding first clears what the previous case left.
    updater->hideTypingIndicator();
    if (!c.typingNow) updater->showTypingIndicator(false);
    session = messages(2);
    updater->scheduleDataSourceUpdate(session);
    advance(0.2);
    console.clear();
    // The new list is not scheduled. The show or hide call below starts the update, which fetches
    // this list through currentMessages.
    session = messages(c.messagesNow);
    if (c.typingNow) {
      updater->showTypingIndicator(false);
    } else {
      updater->hideTypingIndicator();
    }
    advance(0.2);
    EXPECT_EQ(typingRowShown(), c.typingNow);
    EXPECT_EQ(linesStartingWith("✅").back().ends_with(c.animated ? "animated: true" : "animated: false"), true)
        << linesStartingWith("✅").back();
  }
}

// A message with a row keyed by its current id: renaming it changes that row's identity.
std::shared_ptr<ChatMessage> withButtons(const std::string& id) {
  return ChatMessage::make(
      {.id = id, .text = "text " + id, .buttons = {ChatButton{.type = ButtonType::quickReply, .label = "Yes"}}});
}

// Each list after the first changes only its changed rows where it can, and
// the table ends up as a snapshot of the whole list would make it.
TEST_F(ChatTableUpdaterTest, EachListLeavesTheRowsAWholeSnapshotWouldHave) {
  struct Step {
    const char* name;
    std::function<void(MessageList&)> change;
    bool typing;
    bool inPlace;  // applied as an edit of the changed rows alone
  };
  // The steps build on one another. Before "the first copy gone" the list is m0, m2, m3, n1, m4,
  // m5, m7, m4, so erase(4) takes the first m4 and the row must move to the end. An edit of the
  // changed messages alone would miss that, hence a whole snapshot there.
  const std::vector<Step> steps{
      {"first list", [](MessageList& list) { list = messages(6); }, false, false},
      {"appended", [](MessageList& list) { list.push_back(withButtons("b1")); }, false, true},
      {"changed in the middle", [](MessageList& list) { list.replace(2, textMessage("m2")); }, false, true},
      {"removed", [](MessageList& list) { list.erase(1); }, false, true},
      {"inserted with the typing row", [](MessageList& list) { list.insert(3, textMessage("n1")); }, true, true},
      // The session renames a message in place and publishes no list for it.
      {"renamed, then a message appended",
       [](MessageList& list) {
         // Changes the object that the applied list also holds, so the old id can no longer be
         // read from that list. The row's former key has to be known from elsewhere for it to be
         // found and replaced.
         list.back()->setId("b1-renamed");
         list.push_back(textMessage("m7"));
       },
       false, true},
      {"the renamed message removed", [](MessageList& list) { list.erase(list.size() - 2); }, false, true},
      {"a repeated id", [](MessageList& list) { list.push_back(textMessage("m4")); }, true, false},
      {"the repeat gone", [](MessageList& list) { list.erase(list.size() - 1); }, false, true},
      {"repeated again", [](MessageList& list) { list.push_back(textMessage("m4")); }, false, false},
      {"the first copy gone, the repeat stays", [](MessageList& list) { list.erase(4); }, false, false},
      {"appended after the repeat", [](MessageList& list) { list.push_back(textMessage("m8")); }, false, true},
      {"emptied", [](MessageList& list) { list.clear(); }, false, true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.change(session);
    if (step.typing)
      updater->showTypingIndicator(false);
    else
      updater->hideTypingIndicator();
    // The typing call and the list fall into one quiet period and are applied together, so a step
    // that changes both still counts as one edit.
    const auto editsBefore = updater->appliedEditCount();
    updater->scheduleDataSourceUpdate(session);
    advance(0.5);
    EXPECT_EQ(updater->appliedEditCount() - editsBefore, step.inPlace ? 1u : 0u);
    EXPECT_TRUE(showsAWholeSnapshotOf(session, step.typing));
  }
}

// A message whose only row is keyed by its current id.
std::shared_ptr<ChatMessage> buttonsOnly(const std::string& id, ChatMessageSender sender) {
  return ChatMessage::make(
      {.id = id, .buttons = {ChatButton{.type = ButtonType::quickReply, .label = "No"}}, .sender = sender});
}

// The server's copy of the user's message was listed before the user's own
// message got the server's id: as in a whole snapshot, the first row stays.
TEST_F(ChatTableUpdaterTest, AMessageRenamedToAListedIdShowsOneRowForBoth) {
  const auto mine = buttonsOnly("local-1", ChatMessageSender::user);
  session = {buttonsOnly("server-7", ChatMessageSender::user), mine, textMessage("m9")};
  updater->scheduleDataSourceUpdate(session);
  advance(0.5);
  // The session holds the same three objects before and after. Only the id shows that the second
  // row now has the same key as the first, buttonGroup-server-7, and must go.
  mine->setId("server-7");
  updater->scheduleDataSourceUpdate(session);
  advance(0.5);
  EXPECT_EQ(rowIds(dataSource->snapshot().itemIdentifiers()), "buttonGroup-server-7 | message-m9-bot");
  EXPECT_TRUE(showsAWholeSnapshotOf(session, false));
}

// Changes a list as the session might, at random: mostly inserts, removals
// and replacements, now and then a new message with a listed id, a message
// listed twice, or a rename to a fresh or to a listed id.
class RandomChanges {
public:
  explicit RandomChanges(unsigned seed) : random_(seed) {}

  // Needs a count above zero. The generator's numbers are fixed by the C++ standard, unlike those
  // of its distributions, so with a plain remainder a seed names the same run on every library.
  std::size_t pick(std::size_t count) { return static_cast<std::size_t>(random_() % count); }

  // One to three changes of `list`, and their names.
  std::string change(MessageList& list) {
    std::string names;
    for (auto count = 1 + pick(3); count > 0; --count) names += changeOnce(list);
    return names;
  }

private:
  std::string changeOnce(MessageList& list) {
    const auto size = list.size();
    // An empty list can only be inserted into, as the other branches would call pick(0). Otherwise
    // three draws in ten insert, two remove, two replace, and one each renames to a fresh id,
    // renames to a listed id or lists a message twice.
    switch (size == 0 ? 0 : pick(10)) {
      case 0:
      case 1:
      case 2:
        // Keeps inserts from growing the list past 16. Only listing a message twice can still do
        // so.
        if (size >= 16) return "";
        {
          // One draw a statement: the order of arguments' draws is the compiler's.
          const auto at = pick(size + 1);
          list.insert(at, newMessage(list));
          return " insert";
        }
      case 3:
      case 4: list.erase(pick(size)); return " remove";
      case 5:
      case 6: {
        const auto at = pick(size);
        list.replace(at, newMessage(list));
        return " replace";
      }
      case 7: list[pick(size)]->setId(freshId()); return " rename";
      case 8: {
        const auto renamed = pick(size);
        // Both draws may hit the same message, and its id then stays as it was.
        list[renamed]->setId(list[pick(size)]->id());
        return " rename-to-listed";
      }
      default: {
        const auto at = pick(size + 1);
        // Inserts the same object, not a copy, so a later rename changes both entries at once.
        list.insert(at, list[pick(size)]);
        return " listed-twice";
      }
    }
  }

  std::shared_ptr<ChatMessage> newMessage(const MessageList& list) {
    // About one new message in eight takes an id already in the list. Testing for an empty list
    // first keeps pick from getting zero.
    const auto id = !list.empty() && pick(8) == 0 ? list[pick(list.size())]->id() : freshId();
    const auto sender = pick(2) == 0 ? ChatMessageSender::bot : ChatMessageSender::user;
    switch (pick(3)) {
      case 0: return textMessage(id, sender);
      case 1: return withButtons(id);
      default: return buttonsOnly(id, sender);
    }
  }

  // Counts up for the life of the generator, so ids do not repeat within a seed but start again at
  // r1 with the next.
  std::string freshId() { return "r" + std::to_string(++fresh_); }

  std::mt19937 random_;
  int fresh_ = 0;
};

// Lists a few random changes apart, some with the typing row coming or going,
// each compared with a whole snapshot of it. A rename is not always followed
// by a list of its own.
TEST_F(ChatTableUpdaterTest, RandomListsLeaveTheRowsAWholeSnapshotWouldHave) {
  std::size_t compared = 0;
  const auto editsBefore = updater->appliedEditCount();
  for (unsigned seed = 1; seed <= 32; ++seed) {
    RandomChanges random(seed);
    session.clear();
    updater->hideTypingIndicator();
    advance(0.5);
    for (int step = 0; step < 70; ++step) {
      auto changes = random.change(session);
      // About one step in six publishes nothing. Its changes stay in the session and reach the
      // updater with the next list, so a rename may arrive mixed with later changes.
      if (random.pick(6) == 0) {
        advance(0.5);
        continue;
      }
      if (random.pick(4) == 0) {
        changes += " typing";
        if (updater->shouldShowTypingIndicator())
          updater->hideTypingIndicator();
        else
          updater->showTypingIndicator(false);
      }
      updater->scheduleDataSourceUpdate(session);
      advance(0.5);
      // The typing row's time may have run out meanwhile, sending a list of its own.
      while (updater->hasPendingBatch()) advance(0.5);
      console.clear();
      ++compared;
      const auto result = showsAWholeSnapshotOf(session, updater->shouldShowTypingIndicator());
      if (!result) {
        ADD_FAILURE() << "seed " << seed << ", step " << step << ":" << changes << "\n" << result.message();
        // Ends this seed only, since the steps after a mismatch would mostly repeat it. The other
        // seeds still run.
        break;
      }
    }
  }
  // Whole snapshots alone would pass every comparison above, so more than a quarter of the lists
  // must have been applied as edits.
  EXPECT_GT(updater->appliedEditCount() - editsBefore, compared / 4) << "the edit path was hardly taken";
}

TEST_F(ChatTableUpdaterTest, TheTypingRowShowsForThreeSecondsAfterTheLastRequest) {
  updater->showTypingIndicator(false);
  advance(2.0);
  EXPECT_TRUE(typingRowShown());
  // Comes at 2.0 s, so the row is due to go at 5.0 s. It is still there at 4.9 s, long after the
  // first request's three seconds, and gone at 5.2 s, which leaves room for the 0.15 s quiet
  // period.
  updater->showTypingIndicator(false);
  advance(2.9);
  EXPECT_TRUE(typingRowShown()) << "a second request restarts the period";
  advance(0.3);
  EXPECT_FALSE(typingRowShown());

  botAllowsTyping = false;
  updater->showTypingIndicator(false);
  advance(0.3);
  EXPECT_FALSE(typingRowShown());
  EXPECT_FALSE(updater->shouldShowTypingIndicator());
}

// The table is 300 points high with 40-point rows.
TEST_F(ChatTableUpdaterTest, TheTableFollowsTheConversationWhileTheReaderIsAtTheBottom) {
  struct Case {
    const char* name;
    int before;
    double readerOffset;
    int after;
    double rowHeight;
    // Content height less the table's 300 points: 3 rows of 120 end at 60, 10 rows of 40 at 100,
    // 11 at 140 and 13 at 220. Three rows of 40 make 120, less than the table, so there is nothing
    // to scroll.
    double expectedOffset;
    const char* line;
  };
  const std::vector<Case> cases{
      {"short conversation never scrolls", 0, 0, 3, 40, 0,
       "⚠️ Skipping scroll to bottom - content doesn't exceed bounds"},
      {"three messages taller than the table always follow", 2, 0, 3, 120, 60,
       "📍 Auto-scrolling to bottom (messageCount: 3)"},
      {"a first long load follows", 0, 0, 10, 40, 100, "📍 Auto-scrolling to bottom (messageCount: 10)"},
      {"at the bottom, one new row follows", 10, 100, 11, 40, 140, "📍 Auto-scrolling to bottom (messageCount: 11)"},
      {"at the bottom, three new rows follow", 10, 100, 13, 40, 220, "📍 Auto-scrolling to bottom (messageCount: 13)"},
      {"scrolled away stays put", 10, 0, 11, 40, 0, "📍 Skipping auto-scroll - not at bottom and not initial load"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the table, so a case with no rows before it counts as an initial load.
    updater->scheduleDataSourceUpdate({});
    advance(0.5);
    table->setRowHeight(c.rowHeight);
    table->setContentOffset({0, 0});
    if (c.before > 0) {
      updater->scheduleDataSourceUpdate(messages(c.before));
      advance(0.5);
    }
    // Set after the earlier rows have landed, because loading them may itself scroll to the
    // bottom.
    table->setContentOffset({0, c.readerOffset});
    console.clear();
    updater->scheduleDataSourceUpdate(messages(c.after));
    advance(0.5);
    EXPECT_EQ(offset(), c.expectedOffset);
    // substr counts bytes. In UTF-8 four of them hold the whole 📍 or the start of the longer ⚠️,
    // enough to pick out the lines with the same sign.
    EXPECT_EQ(linesStartingWith(std::string(c.line).substr(0, 4)).back(), c.line);
  }
}

TEST_F(ChatTableUpdaterTest, AReaderWhoScrollsAwayRightAfterTheUpdateIsLeftThere) {
  showAtBottom(10);
  updater->scrollToBottom(false);
  updater->scheduleDataSourceUpdate(messages(13));
  advance(0.16);  // applied; the re-check is 0.05 s away
  // The reader was at the bottom when the 13 rows were applied, so a scroll to 220 is due. The
  // re-check has to look at the offset again instead of relying on what held before the update.
  table->setContentOffset({0, 20});
  advance(0.1);
  EXPECT_EQ(offset(), 20);
  EXPECT_EQ(linesStartingWith("📍"),
            std::vector<std::string>{"📍 Skipping auto-scroll - user has scrolled away from bottom"});
}

TEST_F(ChatTableUpdaterTest, ARequestedScrollWaitsForTheListOnItsWayAndNeverReplaysAtTheEnd) {
  struct Case {
    const char* name;
    double readerOffset;
    bool listOnItsWay;
    // With ten rows the end is at 100. While a list is pending the offset must stay at 0, and the
    // one scroll then goes to 140, the end with eleven rows.
    double offsetRightAfterRequest;
    std::size_t animations;
  };
  const std::vector<Case> cases{
      {"scrolled away, nothing on its way: at once", 0, false, 100, 1},
      {"scrolled away, a list on its way: once, after it lands", 0, true, 0, 1},
      {"already at the end: nothing to play", 100, false, 100, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    showAtBottom(10);
    table->setContentOffset({0, c.readerOffset});
    // The count runs on through all the cases, so only the difference belongs to this one.
    const auto before = table->animatedOffsetChangeCount();
    if (c.listOnItsWay) updater->scheduleDataSourceUpdate(messages(11));
    updater->requestScrollToBottom(true);
    EXPECT_EQ(offset(), c.offsetRightAfterRequest);
    advance(1);
    EXPECT_TRUE(updater->isAtBottom());
    EXPECT_EQ(offset(), c.listOnItsWay ? 140 : 100);
    EXPECT_EQ(table->animatedOffsetChangeCount() - before, c.animations);
  }
}

}  // namespace
}  // namespace talvik::testing
