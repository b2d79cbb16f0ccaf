/*
 * Runs URL sessions against a local peer over plain http and checks both what the server received
 * and what the completion was given. Most tests build a request, pass it to load or upload, and
 * read the peer's JSON echo of it; where a request must not go out, they compare the peer's
 * request count before and after. The peer and the shared session serve the whole suite, so counts
 * run on from test to test and are compared as differences. Tests about task states, queues or
 * threads call dataTask and resume themselves. The last ones repeat their work with and without a
 * running main loop, or cancel at chosen moments.
 */
#include "platform/net/session/URLSession.hpp"

#include <gmock/gmock.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/dispatch/MainLoop.hpp"
#include "platform/net/io/IoLoop.hpp"
#include "platform/net/session/TransferLoop.hpp"
#include "tests/platform/foundation/NamedPipe.hpp"
#include "tests/platform/net/LoadingHelpers.hpp"

namespace platform::net {
namespace {

using namespace platform::net::testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using Kind = NetworkError::Kind;

class URLSessionTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { peer_ = std::make_unique<talvik::test::NodePeer>("tests/support/peers/http-peer.js"); }
  static void TearDownTestSuite() { peer_.reset(); }

  static std::string url(const std::string& path) { return httpBase(*peer_) + path; }
  // The query is a request that the peer counts too. If one reading gives 10 and nothing else is
  // sent, the next gives 11, so the expected differences in the tests include 1 for the second
  // reading.
  static nlohmann::json counts() { return jsonOf(load(*URLSession::shared(), requestFor(url("/counts")))); }

  static std::unique_ptr<talvik::test::NodePeer> peer_;
};

std::unique_ptr<talvik::test::NodePeer> URLSessionTest::peer_;

struct MethodCase {
  std::string method;
  std::optional<std::string> body;
  std::string expectedLength;  // empty: no Content-Length sent
};

TEST_F(URLSessionTest, EachMethodReachesTheServerWithItsBody) {
  // A missing body is not the same for all methods: POST and PATCH must then announce a length of
  // 0, while GET and DELETE send no Content-Length. The other lengths are byte counts, such as 7
  // for {"a":1}.
  const std::vector<MethodCase> cases = {
      {"GET", std::nullopt, ""},    {"POST", R"({"a":1})", "7"}, {"POST", std::nullopt, "0"},  {"PUT", "put body", "8"},
      {"DELETE", std::nullopt, ""}, {"PATCH", "patch", "5"},     {"PATCH", std::nullopt, "0"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.method + (item.body ? " with body" : " without body"));
    auto request = requestFor(url("/echo"), item.method);
    if (item.body) request.httpBody = bytesOf(*item.body);
    const auto result = load(*URLSession::shared(), request);
    ASSERT_FALSE(result.error) << result.error->description();
    const auto echo = jsonOf(result);
    EXPECT_EQ(echo["method"], item.method);
    EXPECT_EQ(echo["body"], item.body.value_or(""));
    const auto length = echoedField(echo, "Content-Length");
    // An absent field is turned into the empty string, which is how the table writes "not sent".
    EXPECT_EQ(length.empty() ? "" : length.front(), item.expectedLength);
  }
}

TEST_F(URLSessionTest, ARequestFieldReplacesTheDefaultOfTheSameNameInAnyCase) {
  URLSessionConfiguration configuration;
  // Two of these defaults are overridden below under names in other letter cases; the client field
  // is left alone and must arrive as configured.
  configuration.httpAdditionalHeaders = {
      {"talvik-chat-client", "ios"}, {"Content-Type", "text/plain"}, {"X-Default", "default"}};
  const auto session = URLSession::make(configuration);
  auto request = requestFor(url("/echo"), "POST");
  request.setValue("application/json", "content-type");
  request.setValue("mine", "X-DEFAULT");
  // libcurl takes a header line with nothing after the colon as an order to drop that field, so an
  // empty value needs a form of its own to reach the server.
  request.setValue("", "X-Empty");
  request.httpBody = bytesOf("{}");

  const auto echo = jsonOf(load(*session, request));

  // ElementsAre asks for exactly one value, so a default sent beside the request's own field would
  // fail here as well as a wrong value.
  EXPECT_THAT(echoedField(echo, "Content-Type"), ElementsAre("application/json"));
  EXPECT_THAT(echoedField(echo, "X-Default"), ElementsAre("mine"));
  EXPECT_THAT(echoedField(echo, "talvik-chat-client"), ElementsAre("ios"));
  EXPECT_THAT(echoedField(echo, "X-Empty"), ElementsAre(""));
  // libcurl can add an Expect field by itself to a request with a body; nobody asked for one here,
  // so none may arrive.
  EXPECT_THAT(echoedField(echo, "Expect"), ::testing::IsEmpty());
}

TEST_F(URLSessionTest, RequestsThatCannotGoOnTheWireFailWithoutReachingTheServer) {
  struct Case {
    std::string name;
    // Changes one thing in an otherwise valid request, so a failure can be put down to that
    // change.
    std::function<void(URLRequest&)> spoil;
    Kind kind;
  };
  // Trouble with the address must give badURL, trouble with the method or a field invalidRequest.
  // Written out as it stands, the value with the line break would end X-Note early and start a
  // second field, X-Injected.
  const std::vector<Case> cases = {
      {"no URL", [](URLRequest& r) { r.url.reset(); }, Kind::badURL},
      {"other scheme", [](URLRequest& r) { r.url = URL::parse("ftp://127.0.0.1/file"); }, Kind::badURL},
      {"relative URL", [](URLRequest& r) { r.url = URL::parse("/echo"); }, Kind::badURL},
      {"field value with a line break", [](URLRequest& r) { r.setValue("a\r\nX-Injected: 1", "X-Note"); },
       Kind::invalidRequest},
      {"field name with a blank", [](URLRequest& r) { r.setValue("1", "Bad Name"); }, Kind::invalidRequest},
      {"method with a blank", [](URLRequest& r) { r.httpMethod = "GET /x HTTP/1.1\r\n"; }, Kind::invalidRequest},
  };
  // Read before the loop: the check at the end covers the whole table at once, so one request that
  // slipped out would spoil it.
  const int requestsBefore = counts()["requests"];
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    auto request = requestFor(url("/echo"));
    item.spoil(request);
    const auto result = load(*URLSession::shared(), request);
    EXPECT_EQ(errorKind(result.error), item.kind);
    EXPECT_FALSE(result.data);
  }
  EXPECT_EQ(counts()["requests"], requestsBefore + 1);  // only the count request itself
}

