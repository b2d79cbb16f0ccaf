#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "Talvik/api/ChannelData.hpp"
#include "Talvik/model/conversation/LatestMessageDTO.hpp"
#include "platform/coding/Decoder.hpp"
#include "platform/coding/RawValues.hpp"
#include "tests/client/ChatPresenterTestSupport.hpp"

// What the backend sends back of the user's own texts, and from which time
// the latest-messages fetch asks, as the user sends while messages come in.

namespace talvik::testing {
namespace {

using test::ScriptedReply;

constexpr const char* channelName = "private-chatbubble-chat-token";

nlohmann::json messageRecord(const std::string& id, const std::string& sender, const std::string& text,
                             const std::string& created) {
  return {{"id", id},         {"bot_id", 7},        {"message", text},           {"chat_source", "mobile"},
          {"sender", sender}, {"created", created}, {"chat_language_code", "en"}};
}

// The server's clock reads the device's, give or take: `seconds` from now.
std::string serverTimeIn(int seconds) {
  return string(std::chrono::system_clock::now() + std::chrono::seconds(seconds), DateStringFormat::utcTimestamp,
                DateTimeZone::utc);
}

// The since-time that takes in the rest of `time`'s second, as the backend
// compares to the second.
std::string secondBefore(const std::string& time) {
  return string(DateUtils::date(time) - std::chrono::seconds(1), DateStringFormat::utcTimestamp, DateTimeZone::utc);
}

// A presenter sending into a started client whose backend answers the n-th
// text with "srv-n" stamped `sendTimes[n - 1]` and every fetch with
// `latestMessages`.
class ServerDataTest : public ChatPresenterTest {
protected:
  ServerDataTest() {
    // A long typing time keeps the message-list binding quiet.
    Session::bot().send(Bot{"Bot", std::nullopt, 10000, true});
    backend->setResponder([this](const platform::net::URLRequest& request) -> std::optional<ScriptedReply> {
      const auto path = request.url ? request.url->path() : "";
      if (path.ends_with("/message")) {
        const auto number = ++textsAnswered;
        if (failedSends.contains(number)) return ScriptedReply::status(500);
        const auto created = number <= sendTimes.size() ? sendTimes[number - 1] : "2024-05-01T11:00:00.000Z";
        return ScriptedReply::json(
            nlohmann::json{{"created", created}, {"id", "srv-" + std::to_string(number)}}.dump());
      }
      if (path.ends_with("/latest")) {
        if (failedLatest > 0) {
          --failedLatest;
          return ScriptedReply::status(500);
        }
        return ScriptedReply::json(
            nlohmann::json{{"chatMessages", answeredTo(request)}, {"buttonClicks", nlohmann::json::array()}}.dump());
      }
      return std::nullopt;
    });
    makePresenter();
    view->clear();
  }

  // `latestMessages`, or with `answersFromSince` only those created after the
  // request's since-time, to the second, as the backend does.
  nlohmann::json answeredTo(const platform::net::URLRequest& request) const {
    if (!answersFromSince) return latestMessages;
    std::string since;
    for (const auto& item : request.url->queryItems()) {
      if (item.name == "timestamp") since = item.value.value_or("");
    }
    const auto toSecond = [](const std::string& time) { return time.substr(0, 19); };
    auto answer = nlohmann::json::array();
    for (const auto& record : latestMessages) {
      if (toSecond(record.at("created").get<std::string>()) > toSecond(since)) answer.push_back(record);
    }
    return answer;
  }

  // The chat's channel is subscribed, or lost.
  void channelUp(bool up) {
    Session::connectedToPusher().send(up);
    advance(0.05);
  }

  // A "message" event on the chat's channel.
  void onChannel(const nlohmann::json& record) {
    TalvikChatClient::shared()->handleChannelEvent({"message", ChannelData::fromJSON(record), channelName});
    advance(0.05);
  }

  // The since-times the latest-messages requests asked for, in order.
  std::vector<std::string> sinceTimes() const {
    std::vector<std::string> times;
    for (const auto& call : backend->calls()) {
      if (!call.request.url || !call.request.url->path().ends_with("/latest")) continue;
      for (const auto& item : call.request.url->queryItems()) {
        if (item.name == "timestamp") times.push_back(item.value.value_or(""));
      }
    }
    return times;
  }

  // How many requests went to a path ending so.
  std::size_t requestsToEnding(const std::string& end) const {
    const auto calls = backend->calls();
    return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), [&](const auto& call) {
      return call.request.url && call.request.url->path().ends_with(end);
    }));
  }

  std::string askedSince() {
    TalvikChatClient::shared()->fetchLatestMessages();
    advance(0.1);
    auto times = sinceTimes();
    return times.empty() ? "" : times.back();
  }

  // A "latest" answer carrying these records, merged as the fetch merges it.
  void inLatest(const nlohmann::json& records) {
    TalvikChatClient::shared()->mergeLatestMessages(LatestMessageDTO::decode(platform::coding::Decoder(
        nlohmann::json{{"chatMessages", records}, {"buttonClicks", nlohmann::json::array()}})));
    advance(0.1);
  }

  // The listed user messages with this text.
  std::vector<std::shared_ptr<ChatMessage>> listed(const std::string& text) const {
    std::vector<std::shared_ptr<ChatMessage>> found;
    for (const auto& message : Session::shared()->messages()) {
      if (message->isFromUser && message->text == text) found.push_back(message);
    }
    return found;
  }

  // How often the list holds this very message.
  static long timesListed(const std::shared_ptr<ChatMessage>& message) {
    const auto list = Session::shared()->messages();
    return std::count(list.begin(), list.end(), message);
  }

  // Starts the next chat, with the backend's numbering from the start.
  void nextChat() {
    Session::submit(MessageOperation::clearChat());
    advance(0.1);
    textsAnswered = 0;
    failedSends.clear();
    if (shownAlert()) dismissAlert();
  }

  std::size_t textsAnswered = 0;
  std::set<std::size_t> failedSends;  // the texts answered with a server error
  std::vector<std::string> sendTimes;
  nlohmann::json latestMessages = nlohmann::json::array();
  int failedLatest = 0;  // how many of the next fetches are answered with a server error
  bool answersFromSince = false;
};

