/*
 * Pins down how the shared session keeps its message list: where an added message lands, how
 * duplicates, renames, updates and removals resolve names, and how a user's local echo is joined
 * with the server's copy of the same text. Most tests seed the list through the fixture, hand
 * operations straight to the session, then compare the ids in order and the console lines written.
 * The queue tests submit operations instead and move a test clock by hand, since queued work is
 * applied one operation at a time with a 10 ms pause between. Session, console and verbosity
 * outlive a single case, so each table-driven loop resets the list before its next row.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "ClientTestSupport.hpp"
#include "Talvik/model/conversation/LatestMessageDTO.hpp"
#include "platform/coding/Decoder.hpp"

using namespace talvik;
using namespace talvik::testing;

namespace {

// Starts a client before fetching the shared session and empties the console afterwards, so a
// test's expected lines don't have to allow for start-up output.
class SessionMessageListTest : public ClientTest {
protected:
  SessionMessageListTest() {
    startClient();
    session = Session::shared();
    console.clear();
  }
  // The verbosity switch is static and outlives the fixture. Left on, it would add order-trace
  // lines to later tests that compare the whole console output.
  ~SessionMessageListTest() override { LogUtils::setVerboseLogging(false); }

  // The message-order trace is printed from this level on.
  static void atDebugLevel() { LogUtils::setVerboseLogging(true); }

  // Seeds the list with a replace operation applied directly, without the queue and its pause. The
  // replace writes lines of its own, so the console is cleared last and a test sees just what
  // follows the seeding.
  void hold(MessageList messages) {
    session->apply(MessageOperation::replace(std::move(messages)));
    console.clear();
  }

  std::shared_ptr<Session> session;
};

// One row of the placement table: the list before, the message added, and the ids and outcome line
// expected after that single add.
struct PlacementCase {
  const char* name;
  std::vector<std::shared_ptr<ChatMessage>> held;
  std::shared_ptr<ChatMessage> added;
  std::vector<std::string> order;
  std::string line;  // the outcome line
};

// Server messages go in front of the first held message that is not older than they are, while
// user messages are appended whatever their time. With a at 10, u at 2 and c at 12, x at 5 stops
// at a and lands at index 0, although u further on is older. The scan depends on list order and
// the list need not be sorted, so a binary search would give other results.
TEST_F(SessionMessageListTest, AddPlacesServerMessagesByTimeAndUserMessagesAtTheEnd) {
  std::vector<PlacementCase> cases = {
      {"earlier bot answer goes before the user's echo",
       {message("u", 5, true)},
       message("b", 3),
       {"b", "u"},
       "Session: ✅ Inserted server message b at index 0 (preserving user positions). Total: 2"},
      {"later bot answer goes after it",
       {message("u", 5, true)},
       message("b", 7),
       {"u", "b"},
       "Session: ✅ Inserted server message b at index 1 (preserving user positions). Total: 2"},
      {"an old user message still goes to the end",
       {message("u", 5, true)},
       message("old", -3600, true),
       {"u", "old"},
       "Session: ✅ Appended user message old at end. Total: 2"},
      {"equal times go in front",
       {message("a", 1), message("b", 2), message("c", 3)},
       message("x", 2),
       {"a", "x", "b", "c"},
       "Session: ✅ Inserted server message x at index 1 (preserving user positions). Total: 4"},
      {"the first message not older decides, not the sorted position",
       {message("a", 10), message("u", 2, true), message("c", 12)},
       message("x", 5),
       {"x", "a", "u", "c"},
       "Session: ✅ Inserted server message x at index 0 (preserving user positions). Total: 4"},
      {"behind an out-of-order user echo",
       {message("a", 1), message("u", 9, true), message("c", 4)},
       message("x", 6),
       {"a", "x", "u", "c"},
       "Session: ✅ Inserted server message x at index 1 (preserving user positions). Total: 4"},
      {"into an empty list",
       {},
       message("x", 6),
       {"x"},
       "Session: ✅ Inserted server message x at index 0 (preserving user positions). Total: 1"},
      {"a duplicate id is skipped",
       {message("a", 1), message("b", 2)},
       message("b", 7),
       {"a", "b"},
       "Session: ⚠️ Skipped duplicate message b"},
      {"a duplicate local id is skipped",
       {message("server-id", 1, true, "local-1")},
       message("other", 3, true, "local-1"),
       {"server-id"},
       "Session: ⚠️ Skipped duplicate message other"},
  };
  for (auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    // Seeding each row also empties the console, so an outcome line found below can't come from an
    // earlier row.
    hold(testCase.held);
    session->apply(MessageOperation::add(testCase.added));
    EXPECT_EQ(ids(session->messages()), testCase.order);
    EXPECT_TRUE(console.contains(testCase.line));
  }
}

// Compares the complete output, so an additional, missing or reordered line fails. The first line
// counts the messages before the add (1), the outcome line counts them after it (2).
TEST_F(SessionMessageListTest, AddWritesItsDiagnosticsAndTheOrder) {
  atDebugLevel();
  hold({message("a", 1)});
  session->apply(MessageOperation::add(message("b", 2)));
  EXPECT_EQ(console.lines(),
            (std::vector<std::string>{
                "Session: Executing operation on 1 messages",
                "Session: 📥 Adding message b with timestamp: t+2",
                "Session: ✅ Inserted server message b at index 1 (preserving user positions). Total: 2",
                "Session: 📋 Current message order:",
                "Session:   [0] a - t+1",
                "Session:   [1] b - t+2",
            }));
}

// Both switches have to be on for the trace: the three rows turn off the level, neither, and the
// trace switch in turn.
TEST_F(SessionMessageListTest, TheOrderTraceIsPrintedOnlyAtDebugLevelAndWhileSwitchedOn) {
  struct Case {
    bool verbose;
    bool switchedOn;
    bool traced;
  };
  for (auto [verbose, switchedOn, traced] :
       {Case{false, true, false}, Case{true, true, true}, Case{true, false, false}}) {
    SCOPED_TRACE(::testing::Message() << "verbose " << verbose << ", switched on " << switchedOn);
    LogUtils::setVerboseLogging(verbose);
    Session::setMessageOrderTraceEnabled(switchedOn);
    // Seeding comes after the switches are set, so whatever the replace prints under them is
    // cleared before the two traced operations run.
    hold({message("a", 1), message("temp", 5, true)});
    session->apply(MessageOperation::add(message("b", 2)));
    session->apply(MessageOperation::updateId("temp", "server-1"));
    EXPECT_EQ(console.contains("Session: 📋 Current message order:"), traced);
    EXPECT_EQ(console.contains("Session: 📋 Order after ID update:"), traced);
    EXPECT_EQ(console.contains("Session:   [0] a - t+1"), traced);
    // The operations' own lines are written at every level.
    EXPECT_TRUE(console.contains("Session: 🔄 Updated message ID from temp to server-1"));
  }
}

// An update looks a message up by id or local id and puts the replacement in the same slot. The
// new message has time 9 and still stays at index 1 before c at 3, because an update does not sort
// again.
TEST_F(SessionMessageListTest, UpdateReplacesTheFirstMatchByIdOrLocalId) {
  hold({message("a", 1), message("srv", 2, true, "local"), message("c", 3)});
  auto replacement = message("new", 9);
  // "local" is the local id of srv. The console line names the message by the name searched for,
  // not by the replacement's id.
  session->apply(MessageOperation::update("local", replacement));
  EXPECT_EQ(ids(session->messages()), (std::vector<std::string>{"a", "new", "c"}));
  EXPECT_TRUE(console.contains("Session: Updated message local. Total: 3"));

  // A name that nothing holds leaves the list alone. The replacement is not added as a new
  // message.
  session->apply(MessageOperation::update("missing", message("z", 1)));
  EXPECT_TRUE(console.contains("Session: Message missing not found for update"));
  EXPECT_EQ(ids(session->messages()), (std::vector<std::string>{"a", "new", "c"}));
}

// A replaced list may hold a name twice, or one message's id as another's
// local id: the first holder in the list is the one changed.
TEST_F(SessionMessageListTest, UpdatesFindTheFirstHolderOfANameHeldMoreThanOnce) {
  hold({message("a", 1), message("dup", 2), message("b", 3), message("dup", 4)});
  session->apply(MessageOperation::update("dup", message("first", 2)));
  EXPECT_EQ(ids(session->messages()), (std::vector<std::string>{"a", "first", "b", "dup"}));
  // The first holder is now called "first", so the same name has to lead to the one at index 3. A
  // lookup that still pointed at index 1, or that had dropped the name altogether, would fail
  // here.
  session->apply(MessageOperation::update("dup", message("second", 4)));
  EXPECT_EQ(ids(session->messages()), (std::vector<std::string>{"a", "first", "b", "second"}));

  // "n" is the local id at index 1 and the id at index 2. Position decides, so a lookup that tried
  // ids before local ids would rename the wrong message.
  hold({message("x", 1), message("srv", 2, true, "n"), message("n", 3)});
  session->apply(MessageOperation::updateId("n", "renamed"));
  EXPECT_EQ(ids(session->messages()), (std::vector<std::string>{"x", "renamed", "n"}));
  // The rename changed the id at index 1 but not its local id "n", so that message is still the
  // first holder and is renamed a second time.
  session->apply(MessageOperation::updateId("n", "again"));
  EXPECT_EQ(ids(session->messages()), (std::vector<std::string>{"x", "again", "n"}));
}

TEST_F(SessionMessageListTest, UpdateIdRenamesInPlaceKeepsTheLocalIdAndPublishesNothing) {
  atDebugLevel();
  auto echo = message("temp", 5, true);
  hold({message("a", 1), echo});
  int published = 0;
  auto subscription = session->messagesPublisher().sink([&](const MessageList&) { ++published; });
  // Subscribing delivers the current list at once. The counter is reset so that it counts only
  // what the rename publishes.
  published = 0;

  session->apply(MessageOperation::updateId("temp", "server-1"));
  // The test's own pointer shows the new id, because the rename changes the held message object
  // and does not put another in its place. The first id is kept as the local id.
  EXPECT_EQ(echo->id(), "server-1");
  EXPECT_EQ(echo->persistentLocalId, "temp");
  EXPECT_EQ(published, 0);
  EXPECT_EQ(console.lines(), (std::vector<std::string>{
                                 "Session: Executing operation on 2 messages",
                                 "Session: 🔄 Updated message ID from temp to server-1",
                                 "Session: 🔄 Message at index 1, timestamp: t+5 → t+5",
                                 "Session: 📋 Order after ID update:",
                                 "Session:   [0] a - t+1",
                                 "Session:   [1] server-1 - t+5",
                             }));

  // The server's copy now meets the renamed echo and is skipped; the echo
  // is still found by its first id.
  session->apply(MessageOperation::add(message("server-1", 6)));
  EXPECT_TRUE(console.contains("Session: ⚠️ Skipped duplicate message server-1"));
  session->apply(MessageOperation::updateId("temp", "server-2"));
  EXPECT_EQ(echo->id(), "server-2");
  // An unknown name writes a warning and changes nothing; the list checked below still has its two
  // messages.
  session->apply(MessageOperation::updateId("nobody", "x"));
  EXPECT_TRUE(console.contains("Session: ⚠️ Message nobody not found for ID update"));
  EXPECT_EQ(ids(session->messages()), (std::vector<std::string>{"a", "server-2"}));
}

// Unlike update and rename, which stop at the first holder, remove takes out all holders of the
// name. Here "x" is the id at index 1 and the local id at index 3, so four messages become two.
TEST_F(SessionMessageListTest, RemoveTakesEveryMatchAndReplaceSwapsTheList) {
  hold({message("a", 1), message("x", 2), message("b", 3), message("y", 4, false, "x")});
  session->apply(MessageOperation::remove("x"));
  EXPECT_EQ(ids(session->messages()), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(console.contains("Session: Removed message x. Total: 2"));
  // Removing a name that is not held writes the same line with the total unchanged, so the line
  // alone does not prove that something was removed.
  session->apply(MessageOperation::remove("none"));
  EXPECT_TRUE(console.contains("Session: Removed message none. Total: 2"));

  session->apply(MessageOperation::replace({message("z", 1)}));
  EXPECT_EQ(ids(session->messages()), (std::vector<std::string>{"z"}));
  EXPECT_TRUE(console.contains("Session: Replaced messages. Old: 2, New: 1"));
}

TEST_F(SessionMessageListTest, RenamesBehindTheListsBackAreCaughtByTheNextReindexingOperation) {
  auto held = message("local", 1, true);
  hold({held, message("b", 2)});
  // Changing the id on the message itself bypasses the session. The remove that follows matches
  // nothing and is there only as an operation between the rename and the add, after which the new
  // id has to be recognised as a duplicate.
  held->setId("renamed-directly");
  session->apply(MessageOperation::remove("nothing"));
  session->apply(MessageOperation::add(message("renamed-directly", 3)));
  EXPECT_EQ(ids(session->messages()), (std::vector<std::string>{"renamed-directly", "b"}));

  // A rename through the session needs no operation in between: the very next add under the new id
  // is already skipped.
  session->renameMessage(held, "through-session");
  session->apply(MessageOperation::add(message("through-session", 4)));
  EXPECT_EQ(ids(session->messages()), (std::vector<std::string>{"through-session", "b"}));
}

// An echo gathers names as it is renamed, here temp, server-1 and server-2. Replacing the list has
// to release all three, or messages of the next list would be dropped as duplicates.
TEST_F(SessionMessageListTest, ARenamedEchoLeavesNoTraceAfterTheListIsReplaced) {
  auto echo = message("temp", 5, true);
  hold({message("a", 1), echo});
  session->renameMessage(echo, "server-1");
  session->apply(MessageOperation::updateId("server-1", "server-2"));
  session->apply(MessageOperation::replace({}));
  EXPECT_TRUE(session->messages().empty());

  // None of the echo's names is still taken in the next conversation.
  int second = 7;
  // The times rise 7, 8, 9, so each server message lands behind the previous one. With equal times
  // each would go in front and the expected order would be reversed.
  for (auto id : {"temp", "server-1", "server-2"}) session->apply(MessageOperation::add(message(id, second++)));
  EXPECT_EQ(ids(session->messages()), (std::vector<std::string>{"temp", "server-1", "server-2"}));
  EXPECT_FALSE(console.contains("Skipped duplicate message"));
}

TEST_F(SessionMessageListTest, SubscribersSeeTheNewListWhenTheyReadTheSession) {
  hold({message("a", 1)});
  std::vector<std::pair<MessageList, MessageList>> seen;  // published, read back
  // Reads the session from inside the callback. The session must therefore store the new list
  // before it publishes, or the list read back would still be the old one.
  auto subscription = session->messagesPublisher().sink(
      [&](const MessageList& published) { seen.emplace_back(published, session->messages()); });
  session->apply(MessageOperation::add(message("b", 2)));
  ASSERT_EQ(seen.size(), 2u);  // the current list at subscription, then the new one
  EXPECT_EQ(ids(seen[0].first), (std::vector<std::string>{"a"}));
  EXPECT_EQ(ids(seen[1].first), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(ids(seen[1].second), ids(seen[1].first));
}

// The operation queue ----------------------------------------------------------

TEST_F(SessionMessageListTest, OperationsAreAppliedOnTheMainQueueOneAtATimeAtLeastAPauseApart) {
  // Submitting queues an operation and does not apply it. Running the clock until idle applies the
  // first, while the second stays behind the pause because no time has passed.
  Session::submit(MessageOperation::add(message("a", 1)));
  Session::submit(MessageOperation::add(message("b", 2)));
  clock.runUntilIdle();
  EXPECT_EQ(ids(session->messages()), (std::vector<std::string>{"a"}));
  // Both lines report size 1: the first operation had already left the queue when the second was
  // counted.
  EXPECT_EQ(consoleLinesStartingWith("Session: Enqueued"),
            (std::vector<std::string>{"Session: Enqueued operation. Queue size: 1",
                                      "Session: Enqueued operation. Queue size: 1"}));
  EXPECT_EQ(consoleLinesStartingWith("Session: Processing"),
            (std::vector<std::string>{"Session: Processing operation. Remaining queue size: 0"}));
  // 9 ms after the first application is still too early. One more millisecond completes the 10 ms
  // pause.
  clock.advance(0.009);
  EXPECT_EQ(session->messages().size(), 1u);
  clock.advance(0.001);
  EXPECT_EQ(ids(session->messages()), (std::vector<std::string>{"a", "b"}));
}

// The pause runs from the last application, also when the next operation
// arrives only after the queue ran empty.
TEST_F(SessionMessageListTest, AnOperationArrivingAfterTheQueueRanEmptyStillWaitsForTheRestOfThePause) {
  using std::chrono::milliseconds;
  struct Case {
    int arrivesAfter;  // milliseconds after the first was applied
    int waits;         // milliseconds before it is applied
  };
  // The wait is what remains of 10 ms since the last application: arriving after 4 ms leaves 6,
  // while arriving after 10 or 500 ms leaves none.
  for (const Case c : {Case{4, 6}, Case{10, 0}, Case{500, 0}}) {
    SCOPED_TRACE(c.arrivesAfter);
    // The clear has to end the pause as well as empty the queue. The previous row finished by
    // applying an operation, and "first" below is expected without the clock moving on.
    Session::clearOperationQueue();
    session->apply(MessageOperation::replace({}));
    Session::submit(MessageOperation::add(message("first", 1)));
    clock.runUntilIdle();
    ASSERT_EQ(session->messages().size(), 1u);
    clock.advance(milliseconds(c.arrivesAfter));
    Session::submit(MessageOperation::add(message("second", 2)));
    clock.runUntilIdle();
    if (c.waits > 0) {
      EXPECT_EQ(session->messages().size(), 1u);
      // Stops one millisecond short, at 5 of the 6 ms, to show that the operation is not applied
      // early.
      clock.advance(milliseconds(c.waits - 1));
      EXPECT_EQ(session->messages().size(), 1u);
      clock.advance(milliseconds(1));
    }
    EXPECT_EQ(ids(session->messages()), (std::vector<std::string>{"first", "second"}));
  }
}

TEST_F(SessionMessageListTest, OperationsFromSeveralThreadsAreAppliedInTheOrderTheyReachedTheQueue) {
  constexpr int perThread = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < perThread; ++i) {
        // The messages are user messages with the same time. As server messages they would be
        // placed in front of one another, and the list would no longer show the order of
        // application.
        Session::submit(MessageOperation::add(message(std::to_string(t) + "-" + std::to_string(i), 0, true)));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // One operation is applied per 10 ms step, so 100 operations need about 100 steps; two more are
  // spare.
  for (int step = 0; step < 4 * perThread + 2; ++step) clock.advance(0.01);
  auto list = ids(session->messages());
  ASSERT_EQ(list.size(), 4u * perThread);
  // User messages are appended, so the list is the order of application;
  // each thread's messages keep their submission order.
  for (int t = 0; t < 4; ++t) {
    std::vector<std::string> ofThread;
    for (const auto& id : list) {
      // Searching backwards from position 0 can match only at the start of the id, which makes
      // this a prefix test.
      if (id.rfind(std::to_string(t) + "-", 0) == 0) ofThread.push_back(id);
    }
    for (int i = 0; i < perThread; ++i)
      EXPECT_EQ(ofThread[static_cast<std::size_t>(i)], std::to_string(t) + "-" + std::to_string(i));
  }
}

// Clearing affects only what is waiting at that moment. The message already applied stays in the
// list, and operations submitted afterwards are applied as usual.
TEST_F(SessionMessageListTest, ClearingDropsWaitingOperationsButNotTheOneOnItsWay) {
  Session::submit(MessageOperation::add(message("in-flight", 1)));
  Session::submit(MessageOperation::add(message("dropped", 2)));
  clock.runUntilIdle();  // the first is applied, the second waits for the pause
  Session::clearOperationQueue();
  Session::submit(MessageOperation::add(message("after-1", 3)));
  Session::submit(MessageOperation::add(message("after-2", 4)));
  for (int step = 0; step < 5; ++step) clock.advance(0.01);
  EXPECT_EQ(ids(session->messages()), (std::vector<std::string>{"in-flight", "after-1", "after-2"}));
  EXPECT_TRUE(console.contains("Session: Cleared message operation queue"));
}

// A "latest" answer carrying the given messages, each (id, sender).
LatestMessageDTO latestAnswer(const std::vector<std::pair<std::string, std::string>>& messages) {
  auto list = nlohmann::json::array();
  for (const auto& [id, sender] : messages) {
    // The entries differ only in id, sender and text. The text is derived from the id, so no two
    // messages with different ids share their words.
    list.push_back({{"id", id},
                    {"bot_id", 1},
                    {"message", "text of " + id},
                    {"chat_source", "mobile"},
                    {"chat_language_code", "en"},
                    {"exchange_type", "bot_says"},
                    {"sender", sender},
                    {"created", "2024-03-05T14:07:09Z"},
                    {"chat_id", "chat-1"}});
  }
  // The answer is built as JSON and decoded, so the merge receives it in the form that a decoded
  // response has.
  return LatestMessageDTO::decode(
      platform::coding::Decoder(nlohmann::json{{"chatMessages", list}, {"buttonClicks", nlohmann::json::array()}}));
}

TEST_F(SessionMessageListTest, AFetchAnswerArrivingWhileAddsAreQueuedSubmitsNothingTwice) {
  auto client = TalvikChatClient::shared();
  hold({message("a", 1)});
  // Behind: a realtime message and the user's echo with its rename still wait.
  Session::submit(MessageOperation::add(message("m1", 2)));
  Session::submit(MessageOperation::add(message("LOCAL", 3, true)));
  Session::submit(MessageOperation::updateId("LOCAL", "srv-echo"));
  // Until the waiting rename is applied, the echo is queued under LOCAL. The mapping ties srv-echo
  // to that local id before the answer arrives.
  client->setMessageIdMapping("srv-echo", "LOCAL");
  EXPECT_TRUE(session->isQueued("m1"));
  console.clear();

  // m1 waits in the queue and srv-echo is only the future name of a waiting echo, so neither is in
  // the list yet. Checking the list alone would submit both again; only m-new is new.
  client->mergeLatestMessages(latestAnswer({{"m1", "BOT"}, {"srv-echo", "USER"}, {"m-new", "BOT"}}));
  for (int step = 0; step < 8; ++step) clock.advance(0.01);

  // The three waiting operations and m-new; nothing of the answer twice.
  EXPECT_EQ(consoleLinesStartingWith("Session: Executing operation").size(), 4u);
  EXPECT_TRUE(consoleLinesStartingWith("Session: ⚠️ Skipped duplicate").empty());
  EXPECT_EQ(ids(session->messages()), (std::vector<std::string>{"a", "m1", "srv-echo", "m-new"}));
  // Each name stops counting as queued once its operation is applied, including LOCAL, which the
  // echo no longer has as its id.
  for (const char* id : {"m1", "LOCAL", "srv-echo", "m-new"}) EXPECT_FALSE(session->isQueued(id)) << id;
}

// A user's text: the echo listed as it was sent, or the backend's copy of it,
// stamped `milliseconds` after a fixed instant.
std::shared_ptr<ChatMessage> userText(const std::string& id, const std::string& text, int milliseconds,
                                      ChatMessageSender sender = ChatMessageSender::user) {
  ChatMessage::Fields fields;
  fields.id = id;
  fields.text = text;
  // This string is a label, not a parseable time; the date below carries the real offset. A test
  // can read the label to see whose time a message has.
  fields.created = "ms+" + std::to_string(milliseconds);
  fields.createdAsDate = Date{} + std::chrono::hours(24 * 365 * 50) + std::chrono::milliseconds(milliseconds);
  fields.sender = sender;
  // Derived from the sender so that the two never disagree, also when a test asks for a bot
  // message with the user's words.
  fields.isFromUser = sender == ChatMessageSender::user;
  return ChatMessage::make(std::move(fields));
}

// The backend's copy of a text the user sent may come before the answer to
// the send: it then is the echo still waiting for its server id.
TEST_F(SessionMessageListTest, AServerCopyOfAUsersTextMeetsTheEchoStillWaitingForItsId) {
  struct Case {
    const char* name;
    std::vector<MessageOperation> before;
    std::vector<std::shared_ptr<ChatMessage>> copies;
    std::vector<std::string> order;
  };
  // Adding as a user echo is what makes a message wait for its copy. The same text added with a
  // plain add is never matched, as the row with s0 shows.
  const auto echo = [](const std::string& localId, const std::string& text, int milliseconds) {
    return MessageOperation::addUserEcho(userText(localId, text, milliseconds));
  };
  // A copy is matched by sender and words, not by closeness in time. Rows 40 s and 45 s apart
  // still match, and a copy stamped 50,010 goes to L1 at 0 because it is the older echo, although
  // L2 at 50,000 is only 10 ms away. An echo that has taken a copy or been renamed no longer
  // waits, but one whose send failed still does.
  const std::vector<Case> cases{
      {"the echo takes the copy's id in its place",
       {echo("L1", "hi", 0), MessageOperation::add(message("b", 5))},
       {userText("s1", "hi", 1000)},
       {"s1", "b"}},
      {"29.9 s apart", {echo("L1", "hi", 0)}, {userText("s1", "hi", 29'900)}, {"s1"}},
      {"29.9 s before the echo", {echo("L1", "hi", 30'000)}, {userText("s1", "hi", 100)}, {"s1"}},
      {"waited 40 s in line", {echo("L1", "hi", 0)}, {userText("s1", "hi", 40'000)}, {"s1"}},
      {"a device clock 45 s ahead", {echo("L1", "hi", 45'000)}, {userText("s1", "hi", 0)}, {"s1"}},
      {"the oldest waiting echo first, whenever stamped",
       {echo("L1", "ok", 0), echo("L2", "ok", 50'000)},
       {userText("s1", "ok", 50'010)},
       {"s1", "L2"}},
      {"another text is another message", {echo("L1", "hi", 0)}, {userText("s1", "hello", 10)}, {"L1", "s1"}},
      {"a renamed echo is met no more",
       {echo("L1", "hi", 0), MessageOperation::updateId("L1", "s0")},
       {userText("s1", "hi", 10)},
       {"s0", "s1"}},
      {"an echo whose send failed, its answer lost",
       {echo("L1", "hi", 0), MessageOperation::echoNotSent("L1")},
       {userText("s1", "hi", 40'000)},
       {"s1"}},
      {"an echo takes one copy",
       {echo("L1", "hi", 0)},
       {userText("p1", "hi", 10), userText("s1", "hi", 20)},
       {"p1", "s1"}},
      {"a user message that was not sent here is no echo",
       {MessageOperation::add(userText("s0", "hi", 0))},
       {userText("s1", "hi", 10)},
       {"s0", "s1"}},
      {"the bot's message of that text is placed by time",
       {echo("L1", "hi", 0)},
       {userText("b1", "hi", -10, ChatMessageSender::bot)},
       {"b1", "L1"}},
      {"equal texts meet their echoes in order",
       {echo("L1", "ok", 0), echo("L2", "ok", 10)},
       {userText("s1", "ok", 20), userText("s2", "ok", 30)},
       {"s1", "s2"}},
      {"the echo of the copy's own text",
       {echo("L1", "yes", 0), echo("L2", "no", 10)},
       {userText("s2", "no", 20)},
       {"L1", "s2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptying the list must also forget echoes still waiting. One row leaves L2 waiting with the
    // text "ok", and a later row would otherwise hand its first "ok" copy to that echo.
    hold({});
    for (const auto& operation : c.before) session->apply(operation);
    for (const auto& copy : c.copies) session->apply(MessageOperation::add(copy));
    EXPECT_EQ(ids(session->messages()), c.order);
  }
}

// A match by words is a supposition: the backend writes user messages of its
// own with a text's words. The send's answer names the text's id and decides.
TEST_F(SessionMessageListTest, TheSendsAnswerUndoesWhatAMatchByWordsSupposedAgainstIt) {
  struct Case {
    const char* name;
    std::vector<MessageOperation> steps;
    std::vector<std::string> order;
    std::vector<std::string> lines;  // besides the rename's own
  };
  const auto echo = [](const std::string& localId, const std::string& text, int milliseconds) {
    return MessageOperation::addUserEcho(userText(localId, text, milliseconds));
  };
  const auto add = [](const std::string& id, const std::string& text, int milliseconds) {
    return MessageOperation::add(userText(id, text, milliseconds, ChatMessageSender::user));
  };
  // In the last row L1, the older echo, takes s2 and L2 takes s1. The answer then gives s2 to L2,
  // so L1 has to give it up and takes the released s1, which leaves s1, s2. In the third row L1
  // holds p1 when the answer says s1: p1 is listed again and the separately listed s1 is merged
  // into the echo.
  const std::vector<Case> cases{
      {"the answer names the copy it took",
       {echo("L1", "hi", 0), add("s1", "hi", 20), MessageOperation::updateId("L1", "s1")},
       {"s1"},
       {}},
      {"the answer names another id: the message taken goes back to its place",
       {echo("L1", "hi", 0), add("p1", "hi", 10), MessageOperation::updateId("L1", "s1")},
       {"s1", "p1"},
       {"Session: ↩️ Listed message p1 again at index 1: the echo that took it by its words was answered with s1"}},
      {"the text's own copy listed beside goes",
       {echo("L1", "hi", 0), add("p1", "hi", 10), add("s1", "hi", 20), MessageOperation::updateId("L1", "s1")},
       {"s1", "p1"},
       {"Session: 🔀 Merged 1 other listed message(s) with ID s1. Total: 2"}},
      {"an echo gives up the answered id and takes the one released",
       {echo("L1", "ok", 0), MessageOperation::echoNotSent("L1"), echo("L2", "ok", 5), add("s2", "ok", 20),
        add("s1", "ok", 10), MessageOperation::updateId("L2", "s2")},
       {"s1", "s2"},
       {"Session: 🔄 Echo L1 met its server copy s1 at index 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hold({});
    for (const auto& step : c.steps) session->apply(step);
    EXPECT_EQ(ids(session->messages()), c.order);
    for (const auto& line : c.lines) EXPECT_TRUE(console.contains(line)) << line;
  }
}

TEST_F(SessionMessageListTest, AnEchoThatMetItsCopyHasTheServersTimeAndTheSendsAnswerFindsIt) {
  hold({});
  const auto sent = userText("L1", "where is my order", 0);
  session->apply(MessageOperation::addUserEcho(sent));
  session->apply(MessageOperation::add(userText("s1", "where is my order", 1500)));
  // The echo object itself takes over the copy's id and creation time, while its local id stays
  // L1. That local id is how the send's answer, which knows only L1, finds it below.
  EXPECT_EQ(sent->id(), "s1");
  EXPECT_EQ(sent->persistentLocalId, "L1");
  EXPECT_EQ(sent->created(), "ms+1500");
  EXPECT_TRUE(console.contains("Session: 🔄 Echo L1 met its server copy s1 at index 0"));

  session->apply(MessageOperation::updateId("L1", "s1"));
  session->apply(MessageOperation::add(userText("s1", "where is my order", 1500)));
  // The elements are shared pointers, so this compares identity: the one message left is the echo
  // that was sent, not an equal copy.
  EXPECT_EQ(session->messages(), MessageList({sent}));
  EXPECT_FALSE(session->isQueued("s1"));
}

// Whatever the road by which a text's copy was listed beside its echo, a
// step that gives the echo the copy's id leaves one message under it, in the
// echo's place.
TEST_F(SessionMessageListTest, ARenameOrUpdateOntoAListedIdMergesTheTwo) {
  // Already has the id s1 but is an object of its own, so comparing pointers below tells which
  // message survived the merge.
  const auto replacement = userText("s1", "hi", 0);
  struct Case {
    const char* name;
    std::function<void(Session&, const std::shared_ptr<ChatMessage>& echo)> step;
    std::shared_ptr<ChatMessage> kept;  // none: the echo
  };
  const Case cases[] = {
      {"the send's answer", [](Session& held, const auto&) { held.apply(MessageOperation::updateId("L1", "s1")); },
       nullptr},
      {"a direct rename, as the fetch merge does",
       [](Session& held, const auto& echo) { held.renameMessage(echo, "s1"); }, nullptr},
      {"an update", [&](Session& held, const auto&) { held.apply(MessageOperation::update("L1", replacement)); },
       replacement},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hold({message("greeting", 1)});
    // Listed with no send to answer, the text meets no copy, which is listed by time.
    const auto sent = userText("L1", "hi", 0);
    // A plain add, so the echo does not wait for a copy and s1 is listed beside it. That gives the
    // four messages the merge has to start from.
    session->apply(MessageOperation::add(sent));
    session->apply(MessageOperation::add(userText("s1", "hi", 5'000)));
    session->apply(MessageOperation::add(message("bot", 10'000)));
    ASSERT_EQ(session->messages().size(), 4u);
    std::vector<std::size_t> published;
    // Skips the list delivered on subscribing, so the recorded sizes come from the step alone.
    auto watch = session->messagesPublisher().dropFirst().sink(
        [&published](const MessageList& list) { published.push_back(list.size()); });

    c.step(*session, sent);
    EXPECT_EQ(ids(session->messages()), (std::vector<std::string>{"greeting", "s1", "bot"}));
    EXPECT_EQ(session->messages()[1], c.kept ? c.kept : sent);
    // Exactly one list is published, already merged. Subscribers must not see a list of four in
    // which two messages share the id s1. A plain rename publishes nothing, but here a message
    // disappears.
    EXPECT_EQ(published, std::vector<std::size_t>{3});
    EXPECT_TRUE(console.contains("Session: 🔀 Merged 1 other listed message(s) with ID s1. Total: 3"));
  }
}

TEST_F(SessionMessageListTest, DroppedOperationsAreNoLongerCountedAsQueued) {
  Session::submit(MessageOperation::add(message("in-flight", 1)));
  Session::submit(MessageOperation::add(message("dropped", 2)));
  clock.runUntilIdle();
  // The first operation has been applied and the second is held by the pause, so its id still
  // counts as queued. If the clear left it counted, a fetched message with that id could be held
  // back although nothing would ever add it.
  EXPECT_TRUE(session->isQueued("dropped"));
  Session::clearOperationQueue();
  // Lets work that is already due run before the check, without the clock moving on.
  clock.runUntilIdle();
  EXPECT_FALSE(session->isQueued("dropped"));
}

}  // namespace