TEST_F(URLSessionTest, ErrorStatusesArriveWithTheirHeadAndBody) {
  const auto result = load(*URLSession::shared(), requestFor(url("/status?code=404")));
  // An HTTP error status is still a complete answer: the error stays unset, and callers have to
  // look at the status.
  ASSERT_FALSE(result.error);
  ASSERT_TRUE(result.response);
  EXPECT_EQ(result.response->statusCode, 404);
  EXPECT_TRUE(result.response->isErrorStatus());
  EXPECT_EQ(result.response->value("content-length"), "10");
  EXPECT_EQ(result.response->url.absoluteString(), url("/status?code=404"));
  // These are the 10 characters that the content-length above announces.
  EXPECT_EQ(textOf(result.data), "status 404");
}

TEST_F(URLSessionTest, RedirectsAreFollowedToTheFinalAnswer) {
  struct Case {
    int code;
    std::string finalMethod;
    std::string finalBody;
  };
  // 301-303 turn a POST into a GET, 307 and 308 repeat it with its body.
  const std::vector<Case> cases = {
      {301, "GET", ""}, {302, "GET", ""}, {303, "GET", ""}, {307, "POST", "payload"}, {308, "POST", "payload"}};
  for (const auto& item : cases) {
    SCOPED_TRACE(item.code);
    auto request = requestFor(url("/redirect?code=" + std::to_string(item.code) + "&to=/echo"), "POST");
    request.httpBody = bytesOf("payload");
    const auto result = load(*URLSession::shared(), request);
    ASSERT_FALSE(result.error);
    EXPECT_EQ(result.response->statusCode, 200);
    EXPECT_EQ(result.response->url.absoluteString(), url("/echo"));
    // The head handed over is that of the last answer alone; a Location left from the redirect
    // would mean that the two heads were merged.
    EXPECT_FALSE(result.response->allHeaderFields.contains("Location"));
    const auto echo = jsonOf(result);
    EXPECT_EQ(echo["method"], item.finalMethod);
    EXPECT_EQ(echo["body"], item.finalBody);
  }

  // This path has no final answer, so a limit on the number of redirects has to end the task.
  const auto loop = load(*URLSession::shared(), requestFor(url("/redirect-loop")));
  EXPECT_EQ(errorKind(loop.error), Kind::tooManyRedirects);
}