// The session's list and the backend's copies, all of one text ------------------

using ServerCopyTest = ServerDataTest;

// The backend publishes each user message on the channel, and that copy may
// come before the answer to the send: it is the same message.
TEST_F(ServerCopyTest, ACopyArrivingBeforeTheSendsAnswerIsTheEchoWhichTheAnswerThenFinds) {
  const auto sent = serverTimeIn(1);
  sendTimes = {sent};
  onChannel(messageRecord("greeting", "BOT", "Hello", serverTimeIn(-60)));
  backend->holdCompletions(true);
  presenter->sendMessage("where is my order");
  advance(0.1);
  ASSERT_EQ(backend->pendingCount(), 1u) << "the send waits for its answer";
  const auto localId = listed("where is my order").at(0)->persistentLocalId;

  onChannel(messageRecord("srv-1", "USER", "where is my order", sent));
  ASSERT_EQ(listed("where is my order").size(), 1u) << "the copy was listed beside the echo";
  auto echo = listed("where is my order").front();
  EXPECT_EQ(echo->id(), "srv-1");
  EXPECT_EQ(echo->persistentLocalId, localId);
  EXPECT_EQ(echo->created(), sent);
  EXPECT_EQ(ids(Session::shared()->messages()), (std::vector<std::string>{"greeting", "srv-1"}));

  backend->completeAll();
  advance(0.1);
  EXPECT_EQ(ids(Session::shared()->messages()), (std::vector<std::string>{"greeting", "srv-1"}));
  EXPECT_EQ(listed("where is my order").front(), echo);
  EXPECT_EQ(TalvikChatClient::shared()->mappedLocalId("srv-1"), localId);

  // The copy once more, on either road: still the one message.
  backend->holdCompletions(false);
  onChannel(messageRecord("srv-1", "USER", "where is my order", sent));
  latestMessages = nlohmann::json::array({messageRecord("srv-1", "USER", "where is my order", sent)});
  askedSince();  // merges the answer
  EXPECT_EQ(ids(Session::shared()->messages()), (std::vector<std::string>{"greeting", "srv-1"}));
  EXPECT_FALSE(shownAlert());
}

TEST_F(ServerCopyTest, TwoEqualTextsEachMeetTheirOwnCopyInOrder) {
  sendTimes = {serverTimeIn(1), serverTimeIn(2)};
  backend->holdCompletions(true);
  presenter->sendMessage("ok");
  advance(0.1);
  presenter->sendMessage("ok");
  advance(0.1);
  const auto echoes = listed("ok");
  ASSERT_EQ(echoes.size(), 2u);

  for (const std::size_t number : {1, 2}) {
    SCOPED_TRACE(number);
    ASSERT_EQ(backend->pendingCount(), 1u) << "one text at a time";
    onChannel(messageRecord("srv-" + std::to_string(number), "USER", "ok", sendTimes[number - 1]));
    backend->completeNext();
    advance(0.1);
  }
  EXPECT_EQ(listed("ok"), echoes);
  EXPECT_EQ(echoes[0]->id(), "srv-1");
  EXPECT_EQ(echoes[1]->id(), "srv-2");
  EXPECT_EQ(echoes[1]->created(), sendTimes[1]);
  EXPECT_EQ(Session::shared()->messages().size(), 2u);
}

// The user types a text again after its send failed: the copy that comes is
// the second text's, and the failed one keeps its local id.
TEST_F(ServerCopyTest, AnEchoWhoseSendFailedMeetsNoCopyOfTheSameTextTypedAgain) {
  failedSends = {1};
  sendTimes = {serverTimeIn(1), serverTimeIn(2)};
  presenter->sendMessage("ok");
  advance(0.2);
  ASSERT_TRUE(shownAlert());
  backend->holdCompletions(true);
  presenter->sendMessage("ok");
  advance(0.1);
  ASSERT_EQ(backend->pendingCount(), 1u);
  const auto echoes = listed("ok");
  ASSERT_EQ(echoes.size(), 2u);

  onChannel(messageRecord("srv-2", "USER", "ok", sendTimes[1]));
  backend->completeAll();
  advance(0.1);
  EXPECT_EQ(listed("ok"), echoes);
  EXPECT_EQ(echoes[0]->id(), echoes[0]->persistentLocalId) << "the failed text took the retry's id";
  EXPECT_EQ(echoes[1]->id(), "srv-2");
  EXPECT_EQ(echoes[1]->created(), sendTimes[1]);
}

// The listed messages' ids, each once: no two entries share one.
bool idsAreUnique(const MessageList& messages) {
  std::set<std::string> seen;
  for (const auto& message : messages) {
    if (!seen.insert(message->id()).second) return false;
  }
  return true;
}