// A credential goes only to the origin the request named: a request that
// carries one is not redirected elsewhere, with or without it. The same
// redirect of a request without credentials is followed.
TEST_F(URLSessionTest, ARequestWithCredentialsIsNotRedirectedToAnotherOrigin) {
  // The same peer under another host name: another origin for the session, yet one request counter
  // sees both sides of the redirect.
  const auto elsewhere = httpBase(*peer_, false, "localhost") + "/echo";
  struct Case {
    std::string to;
    bool credentials;
    bool followed;
  };
  // The middle case shows that credentials do not stop a redirect within the origin, the last that
  // a change of origin alone does not stop one either.
  const std::vector<Case> cases = {
      {elsewhere, true, false},
      {"/echo", true, true},
      {elsewhere, false, true},
  };
  for (const int code : {302, 307}) {
    for (const auto& item : cases) {
      SCOPED_TRACE(std::to_string(code) + " to " + item.to + (item.credentials ? " with" : " without") +
                   " credentials");
      auto request = requestFor(url("/redirect?code=" + std::to_string(code) + "&to=" + item.to), "POST");
      request.httpBody = bytesOf("the user's message");
      // The field is set in every case. What makes it a credential is its listing in
      // credentialHeaderFields, where it is spelled in other letter cases, so the names have to
      // match regardless of case.
      request.setValue("chat-token", "talvik-chatbubble-token");
      if (item.credentials) request.credentialHeaderFields = {"Talvik-ChatBubble-Token", "talvik-bot-key"};
      // With a reading of 20 here, the reading after the load is 23 if the redirect was followed
      // and 22 if it was refused.
      const int requestsBefore = counts()["requests"];

      const auto result = load(*URLSession::shared(), request);

      if (item.followed) {
        ASSERT_FALSE(result.error) << result.error->description();
        EXPECT_EQ(result.response->statusCode, 200);
        EXPECT_EQ(counts()["requests"], requestsBefore + 3);  // the redirect, the echo, the count
      } else {
        EXPECT_EQ(errorKind(result.error), Kind::redirectRefused);
        EXPECT_THAT(result.error.value_or(NetworkError{}).message, HasSubstr(elsewhere));
        EXPECT_FALSE(result.data);
        EXPECT_EQ(counts()["requests"], requestsBefore + 2);  // the redirect and the count
      }
    }
  }
}

// An answer is held in memory whole: one that inflates past the cap fails
// once it passes it, however small it came over the wire (64 KB here).
TEST_F(URLSessionTest, ABodyLargerThanTheCapOnceDecodedFailsTheTask) {
  // Making and inflating 64 MiB takes seconds on a busy machine.
  constexpr double seconds = 60.0;
  // Deflate packs long runs of zeros about a thousand to one, so the size on the wire says nothing
  // about the size in memory. The limit has to be applied to the decoded bytes.
  const auto zeros = [](std::size_t count) { return requestFor(url("/gzip-zeros?n=" + std::to_string(count))); };
  // The cap itself is still allowed; the load further down asks for one byte more and has to fail.
  const auto atCap = load(*URLSession::shared(), zeros(maximumInMemoryBodySize), seconds);
  ASSERT_FALSE(atCap.error) << atCap.error->description();
  EXPECT_EQ(atCap.data.value_or(std::vector<std::uint8_t>()).size(), maximumInMemoryBodySize);

  const auto beyond = load(*URLSession::shared(), zeros(maximumInMemoryBodySize + 1), seconds);
  EXPECT_EQ(errorKind(beyond.error), Kind::badServerResponse);
  EXPECT_THAT(beyond.error.value_or(NetworkError{}).message, HasSubstr("larger than"));
  // The part decoded before the cap was passed is not handed over.
  EXPECT_FALSE(beyond.data);
}

TEST_F(URLSessionTest, GzipBodiesArriveDecoded) {
  const auto result = load(*URLSession::shared(), requestFor(url("/gzip?repeat=200")));
  ASSERT_FALSE(result.error);
  // The field stays in the head although the data is already decoded, so a caller must not take it
  // as a sign to inflate the data again.
  EXPECT_EQ(result.response->value("Content-Encoding"), "gzip");
  std::string expected;
  // 200 times 11 characters: 2200 bytes must come out.
  for (int i = 0; i < 200; ++i) expected += "hello gzip ";
  EXPECT_EQ(textOf(result.data), expected);

  // A body that cannot be inflated fails the task instead of arriving raw.
  const auto broken = load(*URLSession::shared(), requestFor(url("/bad-gzip")));
  EXPECT_EQ(errorKind(broken.error), Kind::badServerResponse);
}

TEST_F(URLSessionTest, TheTimeOutCountsIdleTimeNotTheWholeExchange) {
  struct Case {
    std::string path;
    std::optional<Kind> kind;
    bool headArrived;
  };
  const std::vector<Case> cases = {
      {"/stall", Kind::timedOut, false},
      {"/stall-body", Kind::timedOut, true},
      {"/trickle?chunks=8&ms=100", std::nullopt, true},  // 0.8 s in all, never 0.3 s idle
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.path);
    auto request = requestFor(url(item.path));
    // A limit on the whole exchange would cut the trickled answer off at 0.3 s; an idle limit
    // starts again with each chunk, and those come about 0.1 s apart.
    request.timeoutInterval = 0.3;
    const auto started = std::chrono::steady_clock::now();
    const auto result = load(*URLSession::shared(), request);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    // Both sides are optional: for the trickled answer the test expects no kind, which means no
    // error.
    EXPECT_EQ(errorKind(result.error), item.kind);
    // When the body stalls, the result holds a response and an error together, so the presence of
    // a response does not prove success.
    EXPECT_EQ(result.response.has_value(), item.headArrived);
    // Well short of the default 60 s: the request's own interval ended it.
    EXPECT_LT(elapsed, std::chrono::seconds(30));
    if (item.kind) {
      // The lower bound shows that the stalled request was given its full interval and did not
      // fail early for another reason.
      EXPECT_GE(elapsed, std::chrono::milliseconds(300));
    }
  }
}

TEST_F(URLSessionTest, SequentialRequestsReuseOneConnectionAcrossSessions) {
  const auto other = URLSession::make();
  // The query for this number leaves a connection open behind it, which the requests below can
  // take over. That is why the count is expected not to grow at all.
  const int connectionsBefore = counts()["connections"];
  std::set<int> connectionNumbers;
  for (int i = 0; i < 6; ++i) {
    // Even rounds use the shared session, odd ones the other. A single connection number over all
    // six shows that the pool lies below the sessions and is not kept by each of them.
    auto& session = i % 2 == 0 ? *URLSession::shared() : *other;
    const auto echo = jsonOf(load(session, requestFor(url("/echo"))));
    connectionNumbers.insert(echo["connection"].get<int>());
  }
  EXPECT_EQ(connectionNumbers.size(), 1u);
  EXPECT_EQ(counts()["connections"], connectionsBefore);
}

// The loop keeps a pooled connection's socket in epoll between requests; a
// connection that ends, however it ends, must not leave that record behind
// for the next socket of the same number.
TEST_F(URLSessionTest, AConnectionTheServerEndsIsReplacedForTheNextRequest) {
  // Three ways for the peer to end the connection. The answer itself must arrive in each case; its
  // text is the number of the connection that carried it.
  for (const std::string how : {"header", "end", "reset"}) {
    SCOPED_TRACE(how);
    auto closing = requestFor(url("/close?how=" + how));
    // Were a socket's events lost, the request would hang; 5 s turns that into a failure well
    // before the default of 60 s.
    closing.timeoutInterval = 5;
    const auto first = load(*URLSession::shared(), closing);
    ASSERT_FALSE(first.error) << first.error->description();
    // Lets the end reach the idle connection before it is picked again.
    dispatch::MainLoop::shared().runUntil([] { return false; }, 0.2);
    // Neither request may run on the ended connection: the first needs a replacement, and the
    // second must not fall back to the old one.
    for (int i = 0; i < 2; ++i) {
      auto request = requestFor(url("/echo"));
      request.timeoutInterval = 5;
      const auto result = load(*URLSession::shared(), request);
      ASSERT_FALSE(result.error) << result.error->description();
      EXPECT_NE(std::to_string(jsonOf(result)["connection"].get<int>()), textOf(first.data));
    }
  }
}

// Gets a port number with no listener behind it. The address is zeroed, so bind asks for port 0
// and the kernel picks a free one; getsockname reads it back, and the return value is converted
// from network byte order.
int closedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // getsockname reads the buffer's size from here and writes back the size of the address it
  // stored.
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);  // nothing listens there any more
  return ntohs(address.sin_port);
}