// A text waits its turn behind a slow send, so the server stamps it long
// after it was typed; or the device's clock is off the server's. Its copy,
// on the channel or in a "latest" answer, comes before its own answer.
TEST_F(ServerCopyTest, ATextThatWaitedItsTurnOrWasStampedByAClockOffTheServersMeetsItsCopy) {
  struct Case {
    const char* name;
    bool onChannel;                 // else in a "latest" answer
    int stampedAfter;               // seconds from typing to the server's stamp
    bool earlierEqualText = false;  // the same words were sent and delivered just before
  };
  const Case cases[] = {
      {"waited 40 s, copy on the channel", true, 40},
      {"waited 40 s, copy in latest", false, 40},
      {"device clock 45 s ahead, copy on the channel", true, -45},
      {"device clock 45 s ahead, copy in latest", false, -45},
      {"waited 40 s after the same words were delivered, copy in latest", false, 40, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session::submit(MessageOperation::clearChat());
    advance(0.1);
    textsAnswered = 0;
    std::string sentBefore;
    if (c.earlierEqualText) {
      // Less than 30 s before the copy's stamp.
      sendTimes = {serverTimeIn(c.stampedAfter - 20)};
      presenter->sendMessage("second");
      advance(0.2);
      sentBefore = listed("second").at(0)->id();
      ASSERT_EQ(sentBefore, "srv-1");
    }
    const auto first = c.earlierEqualText ? 2u : 1u;
    const auto stamp = serverTimeIn(c.stampedAfter);
    sendTimes.resize(first + 1);
    sendTimes[first - 1] = serverTimeIn(c.stampedAfter);
    sendTimes[first] = stamp;
    backend->holdCompletions(true);
    presenter->sendMessage("first");
    advance(0.1);
    presenter->sendMessage("second");
    advance(0.1);
    ASSERT_EQ(backend->pendingCount(), 1u) << "the second text waits for the first's answer";
    const auto echo = listed("second").back();
    backend->completeNext();
    advance(0.1);
    ASSERT_EQ(backend->pendingCount(), 1u) << "the second text went out";

    const auto copyId = "srv-" + std::to_string(first + 1);
    const auto copy = messageRecord(copyId, "USER", "second", stamp);
    if (c.onChannel) {
      onChannel(copy);
    } else {
      TalvikChatClient::shared()->mergeLatestMessages(LatestMessageDTO::decode(platform::coding::Decoder(
          nlohmann::json{{"chatMessages", nlohmann::json::array({copy})}, {"buttonClicks", nlohmann::json::array()}})));
      advance(0.1);
    }
    EXPECT_EQ(echo->id(), copyId) << "the copy was not the waiting echo's";
    backend->completeAll();
    backend->holdCompletions(false);
    advance(0.1);

    EXPECT_EQ(listed("second").size(), c.earlierEqualText ? 2u : 1u);
    EXPECT_EQ(listed("second").back(), echo);
    EXPECT_EQ(echo->id(), copyId);
    if (c.earlierEqualText) {
      EXPECT_EQ(listed("second").front()->id(), sentBefore);
    }
    EXPECT_TRUE(idsAreUnique(Session::shared()->messages()))
        << ::testing::PrintToString(ids(Session::shared()->messages()));
    EXPECT_FALSE(shownAlert());
  }
}

// The send's answer is lost (a server error after the message was stored,
// or a timeout) after the copy met the echo: the text was delivered.
TEST_F(ServerCopyTest, AnEchoThatMetItsCopyIsDeliveredThoughItsSendsAnswerFails) {
  failedSends = {1};
  const auto sent = serverTimeIn(1);
  backend->holdCompletions(true);
  presenter->sendMessage("where is my order");
  advance(0.1);
  const auto echo = listed("where is my order").at(0);
  const auto localId = echo->persistentLocalId;
  onChannel(messageRecord("srv-1", "USER", "where is my order", sent));
  ASSERT_EQ(echo->id(), "srv-1");

  backend->completeAll();
  advance(0.2);
  EXPECT_FALSE(shownAlert()) << "a delivered text was reported as not delivered";
  EXPECT_TRUE(view->callsTo("hideTypingIndicator").empty());
  EXPECT_EQ(listed("where is my order"), std::vector<std::shared_ptr<ChatMessage>>{echo});
  EXPECT_EQ(echo->id(), "srv-1");
  EXPECT_EQ(TalvikChatClient::shared()->mappedLocalId("srv-1"), localId);
}

// The backend may write a user message of its own with the words of a text
// still waiting for its answer (the dev backend writes a pressed quick
// reply's label so). Taken for the text's copy by its words, it is listed as
// its own once the answer names the text's real id, on whichever road either
// came; and a text that has its server id takes no other message for its copy.
TEST_F(ServerCopyTest, AUserMessageWithTheWordsOfAWaitingTextIsListedOnceTheAnswerNamesAnother) {
  enum class Step { pressOnChannel, pressInLatest, ownCopyOnChannel, ownCopyInLatest, answer };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  using enum Step;
  const Case cases[] = {
      {"the press on the channel, then the answer", {pressOnChannel, answer}},
      {"the press, the text's own copy, then the answer", {pressOnChannel, ownCopyOnChannel, answer}},
      {"the text's own copy, the press, then the answer", {ownCopyOnChannel, pressOnChannel, answer}},
      {"the press in latest, then the answer", {pressInLatest, answer}},
      {"the press, the own copy in latest, then the answer", {pressOnChannel, ownCopyInLatest, answer}},
      {"the answer, then the press only in latest", {answer, pressInLatest}},
      {"the answer, then the press on the channel", {answer, pressOnChannel}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    nextChat();
    onChannel(messageRecord("greeting", "BOT", "Pick one", serverTimeIn(-60)));
    const auto pressed = messageRecord("press-1", "USER", "Yes", serverTimeIn(1));
    const auto own = messageRecord("srv-1", "USER", "Yes", serverTimeIn(2));
    sendTimes = {own.at("created")};
    backend->holdCompletions(true);
    presenter->sendMessage("Yes");
    advance(0.1);
    ASSERT_EQ(backend->pendingCount(), 1u);
    const auto echo = listed("Yes").at(0);

    for (const auto step : c.steps) {
      switch (step) {
        case pressOnChannel: onChannel(pressed); break;
        case pressInLatest: inLatest(nlohmann::json::array({pressed})); break;
        case ownCopyOnChannel: onChannel(own); break;
        case ownCopyInLatest: inLatest(nlohmann::json::array({own})); break;
        case answer:
          backend->completeAll();
          advance(0.1);
          break;
      }
    }
    backend->holdCompletions(false);
    // Both again on both roads: nothing changes.
    onChannel(pressed);
    onChannel(own);
    inLatest(nlohmann::json::array({own, pressed}));

    EXPECT_EQ(ids(Session::shared()->messages()), (std::vector<std::string>{"greeting", "srv-1", "press-1"}));
    EXPECT_EQ(timesListed(echo), 1);
    EXPECT_EQ(echo->id(), "srv-1");
    EXPECT_EQ(echo->created(), own.at("created"));
    EXPECT_FALSE(shownAlert());
  }
}

// The backend stored the text, but the answer to its send was lost (a server
// error after storing, or a timeout): the failure is told, and the copy that
// comes afterwards, on either road, is the failed echo, delivered after all.
TEST_F(ServerCopyTest, ACopyComingAfterItsSendFailedIsTheFailedEchoDelivered) {
  struct Case {
    const char* name;
    bool onChannel;    // else in a "latest" answer
    int stampedAfter;  // seconds from typing to the server's stamp
  };
  const Case cases[] = {
      {"on the channel", true, 1},
      {"in latest, stamped 40 s after it was typed", false, 40},
      {"in latest", false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    nextChat();
    failedSends = {1};
    presenter->sendMessage("ok");
    advance(0.2);
    ASSERT_TRUE(shownAlert());
    const auto echo = listed("ok").at(0);
    const auto localId = echo->persistentLocalId;

    const auto copy = messageRecord("srv-1", "USER", "ok", serverTimeIn(c.stampedAfter));
    if (c.onChannel) {
      onChannel(copy);
    } else {
      inLatest(nlohmann::json::array({copy}));
    }
    // Once more on each road.
    onChannel(copy);
    inLatest(nlohmann::json::array({copy}));

    EXPECT_EQ(ids(Session::shared()->messages()), std::vector<std::string>{"srv-1"});
    EXPECT_EQ(timesListed(echo), 1);
    EXPECT_EQ(echo->id(), "srv-1");
    EXPECT_EQ(echo->persistentLocalId, localId);
    EXPECT_EQ(echo->created(), copy.at("created"));
    EXPECT_TRUE(shownAlert()) << "the alert already shown stays";
  }
}

// The backend stores in order: a failed text it stored was stamped before
// anything it stored after the failure. Once a later server message has come,
// a user message with the text's words stamped after it is another message,
// such as a pressed quick reply's label, not the lost copy.
TEST_F(ServerCopyTest, AFailedTextTakesNoUserMessageStampedAfterWhatTheServerSentSince) {
  struct Case {
    const char* name;
    bool inOneAnswer;  // the bot's message and the user message in one "latest" answer, else on the channel
    int userStamp;     // seconds from now; the bot's message is stamped at 5
    bool isTheCopy;
  };
  const Case cases[] = {
      {"its copy, on the channel", false, 1, true},
      {"its copy, in one answer after the bot's", true, 1, true},
      {"a press, on the channel", false, 10, false},
      {"a press, in one answer after the bot's", true, 10, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    nextChat();
    failedSends = {1};
    presenter->sendMessage("Yes");
    advance(0.2);
    ASSERT_TRUE(shownAlert());
    const auto echo = listed("Yes").at(0);
    const auto bot = messageRecord("bot-1", "BOT", "Pick one", serverTimeIn(5));
    const auto user = messageRecord("srv-2", "USER", "Yes", serverTimeIn(c.userStamp));
    if (c.inOneAnswer) {
      inLatest(nlohmann::json::array({bot, user}));
    } else {
      onChannel(bot);
      onChannel(user);
    }
    if (c.isTheCopy) {
      EXPECT_EQ(ids(Session::shared()->messages()), (std::vector<std::string>{"srv-2", "bot-1"}));
      EXPECT_EQ(echo->id(), "srv-2");
    } else {
      EXPECT_EQ(ids(Session::shared()->messages()),
                (std::vector<std::string>{echo->persistentLocalId, "bot-1", "srv-2"}));
      EXPECT_EQ(echo->id(), echo->persistentLocalId);
    }
  }
}

// An attachments event names the message its files belong to: every file
// shows, once, under that message's id, and an event for a listed message
// brings its files' news into it.
TEST_F(ServerCopyTest, EveryFileOfAnAttachmentsEventShowsOnceUnderItsMessage) {
  const auto file = [](const std::string& id, const std::string& status) {
    return nlohmann::json{{"name", id + ".pdf"},
                          {"type", "application/pdf"},
                          {"status", status},
                          {"sender", "USER"},
                          {"temporary_id", "t-" + id},
                          {"size_kb", 1},
                          {"storage_path", "files/" + id},
                          {"id", id}};
  };
  const auto attachmentsEvent = [this](const std::string& messageId, const nlohmann::json& files) {
    TalvikChatClient::shared()->handleChannelEvent(
        {"message-attachments-updated",
         ChannelData::fromJSON(nlohmann::json{{"attachments", files}, {"chatMessageId", messageId}}), channelName});
    advance(0.1);
  };
  // The listed messages' files, each as "message-id: file-id status".
  const auto shown = [] {
    std::vector<std::string> files;
    for (const auto& message : Session::shared()->messages()) {
      for (const auto& attachment : message->attachments) {
        files.push_back(message->id() + ": " + attachment.id + " " +
                        std::string(platform::coding::rawValue(attachment.status)));
      }
    }
    return files;
  };
  using Files = std::vector<std::string>;

  attachmentsEvent("m-9", nlohmann::json::array({file("a-1", "PROCESSING"), file("a-2", "PROCESSING")}));
  EXPECT_EQ(shown(), (Files{"m-9: a-1 PROCESSING", "m-9: a-2 PROCESSING"}));
  attachmentsEvent("m-9", nlohmann::json::array({file("a-1", "CLEAN"), file("a-2", "PROCESSING")}));
  attachmentsEvent("m-9", nlohmann::json::array({file("a-2", "CLEAN")}));
  EXPECT_EQ(shown(), (Files{"m-9: a-1 CLEAN", "m-9: a-2 CLEAN"}));
  EXPECT_EQ(ids(Session::shared()->messages()), (std::vector<std::string>{"m-9"}));
  // A later answer finds it by that id.
  inLatest(nlohmann::json::array({messageRecord("m-9", "USER", "", serverTimeIn(0))}));
  EXPECT_EQ(shown(), (Files{"m-9: a-1 CLEAN", "m-9: a-2 CLEAN"}));

  // A message listed from an answer while its file was still processing.
  nextChat();
  auto withFile = messageRecord("m-7", "USER", "here it is", serverTimeIn(0));
  withFile["attachment_ids"] = {"a-7"};
  TalvikChatClient::shared()->mergeLatestMessages(LatestMessageDTO::decode(
      platform::coding::Decoder(nlohmann::json{{"chatMessages", nlohmann::json::array({withFile})},
                                               {"attachments", nlohmann::json::array({file("a-7", "PROCESSING")})},
                                               {"buttonClicks", nlohmann::json::array()}})));
  advance(0.1);
  ASSERT_EQ(shown(), (Files{"m-7: a-7 PROCESSING"}));
  attachmentsEvent("m-7", nlohmann::json::array({file("a-7", "CLEAN")}));
  EXPECT_EQ(shown(), (Files{"m-7: a-7 CLEAN"}));
  ASSERT_EQ(Session::shared()->messages().size(), 1u);
  EXPECT_EQ(Session::shared()->messages()[0]->text, "here it is");
}

// The attachments event may come before the message its files belong to:
// the message, when it comes on either road, takes the files' place, in its
// own place by time, and keeps the event's files; a "latest" answer with
// newer news of a listed message's files brings them in.
TEST_F(ServerCopyTest, AMessageComingAfterItsAttachmentsEventTakesItsFilesPlace) {
  const auto file = [](const std::string& status, const std::string& sender) {
    return nlohmann::json{{"name", "a-5.pdf"},
                          {"type", "application/pdf"},
                          {"status", status},
                          {"sender", sender},
                          {"temporary_id", "t-a-5"},
                          {"size_kb", 1},
                          {"storage_path", "files/a-5"},
                          {"id", "a-5"}};
  };
  const auto answerWithFile = [&](const nlohmann::json& record, const nlohmann::json& attachment) {
    TalvikChatClient::shared()->mergeLatestMessages(LatestMessageDTO::decode(
        platform::coding::Decoder(nlohmann::json{{"chatMessages", nlohmann::json::array({record})},
                                                 {"attachments", nlohmann::json::array({attachment})},
                                                 {"buttonClicks", nlohmann::json::array()}})));
    advance(0.1);
  };
  struct Case {
    const char* name;
    bool onTheChannel;  // else in a "latest" answer
    const char* sender;
    std::vector<std::string> order;  // the message's own place: a user's at the end, any other by its time
  };
  const Case cases[] = {
      {"a user's, on the channel", true, "USER", {"bot-1", "bot-2", "m-5"}},
      {"a user's, in latest", false, "USER", {"bot-1", "bot-2", "m-5"}},
      {"an agent's, on the channel", true, "AGENT", {"bot-1", "m-5", "bot-2"}},
      {"an agent's, in latest", false, "AGENT", {"bot-1", "m-5", "bot-2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    nextChat();
    onChannel(messageRecord("bot-1", "BOT", "Send it", serverTimeIn(-20)));
    TalvikChatClient::shared()->handleChannelEvent(
        {"message-attachments-updated",
         ChannelData::fromJSON(nlohmann::json{{"attachments", nlohmann::json::array({file("CLEAN", c.sender)})},
                                              {"chatMessageId", "m-5"}}),
         channelName});
    advance(0.1);
    ASSERT_EQ(Session::shared()->messages().size(), 2u);
    onChannel(messageRecord("bot-2", "BOT", "Thanks", serverTimeIn(-5)));
    auto record = messageRecord("m-5", c.sender, "see attached", serverTimeIn(-10));
    record["attachment_ids"] = {"a-5"};
    if (c.onTheChannel) {
      onChannel(record);
    } else {
      answerWithFile(record, file("CLEAN", c.sender));
    }
    EXPECT_EQ(ids(Session::shared()->messages()), c.order);
    const auto listed = Session::shared()->messages().at(c.order[1] == "m-5" ? 1 : 2);
    EXPECT_EQ(listed->text, "see attached");
    EXPECT_EQ(listed->created(), record.at("created"));
    ASSERT_EQ(listed->attachments.size(), 1u);
    EXPECT_EQ(listed->attachments[0].status, AttachmentStatus::clean);
  }

  nextChat();
  auto record = messageRecord("m-7", "USER", "here it is", serverTimeIn(0));
  record["attachment_ids"] = {"a-5"};
  answerWithFile(record, file("PROCESSING", "USER"));
  answerWithFile(record, file("CLEAN", "USER"));
  ASSERT_EQ(Session::shared()->messages().size(), 1u);
  ASSERT_EQ(Session::shared()->messages()[0]->attachments.size(), 1u);
  EXPECT_EQ(Session::shared()->messages()[0]->attachments[0].status, AttachmentStatus::clean);
}

// Seeded random conversations against a model of the backend: the user types
// texts of a few words; the backend stores them and writes user messages of
// its own with the same words (pressed quick replies); each send is answered
// with its id, or fails before or after the text was stored; the stored
// messages come on the channel and in "latest" answers, again and in any
// order. Once every send is answered and every stored message has come, the
// list holds each stored message exactly once and every text typed, an
// answered one under its server id, a failed one under its local id or the
// id of a stored message with its words, and nothing else.
TEST_F(ServerCopyTest, SeededConversationsListEachServerMessageOnceAndEveryTextTyped) {
  const std::vector<std::string> vocabulary{"ok", "yes", "no"};
  enum class Outcome { answered, failedUnstored, failedStored };
  struct Typed {
    std::shared_ptr<ChatMessage> echo;
    std::string words;
    std::string serverId;  // empty when the backend did not store it
    Outcome outcome;
  };
  constexpr unsigned seeds = 30;
  constexpr int steps = 30;
  for (unsigned seed = 1; seed <= seeds && !HasFailure(); ++seed) {
    nextChat();
    sendTimes.clear();
    std::mt19937 random(seed);
    const auto pick = [&random](std::size_t count) {
      return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };
    const auto sendsMade = [this, before = requestsToEnding("/message")] {
      return requestsToEnding("/message") - before;
    };
    std::vector<Typed> typed;
    // The backend stores in order, stamping each message by its clock.
    int clock = 0;
    const auto nextStamp = [&] { return serverTimeIn(clock += 1 + static_cast<int>(pick(3))); };
    std::vector<nlohmann::json> stored;  // the backend's user messages, each with the send it came from (0: a press)
    std::vector<std::size_t> storedBySend;
    std::string trace;
    // The stored messages that may come: a text's once its send reached the backend.
    const auto deliverable = [&] {
      std::vector<nlohmann::json> records;
      for (std::size_t index = 0; index < stored.size(); ++index) {
        if (storedBySend[index] <= sendsMade()) records.push_back(stored[index]);
      }
      return records;
    };
    const auto deliverOnChannel = [&](const nlohmann::json& record) {
      trace += " channel(" + record.at("id").get<std::string>() + ")";
      onChannel(record);
    };
    const auto deliverInLatest = [&](const nlohmann::json& records) {
      trace += " latest(";
      for (const auto& record : records) trace += record.at("id").get<std::string>() + ",";
      trace += ")";
      inLatest(records);
    };
    backend->holdCompletions(true);
    for (int step = 0; step < steps; ++step) {
      switch (pick(6)) {
        case 0: {
          if (typed.size() >= 6) break;
          const auto words = vocabulary[pick(vocabulary.size())];
          const auto number = typed.size() + 1;
          const auto outcome = static_cast<Outcome>(pick(3));
          sendTimes.push_back(nextStamp());
          std::string serverId;
          if (outcome != Outcome::failedUnstored) {
            serverId = "srv-" + std::to_string(number);
            stored.push_back(messageRecord(serverId, "USER", words, sendTimes.back()));
            storedBySend.push_back(number);
          }
          if (outcome != Outcome::answered) failedSends.insert(number);
          trace += " type(" + words + "," + std::to_string(static_cast<int>(outcome)) + ")";
          presenter->sendMessage(words);
          advance(0.1);
          // The echo: the one message listed under a local id that no text typed before has.
          std::shared_ptr<ChatMessage> echo;
          for (const auto& message : Session::shared()->messages()) {
            const bool typedBefore =
                std::any_of(typed.begin(), typed.end(), [&](const Typed& before) { return before.echo == message; });
            const auto id = message->id();
            if (!typedBefore && !id.starts_with("srv-") && !id.starts_with("press-")) echo = message;
          }
          ASSERT_TRUE(echo);
          typed.push_back({echo, words, serverId, outcome});
          break;
        }
        case 1: {
          if (stored.size() >= 10) break;
          const auto id = "press-" + std::to_string(stored.size() + 1);
          const auto words = vocabulary[pick(vocabulary.size())];
          stored.push_back(messageRecord(id, "USER", words, nextStamp()));
          storedBySend.push_back(0);
          trace += " press(" + words + ")";
          break;
        }
        case 2:
          trace += " answer";
          backend->completeNext();
          advance(0.1);
          break;
        case 3:
          if (auto records = deliverable(); !records.empty()) deliverOnChannel(records[pick(records.size())]);
          break;
        case 4: {
          auto records = nlohmann::json::array();
          for (const auto& record : deliverable()) {
            if (pick(2) == 0) records.push_back(record);
          }
          deliverInLatest(records);
          break;
        }
        default: advance(0.1);
      }
    }
    // Every send answered, every stored message come at least once.
    backend->holdCompletions(false);
    while (sendsMade() < typed.size() || backend->pendingCount() > 0) {
      backend->completeAll();
      advance(0.2);
    }
    auto rest = stored;
    std::shuffle(rest.begin(), rest.end(), random);
    for (const auto& record : rest) {
      if (pick(2) == 0) {
        deliverOnChannel(record);
      } else {
        deliverInLatest(nlohmann::json::array({record}));
      }
    }
    deliverInLatest(nlohmann::json(stored));
    advance(0.2);

    SCOPED_TRACE("seed " + std::to_string(seed) + ":" + trace);
    const auto list = Session::shared()->messages();
    std::map<std::string, int> listedIds;
    for (const auto& message : list) ++listedIds[message->id()];
    for (const auto& record : stored) {
      EXPECT_EQ(listedIds[record.at("id").get<std::string>()], 1) << record.at("id");
    }
    // Of the failed texts, no answer tells which of the messages with their
    // words is whose copy: only as many of them as were not stored may show
    // as not delivered, else a stored one shows twice.
    std::map<std::string, int> notDelivered;
    std::map<std::string, int> unstored;
    for (const auto& text : typed) {
      SCOPED_TRACE(text.echo->persistentLocalId + " " + text.words);
      EXPECT_EQ(std::count(list.begin(), list.end(), text.echo), 1) << "the text is not listed once";
      const auto id = text.echo->id();
      if (text.outcome == Outcome::failedUnstored) ++unstored[text.words];
      if (text.outcome == Outcome::answered) {
        EXPECT_EQ(id, text.serverId);
      } else if (id == text.echo->persistentLocalId) {
        ++notDelivered[text.words];
      } else {
        EXPECT_TRUE(std::any_of(
            stored.begin(), stored.end(),
            [&](const auto& record) { return record.at("id") == id && record.at("message") == text.words; }))
            << "delivered as " << id;
      }
    }
    std::size_t shownNotDelivered = 0;
    for (const auto& [words, count] : notDelivered) {
      EXPECT_LE(count, unstored[words]) << "texts of \"" << words << "\" that were stored show as not delivered";
      shownNotDelivered += static_cast<std::size_t>(count);
    }
    EXPECT_EQ(list.size(), stored.size() + shownNotDelivered) << ::testing::PrintToString(ids(list));
  }
}

// From which time "latest" asks -----------------------------------------------

// A chat whose channel is subscribed, as it is when channel messages come.
class LatestSinceTest : public ServerDataTest {
protected:
  LatestSinceTest() { channelUp(true); }
};

// A chat whose channel has not been subscribed yet.
using FirstConnectSinceTest = ServerDataTest;

// Part of what was written while the channel was down may be older than what
// the user sent meanwhile: only times the server gave on its own roads count.
TEST_F(LatestSinceTest, TheFetchAsksFromTheNewestTimeTheServerGaveNotFromTheUsersSend) {
  sendTimes = {"2024-05-01T10:05:00.000Z"};
  const auto sessionStart = string(*Session::sessionStartDate(), DateStringFormat::utcTimestamp, DateTimeZone::utc);
  presenter->sendMessage("anyone there?");
  advance(0.2);
  ASSERT_EQ(listed("anyone there?").at(0)->created(), "2024-05-01T10:05:00.000Z");
  EXPECT_EQ(askedSince(), sessionStart) << "nothing from the server yet";

  onChannel(messageRecord("bot-1", "BOT", "Hello", "2024-05-01T10:00:00.000Z"));
  presenter->sendMessage("still there?");
  advance(0.2);
  EXPECT_EQ(askedSince(), "2024-05-01T10:00:00.000Z");

  // The answer's messages count, the ones already listed too.
  latestMessages =
      nlohmann::json::array({messageRecord("bot-1", "BOT", "Hello", "2024-05-01T10:00:00.000Z"),
                             messageRecord("bot-2", "BOT", "missed while down", "2024-05-01T10:04:00.000Z")});
  askedSince();  // merges the answer
  EXPECT_EQ(askedSince(), "2024-05-01T10:04:00.000Z");
  EXPECT_EQ(ids(Session::shared()->messages()), (std::vector<std::string>{"bot-1", "bot-2", "srv-1", "srv-2"}));
}

TEST_F(LatestSinceTest, AChannelMessageArrivingWhileAFetchIsOnItsWayKeepsTheNewerTime) {
  struct Case {
    const char* name;
    std::string answered;  // the creation time of the fetch answer's message
    std::string next;      // the next fetch's since-time
  };
  const std::vector<Case> cases{
      {"the answer is older than the channel message", "2024-05-01T10:01:00.000Z", "2024-05-01T10:02:00.000Z"},
      {"the answer is newer", "2024-05-01T10:03:00.000Z", "2024-05-01T10:03:00.000Z"},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto tag = std::to_string(++round);
    Session::submit(MessageOperation::clearChat());
    advance(0.1);
    latestMessages = nlohmann::json::array({messageRecord("fetched-" + tag, "BOT", "fetched", c.answered)});
    backend->holdCompletions(true);
    TalvikChatClient::shared()->fetchLatestMessages();
    advance(0.1);
    ASSERT_EQ(backend->pendingCount(), 1u);
    onChannel(messageRecord("live-" + tag, "BOT", "live", "2024-05-01T10:02:00.000Z"));
    backend->completeAll();
    backend->holdCompletions(false);
    advance(0.1);
    EXPECT_EQ(Session::shared()->messages().size(), 2u);
    EXPECT_EQ(askedSince(), c.next);
  }
}

// A live message that comes as the channel returns, before the reconnect's
// fetch, is newer than what the bot wrote while the channel was down: the
// fetches ask from before the outage until one asked with the channel back
// has been merged.
TEST_F(LatestSinceTest, WhatWasWrittenWhileTheChannelWasDownIsFetchedThoughALiveMessageCameFirst) {
  const std::string beforeOutage = "2024-05-01T10:00:00.000Z";
  const std::string duringOutage = "2024-05-01T10:05:00.000Z";
  const std::string live = "2024-05-01T10:10:00.000Z";
  enum class CatchUp { merged, failed, answeredAfterAnotherLoss };
  struct Case {
    const char* name;
    bool fetchedWhileDown;  // a fetch asked during the outage was merged
    CatchUp catchUp;
    std::string nextSince;
  };
  const std::vector<Case> cases{
      {"the catch-up is merged", false, CatchUp::merged, live},
      {"a fetch asked while down does not stand for the catch-up", true, CatchUp::merged, live},
      {"the catch-up failed", false, CatchUp::failed, beforeOutage},
      {"the channel was lost again before the catch-up answered", false, CatchUp::answeredAfterAnotherLoss,
       beforeOutage},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto tag = std::to_string(++round);
    Session::submit(MessageOperation::clearChat());
    advance(0.1);
    answersFromSince = true;
    channelUp(true);
    latestMessages = nlohmann::json::array();
    askedSince();  // the connect's fetch
    onChannel(messageRecord("before-" + tag, "BOT", "before", beforeOutage));
    channelUp(false);
    latestMessages = nlohmann::json::array({messageRecord("before-" + tag, "BOT", "before", beforeOutage)});
    if (c.fetchedWhileDown) askedSince();
    latestMessages.push_back(messageRecord("missed-" + tag, "BOT", "missed", duringOutage));
    latestMessages.push_back(messageRecord("live-" + tag, "BOT", "live", live));
    channelUp(true);
    onChannel(messageRecord("live-" + tag, "BOT", "live", live));

    if (c.catchUp == CatchUp::failed) failedLatest = 1;
    if (c.catchUp == CatchUp::answeredAfterAnotherLoss) {
      backend->holdCompletions(true);
      TalvikChatClient::shared()->fetchLatestMessages();
      advance(0.1);
      ASSERT_EQ(backend->pendingCount(), 1u);
      EXPECT_EQ(sinceTimes().back(), beforeOutage);
      channelUp(false);
      backend->completeAll();
      backend->holdCompletions(false);
      advance(0.1);
      channelUp(true);
    } else {
      EXPECT_EQ(askedSince(), beforeOutage);
    }
    EXPECT_EQ(askedSince(), c.nextSince);
    EXPECT_EQ(askedSince(), live) << "merged with the channel up: from the newest again";
    EXPECT_EQ(ids(Session::shared()->messages()),
              (std::vector<std::string>{"before-" + tag, "missed-" + tag, "live-" + tag}));
  }
}

// A chat's first connect: the greeting, written before its channel was
// subscribed, is older than a live message that comes before the first fetch.
// Until a fetch asked with the channel up is merged, the fetches ask from the
// chat's start.
TEST_F(FirstConnectSinceTest, WhatWasWrittenBeforeTheChannelFirstCameUpIsFetchedThoughALiveMessageCameFirst) {
  const auto greeted = serverTimeIn(5);
  const auto live = serverTimeIn(10);
  struct Case {
    const char* name;
    bool nextChat;          // the chat before ended; this one connects anew
    bool fetchedWhileDown;  // a fetch asked before the channel was up was merged
    bool firstFetchFails;
  };
  const std::vector<Case> cases{
      {"the client's first chat", false, false, false},
      {"the next chat", true, false, false},
      {"a fetch asked before the channel was up does not stand for the first", true, true, false},
      {"the first fetch failed", true, false, true},
  };
  answersFromSince = true;
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto tag = std::to_string(++round);
    if (c.nextChat) {
      channelUp(false);
      Session::submit(MessageOperation::clearChat());
      advance(0.1);
    }
    const auto chatStart = string(*Session::sessionStartDate(), DateStringFormat::utcTimestamp, DateTimeZone::utc);
    latestMessages = nlohmann::json::array();
    if (c.fetchedWhileDown) EXPECT_EQ(askedSince(), chatStart);
    latestMessages.push_back(messageRecord("greeting-" + tag, "BOT", "Hello", greeted));
    latestMessages.push_back(messageRecord("live-" + tag, "BOT", "live", live));
    channelUp(true);
    onChannel(messageRecord("live-" + tag, "BOT", "live", live));

    if (c.firstFetchFails) {
      failedLatest = 1;
      EXPECT_EQ(askedSince(), chatStart);
    }
    EXPECT_EQ(askedSince(), chatStart);
    EXPECT_EQ(askedSince(), live) << "merged with the channel up: from the newest again";
    EXPECT_EQ(ids(Session::shared()->messages()), (std::vector<std::string>{"greeting-" + tag, "live-" + tag}));
  }
}

// With the channel down for long, or never up (a network that blocks it), the
// periodic fetches are the only road: each asks from where the last answer
// left off, not again from where the outage began.
TEST_F(FirstConnectSinceTest, FetchesWhileTheChannelIsDownAskFromWhereTheLastAnswerLeftOff) {
  struct Case {
    const char* name;
    bool channelWasUp;  // lost after it was up; otherwise never up in this chat
  };
  const std::vector<Case> cases{{"the channel was lost", true}, {"the channel never came up", false}};
  answersFromSince = true;
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto tag = std::to_string(++round);
    channelUp(false);
    Session::submit(MessageOperation::clearChat());
    advance(0.1);
    const auto chatStart = string(*Session::sessionStartDate(), DateStringFormat::utcTimestamp, DateTimeZone::utc);
    const auto first = serverTimeIn(5);
    const auto second = serverTimeIn(10);
    latestMessages = nlohmann::json::array();
    std::string outageStart = chatStart;
    if (c.channelWasUp) {
      channelUp(true);
      askedSince();  // the connect's fetch
      outageStart = serverTimeIn(1);
      onChannel(messageRecord("before-" + tag, "BOT", "before", outageStart));
      latestMessages.push_back(messageRecord("before-" + tag, "BOT", "before", outageStart));
      channelUp(false);
    }
    latestMessages.push_back(messageRecord("first-" + tag, "BOT", "first", first));
    EXPECT_EQ(askedSince(), outageStart);
    latestMessages.push_back(messageRecord("second-" + tag, "BOT", "second", second));
    EXPECT_EQ(askedSince(), secondBefore(first)) << "from where the last answer left off";
    EXPECT_EQ(askedSince(), secondBefore(second));
    failedLatest = 1;
    EXPECT_EQ(askedSince(), secondBefore(second));
    EXPECT_EQ(askedSince(), secondBefore(second)) << "a failed fetch moves nothing";
    // The backend tells times apart to the second: what is written after an
    // answer within its newest message's second is still to be fetched.
    latestMessages.push_back(messageRecord("late-" + tag, "BOT", "late", second.substr(0, 19) + ".500Z"));
    askedSince();
    auto expected = std::vector<std::string>{"first-" + tag, "second-" + tag, "late-" + tag};
    if (c.channelWasUp) expected.insert(expected.begin(), "before-" + tag);
    EXPECT_EQ(ids(Session::shared()->messages()), expected);
  }
}

// The next chat asks from its own start, whatever the ended one had seen.
TEST_F(LatestSinceTest, TheNextChatStartsFromItsOwnFirstFetch) {
  askedSince();  // the connect's fetch
  onChannel(messageRecord("bot-1", "BOT", "Hello", "2099-01-01T00:00:00.000Z"));
  ASSERT_EQ(askedSince(), "2099-01-01T00:00:00.000Z");

  TalvikChatClient::shared()->endChat(false);
  advance(0.1);
  Session::setChatToken("next-chat-token");
  channelUp(true);
  const auto sessionStart = string(*Session::sessionStartDate(), DateStringFormat::utcTimestamp, DateTimeZone::utc);
  EXPECT_EQ(askedSince(), sessionStart);
  // The first fetch asks from the start anyway; the ones after it show that
  // the ended chat's time is gone.
  EXPECT_EQ(askedSince(), sessionStart) << "nothing from the server in this chat yet";
}

}  // namespace
}  // namespace talvik::testing