TEST_F(URLSessionTest, TransportFailuresMapToClearErrors) {
  // No connection comes about here, which gives Kind::connection. In the next case the peer
  // accepts and then hangs up without an answer, which counts as a bad server response.
  const auto refused =
      load(*URLSession::shared(), requestFor("http://127.0.0.1:" + std::to_string(closedPort()) + "/echo"));
  EXPECT_EQ(errorKind(refused.error), Kind::connection);
  EXPECT_FALSE(refused.response);

  const auto hangUp = load(*URLSession::shared(), requestFor(url("/hang-up")));
  EXPECT_EQ(errorKind(hangUp.error), Kind::badServerResponse);
  EXPECT_FALSE(hangUp.data);

  // libcurl fails an answer that is not HTTP with the code of a refused
  // redirect; no redirect took place.
  const auto notHttp = load(*URLSession::shared(), requestFor(url("/not-http")));
  ASSERT_TRUE(notHttp.error);
  EXPECT_NE(notHttp.error->kind, Kind::redirectRefused) << notHttp.error->message;
  EXPECT_THAT(notHttp.error->message, Not(HasSubstr("redirect")));
}

TEST_F(URLSessionTest, CancellingEndsATaskOnceWithCancelled) {
  // The peer does not answer this path, so the task is still unfinished when it is cancelled.
  auto request = requestFor(url("/stall"));
  Outcome<DataTaskResult> running;
  const auto task = URLSession::shared()->dataTask(request, running.completion(), dispatch::Queue::main());
  task->resume();
  // The state changes within resume itself, without waiting for the transfer to begin.
  EXPECT_EQ(task->state(), URLSessionTask::State::running);
  task->cancel();
  EXPECT_EQ(errorKind(running.wait().error), Kind::cancelled);
  EXPECT_EQ(task->state(), URLSessionTask::State::completed);
  // On a completed task both calls must do nothing; the call count at the end would show a second
  // completion.
  task->cancel();
  task->resume();

  const int requestsBefore = counts()["requests"];
  Outcome<DataTaskResult> neverStarted;
  const auto suspended = URLSession::shared()->dataTask(request, neverStarted.completion(), dispatch::Queue::main());
  // Cancelled before it was started: the completion must still come, once, and the later resume
  // must not send the request.
  suspended->cancel();
  suspended->resume();
  EXPECT_EQ(errorKind(neverStarted.wait().error), Kind::cancelled);

  Outcome<DataTaskResult> finished;
  const auto done =
      URLSession::shared()->dataTask(requestFor(url("/echo")), finished.completion(), dispatch::Queue::main());
  done->resume();
  EXPECT_FALSE(finished.wait().error);
  // A cancel after success comes too late to change the outcome or to call the completion again.
  done->cancel();

  // Lets the main queue run dry first, so that a surplus completion still waiting there is counted
  // by the checks below.
  dispatch::MainLoop::shared().runUntilIdle();
  EXPECT_EQ(running.calls(), 1);
  EXPECT_EQ(neverStarted.calls(), 1);
  EXPECT_EQ(finished.calls(), 1);
  EXPECT_EQ(counts()["requests"], requestsBefore + 2);  // the echo and the count, not the cancelled one
}

TEST_F(URLSessionTest, ADroppedTaskStillCompletes) {
  Outcome<DataTaskResult> outcome;
  // The returned pointer is a temporary that dies at the end of this statement, so the task has to
  // be kept alive from elsewhere until it completes.
  URLSession::shared()->dataTask(requestFor(url("/echo")), outcome.completion(), dispatch::Queue::main())->resume();
  EXPECT_FALSE(outcome.wait().error);
}

TEST_F(URLSessionTest, CompletionsRunOnTheChosenQueue) {
  // Shared between the completion's thread and the waiting one. done is atomic and set last: once
  // it reads true, the plain members are complete and may be read. The flags start as true, so a
  // completion that failed to write them fails the checks for false.
  struct Seen {
    std::atomic<bool> done{false};
    std::string label;
    bool onTransferThread = true;
    bool onMainThread = true;
  };
  // The completion holds its own reference to the record, so one that comes after the wait has
  // timed out still writes to live memory.
  const auto observe = [](std::shared_ptr<Seen> seen) {
    return [seen](DataTaskResult) {
      seen->label = dispatch::Queue::currentLabel();
      seen->onTransferThread = TransferLoop::shared().isLoopThread();
      seen->onMainThread = dispatch::MainLoop::isMainThread();
      seen->done = true;
    };
  };
  const auto waitFor = [](const std::shared_ptr<Seen>& seen) {
    EXPECT_TRUE(dispatch::MainLoop::shared().runUntil([&] { return seen->done.load(); }, waitSeconds));
  };

  // Three sources of the queue are tried in turn: the one given to dataTask, the one in the
  // session's configuration, and with neither of them the global queue.
  const auto perTask = std::make_shared<Seen>();
  URLSession::shared()
      ->dataTask(requestFor(url("/echo")), observe(perTask), dispatch::Queue::makeSerial("com.talvik.test.perTask"))
      ->resume();
  waitFor(perTask);
  EXPECT_EQ(perTask->label, "com.talvik.test.perTask");
  EXPECT_FALSE(perTask->onMainThread);

  URLSessionConfiguration configuration;
  configuration.callbackQueue = dispatch::Queue::makeSerial("com.talvik.test.session");
  const auto perSession = std::make_shared<Seen>();
  // The session is a temporary as well: its task must complete, and on the configured queue, after
  // the caller's last reference to the session is gone.
  URLSession::make(configuration)->dataTask(requestFor(url("/echo")), observe(perSession))->resume();
  waitFor(perSession);
  EXPECT_EQ(perSession->label, "com.talvik.test.session");

  const auto byDefault = std::make_shared<Seen>();
  URLSession::shared()->dataTask(requestFor(url("/echo")), observe(byDefault))->resume();
  waitFor(byDefault);
  EXPECT_EQ(byDefault->label, "global");
  EXPECT_FALSE(byDefault->onMainThread);
  EXPECT_FALSE(byDefault->onTransferThread);
}

// A directory of its own for one test, removed with its contents by the destructor, also when an
// ASSERT leaves the test early. The process id separates test processes running side by side and
// the counter separates directories within one process: talvik-net-4711-0, then talvik-net-4711-1.
class ScratchDirectory {
public:
  ScratchDirectory() {
    static int counter = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("talvik-net-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
  }
  ~ScratchDirectory() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
};

TEST_F(URLSessionTest, UploadsSendBytesOrAFile) {
  ScratchDirectory scratch;
  std::string large(200'000, '\0');
  // The alphabet repeats every 26 bytes, a length that does not divide buffer sizes that are
  // powers of two, so a buffer sent twice or left out breaks the pattern.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>('a' + i % 26);
  const auto file = scratch.path() / "upload.bin";
  // The stream is a temporary: it is flushed and closed at the end of the statement, before an
  // upload opens the file.
  std::ofstream(file, std::ios::binary) << large;

  auto put = requestFor(url("/echo"), "PUT");
  put.httpBody = bytesOf("ignored: the upload body wins");
  const auto fromBytes = upload(*URLSession::shared(), put, bytesOf("bytes to store"));
  ASSERT_FALSE(fromBytes.error);
  EXPECT_EQ(jsonOf(fromBytes)["body"], "bytes to store");
  EXPECT_EQ(jsonOf(fromBytes)["method"], "PUT");

  const auto fromFile = upload(*URLSession::shared(), requestFor(url("/echo"), "POST"), file);
  ASSERT_FALSE(fromFile.error);
  EXPECT_EQ(jsonOf(fromFile)["bodyLength"], large.size());
  EXPECT_EQ(jsonOf(fromFile)["body"], large);

  // A 307 makes libcurl send the file a second time from its start.
  const auto redirected = upload(*URLSession::shared(), requestFor(url("/redirect?code=307&to=/echo"), "POST"), file);
  ASSERT_FALSE(redirected.error);
  EXPECT_EQ(jsonOf(redirected)["body"], large);

  // A file that cannot be opened is reported as a file error, not as a failed connection.
  const auto missing = upload(*URLSession::shared(), requestFor(url("/echo"), "POST"), scratch.path() / "none");
  EXPECT_EQ(errorKind(missing.error), Kind::file);

  // Opening a pipe to read would wait for a writer.
  const talvik::test::NamedPipe pipe(scratch.path() / "pipe");
  ASSERT_TRUE(pipe.created());
  const auto fromPipe = upload(*URLSession::shared(), requestFor(url("/echo"), "POST"), scratch.path() / "pipe");
  EXPECT_EQ(errorKind(fromPipe.error), Kind::file);
}

TEST_F(URLSessionTest, OnlyRequestsThatAskForTheCacheAreAnsweredFromIt) {
  // A cache made for this test, so entries from elsewhere cannot answer its requests.
  const auto cache = std::make_shared<URLCache>();
  URLSessionConfiguration configuration;
  configuration.urlCache = cache;
  const auto session = URLSession::make(configuration);
  auto cached = requestFor(url("/echo?image=1"));
  cached.cachePolicy = URLRequest::CachePolicy::returnCacheDataElseLoad;

  const int before = counts()["requests"];
  const auto first = load(*session, cached);
  const auto second = load(*session, cached);
  // Same URL, but without the cache policy: it has to go out although a stored answer exists. With
  // 10 before, the first load makes 11, this one 12, and the count query 13.
  const auto reloaded = load(*session, requestFor(url("/echo?image=1")));
  EXPECT_EQ(counts()["requests"], before + 3);  // first, reloaded and the count
  // Compares the whole results, so the cached answer must equal the loaded one in more than its
  // body.
  EXPECT_EQ(second, first);

  auto missing = requestFor(url("/status?code=404"));
  missing.cachePolicy = URLRequest::CachePolicy::returnCacheDataElseLoad;
  // The policy asks for the cache here too, but a 404 must not be stored, or a passing failure
  // would be served again later.
  load(*session, missing);
  EXPECT_FALSE(cache->cachedResponse(missing));
}

TEST_F(URLSessionTest, AReusedHandleSendsEachRequestAsAskedWhateverCameBefore) {
  ScratchDirectory scratch;
  const auto file = scratch.path() / "upload.txt";
  std::ofstream(file, std::ios::binary) << "from the file";
  struct Case {
    std::string method;
    std::optional<std::string> body;
    bool fromFile = false;
  };
  // Each one follows a request whose method or body it must not inherit.
  const std::vector<Case> cases = {
      {"HEAD", std::nullopt},       {"GET", std::nullopt},   {"PUT", "put"},           {"GET", std::nullopt},
      {"POST", std::nullopt, true}, {"POST", "bytes"},       {"DELETE", std::nullopt}, {"PUT", std::nullopt, true},
      {"HEAD", std::nullopt},       {"PATCH", std::nullopt}, {"GET", std::nullopt},
  };
  // Each load ends before the next begins, so the handle can be used again from round to round.
  // The order matters: a GET after a HEAD would come back without a body if the earlier setting
  // stuck.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& item = cases[i];
    SCOPED_TRACE(std::to_string(i) + ": " + item.method);
    auto request = requestFor(url("/echo"), item.method);
    if (item.body) request.httpBody = bytesOf(*item.body);
    const auto result =
        item.fromFile ? upload(*URLSession::shared(), request, file) : load(*URLSession::shared(), request);
    ASSERT_FALSE(result.error) << result.error->description();
    // A HEAD answer has no body and so no echo to parse; the status and the empty data are what
    // can be checked.
    if (item.method == "HEAD") {
      EXPECT_EQ(result.response->statusCode, 200);
      EXPECT_EQ(textOf(result.data), "");
      continue;
    }
    const auto echo = jsonOf(result);
    EXPECT_EQ(echo["method"], item.method);
    EXPECT_EQ(echo["body"], item.fromFile ? "from the file" : item.body.value_or(""));
  }
}

// Whether the host runs its main loop, whose thread then serves the network
// loop while idle, or only the network thread serves it.
enum class Host { running, absent };

std::string nameOf(Host host) { return host == Host::running ? "host loop running" : "no host loop"; }

// Returns false if the condition is not met within waitSeconds. With a running host the main loop
// turns while waiting; otherwise the thread just sleeps in steps of 1 ms, and blocks on the main
// queue do not run in that time.
bool waitWith(Host host, const std::function<bool()>& done) {
  if (host == Host::running) return dispatch::MainLoop::shared().runUntil(done, waitSeconds);
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(waitSeconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Must match waitWith: without a running main loop a completion sent to the main queue would stay
// there and the wait would time out.
std::shared_ptr<dispatch::Queue> completionQueue(Host host) {
  return host == Host::running ? dispatch::Queue::main() : dispatch::Queue::global();
}

TEST_F(URLSessionTest, RequestsStartedOnTheLoopAndFromCompletionsGoOut) {
  for (const auto host : {Host::running, Host::absent}) {
    SCOPED_TRACE(nameOf(host));
    struct Chain {
      std::atomic<int> completed{0};
      std::atomic<int> failed{0};
    };
    const auto chain = std::make_shared<Chain>();
    const auto queue = completionQueue(host);
    // Each completion starts the next request; the first starts on the loop's own thread.
    std::function<void(int)> start = [&, chain, queue](int left) {
      URLSession::shared()
          ->dataTask(
              requestFor(url("/echo")),
              [&, chain, left](DataTaskResult result) {
                // Failures are counted before completions, so the failure count is final once the
                // waiting thread sees the third completion.
                if (result.error) ++chain->failed;
                ++chain->completed;
                // start(3) leads to completions with left at 3, 2 and 1; the last starts nothing
                // more, which makes three requests in all.
                if (left > 1) start(left - 1);
              },
              queue)
          ->resume();
    };
    // Posting puts the first resume on the loop's own thread, where waiting for the loop to take
    // up the task would block it for good.
    IoLoop::shared().post([&] { start(3); });
    EXPECT_TRUE(waitWith(host, [&] { return chain->completed == 3; }));
    EXPECT_EQ(chain->failed, 0);
  }
}

TEST_F(URLSessionTest, ManyRequestsFromManyThreadsEachCompleteOnce) {
  constexpr int threads = 8;
  constexpr int perThread = 20;
  for (const auto host : {Host::running, Host::absent}) {
    SCOPED_TRACE(nameOf(host));
    struct Tally {
      // One counter per request, 8 times 20 making 160, so a completion called twice cannot hide
      // another that was left out, as it could in a single sum.
      std::array<std::atomic<int>, threads * perThread> calls{};
      std::atomic<int> failed{0};
      std::atomic<int> completed{0};
    };
    const auto tally = std::make_shared<Tally>();
    std::vector<std::thread> senders;
    for (int t = 0; t < threads; ++t) {
      senders.emplace_back([&, t] {
        // Gives each thread its own range of numbers: thread 2 sends 40 to 59.
        for (int i = t * perThread; i < (t + 1) * perThread; ++i) {
          URLSession::shared()
              ->dataTask(
                  requestFor(url("/echo?n=" + std::to_string(i))),
                  [tally, i](DataTaskResult result) {
                    // The number in the URL ties an answer to its request, so answers swapped
                    // between tasks count as failures even though each one arrived intact.
                    if (result.error || jsonOf(result)["url"] != "/echo?n=" + std::to_string(i)) ++tally->failed;
                    ++tally->calls[i];
                    // Raised last: when it reaches 160, the other tallies of those completions are
                    // already written.
                    ++tally->completed;
                  },
                  completionQueue(host))
              ->resume();
        }
      });
    }
    // The threads use locals of this scope by reference and are joined before it ends; after that,
    // every task has been started.
    for (auto& sender : senders) sender.join();
    EXPECT_TRUE(waitWith(host, [&] { return tally->completed == threads * perThread; }));
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_EQ(tally->failed, 0);
    for (const auto& calls : tally->calls) EXPECT_EQ(calls, 1);
  }
}

TEST_F(URLSessionTest, ATaskCancelledAtAnyMomentEndsOnceAndItsHandleServesTheNext) {
  // Counts the requests the server has seen besides the count requests themselves.
  struct Counter {
    int before = counts()["requests"];
    int polls = 0;
    int others() { return counts()["requests"].get<int>() - before - ++polls; }
  };
  enum class When { rightAfterResume, onTheLoopBeforeItStarts, onTheLoopDuringTheTransfer };
  const std::vector<std::pair<const char*, When>> cases = {
      {"right after resume, from this thread", When::rightAfterResume},
      {"on the loop thread before it starts", When::onTheLoopBeforeItStarts},
      {"on the loop thread during the transfer", When::onTheLoopDuringTheTransfer},
  };
  for (const auto& [name, when] : cases) {
    SCOPED_TRACE(name);
    Outcome<DataTaskResult> outcome;
    const auto task =
        URLSession::shared()->dataTask(requestFor(url("/stall")), outcome.completion(), dispatch::Queue::main());
    if (when == When::rightAfterResume) {
      task->resume();
      task->cancel();
    } else if (when == When::onTheLoopBeforeItStarts) {
      // Both calls sit in one block on the loop's thread, so the loop gets no turn of its own
      // between them. The block holds the task by value and so keeps it alive.
      IoLoop::shared().post([task] {
        task->resume();
        task->cancel();
      });
    } else {
      // Built before resume, so the starting count cannot already include the request under test.
      Counter counter;
      task->resume();
      // The body is empty because the condition does the work: each round asks the peer, at most
      // 500 times, until it has seen the stalled request. The cancel then meets a transfer under
      // way.
      for (int poll = 0; poll < 500 && counter.others() < 1; ++poll) {
      }
      IoLoop::shared().post([task] { task->cancel(); });
    }
    EXPECT_EQ(errorKind(outcome.wait().error), Kind::cancelled);
    // Comes right after the cancelled transfer, so a handle returned in a bad state would show up
    // in this request.
    const auto next = load(*URLSession::shared(), requestFor(url("/echo")));
    EXPECT_FALSE(next.error) << next.error->description();
    // A second completion would be waiting on the main queue; it has to run before the calls are
    // counted.
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_EQ(outcome.calls(), 1);
  }
}

}  // namespace
}  // namespace platform::net
