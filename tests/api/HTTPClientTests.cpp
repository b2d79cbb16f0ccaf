/*
 * Checks how HTTPClient builds, sends, logs and fails requests, mostly against a scripted session
 * that records what it is given and answers without a network. A test sets up a reply, sends
 * through the fixture's promise wrapper, then looks at the recorded request, the log or the
 * settled error. The session, the authenticator, the URL cache and the stored token are shared by
 * the whole process, so the fixture clears them around the tests. The renewal tests store an
 * expired token and often hold the renewal's promise themselves, which lets them look at the
 * client while the renewal is still pending.
 */
#include <gmock/gmock.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "tests/api/ApiTestSupport.hpp"
#include "tests/support/FakeURLSession.hpp"
#include "tests/support/NodePeer.hpp"
#include "Talvik/core/KeychainService.hpp"
#include "platform/foundation/Base64.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/FileLocations.hpp"
#include "platform/foundation/HostApplication.hpp"
#include "platform/foundation/RunState.hpp"
#include "platform/foundation/UUID.hpp"
#include "platform/foundation/VisibleText.hpp"
#include "platform/log/LogCapture.hpp"
#include "tests/support/NoFreeDescriptors.hpp"

namespace talvik::test {
namespace {

using platform::net::NetworkError;
using ::testing::Contains;
using ::testing::HasSubstr;

// The parse result is dereferenced unchecked, so the text must be a well-formed URL.
platform::URL urlOf(const std::string& text) { return *platform::URL::parse(text); }

// Joins an encoded header, an encoded payload and a fixed third part with dots. A negative delta
// gives a token that has already expired. The third part is not computed from the other two, so
// the token only suits code that reads "exp" without verifying a signature.
std::string jwtExpiringIn(std::chrono::seconds delta) {
  // The cast drops the fraction of a second, so the token can expire up to one second sooner than
  // asked. Keep deltas well away from the 30 s renewal margin, as the 20 s and one hour used below
  // are.
  auto exp =
      std::chrono::duration_cast<std::chrono::seconds>((std::chrono::system_clock::now() + delta).time_since_epoch())
          .count();
  auto part = [](const std::string& json) {
    return platform::base64UrlEncode(std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
  };
  return part(R"({"alg":"HS256","typ":"JWT"})") + "." + part("{\"sub\":\"u\",\"exp\":" + std::to_string(exp) + "}") +
         ".c2ln";
}

// Gives each test its own scripted session and client, with an empty cache and no stored token. A
// test that needs an authenticator installs one itself.
class HTTPClientTest : public ::testing::Test {
protected:
  // A cached answer left by an earlier test would keep a request from reaching the fake session,
  // and a leftover expired token could start a renewal that the test does not expect.
  void SetUp() override {
    HTTPClient::setSession(fake_);
    platform::net::URLCache::shared()->removeAllCachedResponses();
    KeychainService(std::string(KeychainService::authTokenKey)).remove();
  }
  void TearDown() override {
    // With no session set the client goes to the real network, which the redirect test below
    // relies on.
    HTTPClient::setSession(nullptr);
    HTTPClient::setAuthenticator(nullptr);
    KeychainService(std::string(KeychainService::authTokenKey)).remove();
  }

  // HTTPClient::request as a promise.
  Promise<Data> send(const std::string& url, HTTPMethod method = HTTPMethod::get,
                     std::vector<platform::URLQueryItem> query = {}, HTTPHeaders headers = {},
                     std::optional<Data> body = std::nullopt, bool useCache = false) {
    // Both callbacks hold copies of this promise, and copies share one state. The returned copy
    // therefore settles whichever callback runs, even long after this function has returned.
    Promise<Data> result;
    client_.request(
        urlOf(url), method, query, headers, body, useCache, [result](Data data) { result.fulfill(std::move(data)); },
        [result](Error error) { result.reject(std::move(error)); });
    return result;
  }

  // The caller and the client share the same object, so a test can change its flags, counters and
  // renewal function between requests.
  std::shared_ptr<FakeAuthenticator> installAuthenticator() {
    auto authenticator = std::make_shared<FakeAuthenticator>();
    HTTPClient::setAuthenticator(authenticator);
    return authenticator;
  }

  // Members are built in this order and destroyed in reverse, so the configuration is in place
  // before the client is made and outlives it.
  BackendConfig config_{1};
  std::shared_ptr<FakeURLSession> fake_ = FakeURLSession::make();
  HTTPClient client_;
};

// Header names compare without regard to case. The upper-case per-call name takes over the first
// default's value but keeps that header's place and lower-case spelling, while "x-extra", which
// matches no default, goes last.
TEST_F(HTTPClientTest, DefaultHeadersComeFirstAndAPerCallHeaderOfTheSameNameReplacesOne) {
  fake_->enqueueReply(ScriptedReply::json("{}"));
  HTTPHeaders perCall{{"TALVIK-CHAT-CLIENT", "android"}, {"x-extra", "1"}};
  ASSERT_TRUE(waitFor(send("http://127.0.0.1:1/api/x", HTTPMethod::post, {}, perCall, Data{'{', '}'})).fulfilled());
  auto request = fake_->lastCall()->request;
  std::vector<std::string> names;
  for (const auto& [name, value] : request.allHTTPHeaderFields) names.push_back(name);
  EXPECT_THAT(names, ::testing::ElementsAre("talvik-chat-client", "talvik-chat-uuid", "talvik-chat-version",
                                            "talvik-host-app-name", "talvik-host-app-package",
                                            "talvik-host-app-version", "talvik-host-app-version-code", "x-extra"));
  EXPECT_EQ(request.value("talvik-chat-client"), "android");
  EXPECT_EQ(request.httpMethod, "POST");
  EXPECT_EQ(request.timeoutInterval, 60.0);
  // The wrapper leaves useCache false unless told otherwise, and such a request must skip the
  // local cache.
  EXPECT_EQ(request.cachePolicy, platform::net::URLRequest::CachePolicy::reloadIgnoringLocalCacheData);
}

TEST_F(HTTPClientTest, DefaultHeadersFollowAChangeOfTheHostsDetails) {
  // The host's details are shared by the process, so they are emptied before the first check and
  // again at the end. Empty details are sent as "unknown".
  platform::HostApplication::setInfo({});
  // Set for the URL rather than queued, because the same address is requested three times.
  fake_->setReply("http://127.0.0.1:1/api/x", ScriptedReply::json("{}"));
  // Uses EXPECT because ASSERT returns without a value, which does not compile in a lambda that
  // returns one.
  const auto sentName = [this] {
    EXPECT_TRUE(waitFor(send("http://127.0.0.1:1/api/x")).fulfilled());
    return fake_->lastCall()->request.value("talvik-host-app-name");
  };
  EXPECT_EQ(sentName(), "unknown");
  platform::HostApplication::setInfo({"Shop", "com.example.shop", "2.1", "210"});
  EXPECT_EQ(sentName(), "Shop");
  platform::HostApplication::setInfo({});
  EXPECT_EQ(sentName(), "unknown");
}

// While the stored device identifier cannot be read (no free descriptor),
// the headers carry a temporary one; the next call reads the stored one
// again rather than keep the temporary one with the headers.
TEST_F(HTTPClientTest, DefaultHeadersGoBackToTheStoredIdentifierAfterAMomentsFailure) {
  // The statement runs in a child process, so the changed data directory and the used-up
  // descriptors cannot disturb other tests. The "threadsafe" style starts the test binary afresh
  // for it rather than carrying on from a fork of a process that may have threads. Exit code 2
  // means the identifier could not be stored at all, which sets a failed setup apart from a wrong
  // identifier.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const auto directory = std::filesystem::temp_directory_path() / ("talvik-uuid-" + std::to_string(::getpid()));
        const auto newRun = [&directory] {
          // The second renewal comes after the warm-up read, so the read without descriptors has
          // to fetch the identifier again. Both runs must name the same directory, or the final
          // read would not find "host-device-7". The process id in its name keeps parallel runs
          // apart.
          platform::RunState::renew();
          platform::FileLocations::setDataDirectory(directory);
        };
        const auto sentIdentifier = [] { return HTTPClient::defaultHeaders().get("talvik-chat-uuid").value_or(""); };
        newRun();
        if (!platform::HostApplication::setDeviceIdentifier("host-device-7")) std::_Exit(2);
        // The sanitizer needs free descriptors the first time it meets a type:
        // it meets those on this path before.
        (void)std::system_category().message(EMFILE);
        (void)sentIdentifier();
        newRun();
        std::string duringTheFailure;
        {
          const NoFreeDescriptors none;
          duringTheFailure = sentIdentifier();
        }
        const auto after = sentIdentifier();
        std::fprintf(stderr, "during: %s, after: %s.\n",
                     platform::UUID::parse(duringTheFailure) ? "a temporary one" : duringTheFailure.c_str(),
                     after.c_str());
        std::filesystem::remove_all(directory);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "during: a temporary one, after: host-device-7[.]");
}

// The chat token, the bot key and the user's token go only to the host the
// call named: a call that carries one fails when it is redirected to another
// host, before it reaches that host. A call without them follows.
TEST_F(HTTPClientTest, TheChatsCredentialsAreNotRedirectedToAnotherHost) {
  // Removes the fake session, since this test needs real redirects from a real server.
  HTTPClient::setSession(nullptr);
  const NodePeer peer("tests/support/peers/http-peer.js");
  const auto port = std::to_string(peer.port());
  const auto redirect = "http://127.0.0.1:" + port + "/redirect?code=307&to=http://localhost:" + port + "/echo";
  const Data body{'{', '}'};
  // One credential at a time, so that each header has to cause the refusal by itself.
  for (const char* credential : {"talvik-chatbubble-token", "talvik-bot-key", "Authorization"}) {
    SCOPED_TRACE(credential);
    const auto refused = waitFor(send(redirect, HTTPMethod::post, {}, {{credential, "secret"}}, body));
    ASSERT_TRUE(refused.error);
    // Null when the error is of another type; the description then shows what happened instead.
    const auto* network = refused.error->as<NetworkError>();
    ASSERT_NE(network, nullptr) << refused.error->description();
    EXPECT_EQ(network->kind, NetworkError::Kind::redirectRefused);
  }
  // The same redirect with a harmless header succeeds, which shows that the refusals come from the
  // credentials and not from the redirect or the peer.
  const auto followed = waitFor(send(redirect, HTTPMethod::post, {}, {{"x-other", "1"}}, body));
  EXPECT_TRUE(followed.fulfilled()) << (followed.error ? followed.error->description() : "");
}

TEST_F(HTTPClientTest, QueryItemsReplaceTheQueryOfTheURL) {
  struct Case {
    std::string url;
    std::vector<platform::URLQueryItem> items;
    std::string sent;
  };
  // With no items the URL keeps its own query. With items the old query is dropped rather than
  // merged, so "old=1" disappears. A colon is sent as %3A and a space as %20, and an item without
  // a value is sent as its bare name, "b" and not "b=".
  const Case cases[] = {
      {"http://127.0.0.1:1/a?old=1", {}, "http://127.0.0.1:1/a?old=1"},
      {"http://127.0.0.1:1/a?old=1",
       {{"timestamp", "2024-03-05T14:07:09Z"}},
       "http://127.0.0.1:1/a?timestamp=2024-03-05T14%3A07%3A09Z"},
      {"http://127.0.0.1:1/a", {{"a", "x y"}, {"b", std::nullopt}}, "http://127.0.0.1:1/a?a=x%20y&b"},
  };
  for (const auto& c : cases) {
    fake_->enqueueReply(ScriptedReply::json("{}"));
    ASSERT_TRUE(waitFor(send(c.url, HTTPMethod::get, c.items)).fulfilled());
    EXPECT_EQ(fake_->lastCall()->request.url->absoluteString(), c.sent);
  }
}

// Only one reply is queued and both calls allow the cache, so the second answer has to come from
// what the first one stored.
TEST_F(HTTPClientTest, ACachedAnswerIsGivenWithoutNetworkOrLog) {
  fake_->enqueueReply(ScriptedReply::status(200, "image-bytes"));
  auto first = waitFor(send("http://127.0.0.1:1/img.png", HTTPMethod::get, {}, {}, std::nullopt, true));
  ASSERT_TRUE(first.fulfilled());
  // Starts after the first call, whose own exchange block would otherwise be captured. The row of
  // dashes is what marks such a block.
  platform::log::LogCapture log;
  auto second = waitFor(send("http://127.0.0.1:1/img.png", HTTPMethod::get, {}, {}, std::nullopt, true));
  ASSERT_TRUE(second.fulfilled());
  EXPECT_EQ(textOf(*second.value), "image-bytes");
  EXPECT_EQ(fake_->calls().size(), 1u);
  for (const auto& message : log.messages()) EXPECT_THAT(message, ::testing::Not(HasSubstr("-------")));
}

TEST_F(HTTPClientTest, FailuresKeepTheirErrors) {
  platform::ConsoleCapture console;
  platform::log::LogCapture log;

  // A failure of the transport reaches the caller with its type and kind intact, and the log block
  // names only the path of the URL.
  fake_->enqueueReply(ScriptedReply::failure({NetworkError::Kind::timedOut, 0, "idle"}));
  auto timedOut = waitFor(send("http://127.0.0.1:1/slow"));
  ASSERT_TRUE(timedOut.error);
  ASSERT_TRUE(timedOut.error->is<NetworkError>());
  EXPECT_EQ(timedOut.error->as<NetworkError>()->kind, NetworkError::Kind::timedOut);
  EXPECT_THAT(log.messages(), Contains(HasSubstr("------- \U0001F534 /slow ------- [Failure]")));
  EXPECT_THAT(log.messages(), Contains(HasSubstr("--- Error\n")));

  // A reply with no data at all differs from one with an empty body: the first is rejected as
  // invalidData even with status 200, the second, sent with 204 below, is fulfilled.
  auto empty = ScriptedReply::status(200);
  empty.withoutData = true;
  fake_->enqueueReply(empty);
  auto noData = waitFor(send("http://127.0.0.1:1/empty"));
  EXPECT_EQ(noData.sdkError(), TalvikSDKError::Case::invalidData);
  EXPECT_TRUE(console.contains("Sentry not available or no error - skipping reportError"));

  fake_->enqueueReply(ScriptedReply::status(204));
  auto emptyBody = waitFor(send("http://127.0.0.1:1/nothing"));
  ASSERT_TRUE(emptyBody.fulfilled()) << "an empty body counts as present";
  EXPECT_THAT(log.messages(), Contains(HasSubstr("--- Response [204]\nEmpty response body")));
}

// No token is stored here, so no renewal runs before sending and the refresh counter shows only
// the reaction to the 401. The caller gets the 401 in both rounds.
TEST_F(HTTPClientTest, A401AsksForANewTokenOnlyOnceAuthenticated) {
  auto authenticator = installAuthenticator();
  for (bool authenticated : {true, false}) {
    authenticator->authenticated = authenticated;
    authenticator->refreshes = 0;
    fake_->enqueueReply(ScriptedReply::status(401, "{}"));
    auto refused = waitFor(send("http://127.0.0.1:1/api/latest"));
    EXPECT_EQ(refused.httpStatus(), 401);
    EXPECT_EQ(authenticator->refreshes, authenticated ? 1 : 0);
  }
  // One call for each of the two rounds; a repeat after the refresh would make it three.
  EXPECT_EQ(fake_->calls().size(), 2u) << "the refused request is not repeated";
}

TEST_F(HTTPClientTest, AnExpiredTokenIsRenewedBeforeSendingOnlyWhenEverythingHolds) {
  auto authenticator = installAuthenticator();
  struct Case {
    const char* name;
    std::optional<std::string> token;
    bool connected, authenticated;
    int renewals;
  };
  // A renewal needs a readable token that expires within 30 s, a connection and an authenticated
  // user. The first two rows meet all of this, at -10 s and 20 s; each later row breaks exactly
  // one condition and expects no renewal.
  const Case cases[] = {
      {"expired", jwtExpiringIn(std::chrono::seconds(-10)), true, true, 1},
      {"inside the 30 s margin", jwtExpiringIn(std::chrono::seconds(20)), true, true, 1},
      {"valid", jwtExpiringIn(std::chrono::hours(1)), true, true, 0},
      {"no token", std::nullopt, true, true, 0},
      {"not a JWT", std::string("garbage"), true, true, 0},
      {"not connected", jwtExpiringIn(std::chrono::seconds(-10)), false, true, 0},
      {"not authenticated", jwtExpiringIn(std::chrono::seconds(-10)), true, false, 0},
  };
  KeychainService store{std::string(KeychainService::authTokenKey)};
  for (const auto& c : cases) {
    // Without this the "no token" row would still find the token of the row before it.
    store.remove();
    if (c.token) store.save(*c.token);
    authenticator->connected = c.connected;
    authenticator->authenticated = c.authenticated;
    authenticator->authentications = 0;
    // Queued for every row, because the request goes out whether or not a renewal came first.
    fake_->enqueueReply(ScriptedReply::json("{}"));
    EXPECT_TRUE(waitFor(send("http://127.0.0.1:1/api/message", HTTPMethod::post)).fulfilled()) << c.name;
    EXPECT_EQ(authenticator->authentications, c.renewals) << c.name;
  }
}

TEST_F(HTTPClientTest, ConcurrentRequestsWaitForOneRenewal) {
  auto authenticator = installAuthenticator();
  KeychainService(std::string(KeychainService::authTokenKey)).save(jwtExpiringIn(std::chrono::seconds(-10)));
  // Held by the test and settled only further down, so the renewal stays open while the requests
  // gather behind it.
  Promise<> renewal;
  authenticator->renew = [renewal] { return renewal; };
  fake_->setReply("http://127.0.0.1:1/api/message", ScriptedReply::json("{}"));

  constexpr int requests = 8;
  std::vector<Promise<Data>> sent;
  // Counts the sends that have returned, not those that have finished. At that point a request has
  // already joined the renewal or started one.
  auto made = std::make_shared<std::atomic<int>>(0);
  for (int i = 0; i < requests; ++i) {
    Promise<Data> result;
    HTTPClient::backgroundQueue()->async([this, result, made] {
      // The promise was made on the test's thread and is only fed from here, so the list of
      // promises is never touched from the queue.
      send("http://127.0.0.1:1/api/message").pipe(result);
      ++*made;
    });
    sent.push_back(result);
  }
  // A request made after the renewal failed would start one of its own.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (*made < requests && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // If sending blocked its thread until the renewal settled, the count could stay short and the
  // test would fail here after ten seconds instead of hanging.
  ASSERT_EQ(*made, requests);
  EXPECT_EQ(authenticator->authentications, 1);
  EXPECT_TRUE(fake_->calls().empty()) << "nothing goes out while the renewal runs";

  renewal.reject(TalvikSDKError::tokenInvalid());  // a failed renewal still lets the requests go
  for (const auto& request : sent) EXPECT_TRUE(waitFor(request).fulfilled());
  // All 8 requests go out once each, and the count below stays at 1: the requests that were let go
  // with a still expired token do not start another renewal.
  EXPECT_EQ(fake_->calls().size(), static_cast<std::size_t>(requests));
  EXPECT_EQ(authenticator->authentications, 1);
}

TEST_F(HTTPClientTest, ARequestWaitingForARenewalHoldsNoThreadAndGoesOutOnceAfterIt) {
  auto authenticator = installAuthenticator();
  fake_->setReply("http://127.0.0.1:1/api/message", ScriptedReply::json("{}"));
  for (bool renewed : {true, false}) {
    SCOPED_TRACE(renewed ? "renewed" : "renewal failed");
    KeychainService(std::string(KeychainService::authTokenKey)).save(jwtExpiringIn(std::chrono::seconds(-10)));
    authenticator->authentications = 0;
    // The fake session keeps its calls across both rounds, so each round compares against its own
    // starting count.
    const auto callsBefore = fake_->calls().size();
    Promise<> renewal;
    authenticator->renew = [renewal] { return renewal; };

    // Sends from a separate thread so that a blocking send shows up as a timed-out wait. Even then
    // the renewal is settled below, which lets the thread finish and get() return.
    auto sending = std::async(std::launch::async, [this] { return send("http://127.0.0.1:1/api/message"); });
    const bool returned = sending.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "the caller's thread waited for the renewal";
    EXPECT_EQ(fake_->calls().size(), callsBefore) << "nothing goes out before the renewal settles";

    if (renewed) {
      // The new token is stored before the promise is fulfilled, so whatever runs on fulfilment
      // already finds it.
      KeychainService(std::string(KeychainService::authTokenKey)).save(jwtExpiringIn(std::chrono::hours(1)));
      renewal.fulfill();
    } else {
      renewal.reject(TalvikSDKError::tokenInvalid());
    }
    EXPECT_TRUE(waitFor(sending.get()).fulfilled());
    EXPECT_EQ(fake_->calls().size(), callsBefore + 1);
    EXPECT_EQ(authenticator->authentications, 1);
  }
}

TEST_F(HTTPClientTest, ARenewalThatThrowsIsLoggedAndTheRequestStillGoesOut) {
  auto authenticator = installAuthenticator();
  KeychainService(std::string(KeychainService::authTokenKey)).save(jwtExpiringIn(std::chrono::seconds(-10)));
  // Throws before any promise exists, so there is no rejection to handle and the client has to
  // catch the exception itself. The return type is spelled out because a body that only throws
  // would be deduced as void.
  authenticator->renew = []() -> Promise<> { throw std::runtime_error("keychain locked"); };
  fake_->setReply("http://127.0.0.1:1/api/message", ScriptedReply::json("{}"));
  platform::log::LogCapture log;

  EXPECT_TRUE(waitFor(send("http://127.0.0.1:1/api/message")).fulfilled());
  EXPECT_EQ(authenticator->authentications, 1);
  EXPECT_THAT(log.messages(), Contains(HasSubstr("Token renewal failed: keychain locked")));
}

TEST_F(HTTPClientTest, ATokenThatStaysExpiredNeverRecurses) {
  auto authenticator = installAuthenticator();
  KeychainService(std::string(KeychainService::authTokenKey)).save(jwtExpiringIn(std::chrono::seconds(-10)));
  // The renewal sends "auth/chat" and, from the same thread, one more request:
  // neither may wait for the renewal they belong to.
  std::vector<Promise<Data>> sideRequests;
  // Runs once per renewal and never stores a new token, so the next request finds the old one
  // still expired. The renewal settles with the outcome of "auth/chat" alone; the second request
  // is kept aside to be awaited at the end.
  authenticator->renew = [this, &sideRequests] {
    Promise<> done;
    auto authChat = send("http://127.0.0.1:1/api/auth/chat", HTTPMethod::post);
    sideRequests.push_back(send("http://127.0.0.1:1/api/latest"));
    authChat.whenFulfilled(promisesQueue(), [done](const Data&) { done.fulfill(); });
    authChat.whenRejected(promisesQueue(), [done](const Error& error) { done.reject(error); });
    return done;
  };
  fake_->setReply("http://127.0.0.1:1/api/auth/chat", ScriptedReply::json("{}"));
  fake_->setReply("http://127.0.0.1:1/api/latest", ScriptedReply::json("{}"));
  fake_->setReply("http://127.0.0.1:1/api/message", ScriptedReply::json("{}"));

  for (int i = 0; i < 3; ++i) EXPECT_TRUE(waitFor(send("http://127.0.0.1:1/api/message")).fulfilled());
  EXPECT_EQ(authenticator->authentications, 3) << "one renewal per request, none nested";
  // Three rounds of three calls: "auth/chat", "latest" and the message itself.
  EXPECT_EQ(fake_->calls().size(), 9u);
  // Settled before the test ends, so no completion outlives the process's statics.
  for (const auto& request : sideRequests) EXPECT_TRUE(waitFor(request).fulfilled());
}

// Building a request already logs this line, so nothing is sent here. The comparison looks at the
// end of the entry only, which leaves room for a prefix.
TEST_F(HTTPClientTest, TheFiredRequestLineNamesMethodAndURL) {
  platform::log::LogCapture log;
  auto request =
      client_.makeURLRequest(urlOf("http://127.0.0.1:1/api/connect?tz=UTC"), HTTPMethod::patch, {}, std::nullopt);
  EXPECT_FALSE(request.httpBody.has_value());
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_EQ(log.entries()[0].type, LogType::debug);
  EXPECT_THAT(log.entries()[0].message,
              ::testing::EndsWith("🌍 Fired Request → PATCH: http://127.0.0.1:1/api/connect?tz=UTC"));
}

TEST_F(HTTPClientTest, TheExchangeBlockShowsWhatWasSentAndReceived) {
  platform::net::URLRequest request(urlOf("http://127.0.0.1:1/api/message"));
  request.httpMethod = "POST";
  request.setValue("ios", "talvik-chat-client");
  request.httpBody = Data{'{', '}'};
  platform::net::HTTPURLResponse response{*request.url, 200, {}};
  platform::log::LogCapture log;
  // Called directly with a finished exchange, so no reply is needed. The JSON answer is laid out
  // over several lines: {"a":1} becomes three.
  HTTPClient::logExchange(request, response, Data{'{', '"', 'a', '"', ':', '1', '}'}, std::nullopt);
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_EQ(log.entries()[0].type, LogType::default_);
  EXPECT_THAT(log.entries()[0].message, ::testing::EndsWith("------- \U0001F7E2 /api/message ------- [Success]\n"
                                                            "--- Request\n[POST] http://127.0.0.1:1/api/message\n"
                                                            "--- Headers\n{talvik-chat-client: ios}\n"
                                                            "--- Body\n{}\n"
                                                            "--- Response [200]\n{\n  \"a\": 1\n}"));

  // Lets at(0) below mean the second block rather than the first.
  log.clear();
  // These two bytes are not valid UTF-8, so the body cannot be shown as text and is logged as
  // "n/a".
  request.httpBody = Data{0xff, 0xfe};
  // With no response the block has no response section and ends with the error, and the entry's
  // type changes from default to error.
  HTTPClient::logExchange(request, std::nullopt, std::nullopt, Error(TalvikSDKError::invalidURL()));
  EXPECT_THAT(log.entries().at(0).message,
              ::testing::EndsWith("[Failure]\n--- Request\n[POST] http://127.0.0.1:1/api/message\n"
                                  "--- Headers\n{talvik-chat-client: ios}\n--- Body\nn/a\n--- Error\ninvalidURL\n"));
  EXPECT_EQ(log.entries().at(0).type, LogType::error);
}

// Writing a value for the log recurses as deep as it nests.
TEST_F(HTTPClientTest, AResponseNestedTooDeepIsLoggedWithoutItsBody) {
  platform::net::URLRequest request(urlOf("http://127.0.0.1:1/api/latest"));
  platform::net::HTTPURLResponse response{*request.url, 200, {}};
  // About 200 KB of brackets nested 100,000 deep: the length is modest, so it is the depth that
  // has to be refused before the recursion uses up the stack.
  const std::string deep = R"({"a":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  platform::ConsoleCapture console;
  platform::log::LogCapture log;
  HTTPClient::logExchange(request, response, Data(deep.begin(), deep.end()), std::nullopt);
  ASSERT_EQ(log.entries().size(), 1u);
  // The status line stays and nothing follows it; the reason goes to the console instead of the
  // log.
  EXPECT_THAT(log.entries()[0].message, ::testing::EndsWith("--- Response [200]\n"));
  EXPECT_THAT(console.lines(), Contains(::testing::StartsWith("Error decoding data: ")));
}

// A body that fails to decode may be as long as the download cap allows (the
// video sites' metadata too): the line says how it failed with the start of
// the reader's words and their length, not the whole of them.
TEST_F(HTTPClientTest, AnUndecodableAnswerIsLoggedByItsStartAndLength) {
  // The reader's words hold the unclosed string whole.
  const std::string unclosed = R"({"title": ")" + std::string(1024 * 1024, 'a');
  // One mebibyte of letters after an 11-byte opening, 1,048,587 bytes in all.
  const Data body(unclosed.begin(), unclosed.end());
  // Two separate ways into JSON decoding, which must both shorten the message. The lambdas refer
  // to the body above, so it has to outlive the list.
  const std::vector<std::pair<const char*, std::function<void()>>> readers = {
      {"the exchange log", [&] { EXPECT_FALSE(HTTPClient::jsonDictionary(body)); }},
      {"a wire record", [&] { EXPECT_FALSE(decodeJSON<OEmbedRespnse>(body)); }},
  };
  for (const auto& [name, read] : readers) {
    SCOPED_TRACE(name);
    // A new capture for each reader, so that the single expected line is counted per reader.
    platform::ConsoleCapture console;
    read();
    const auto lines = console.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], ::testing::StartsWith("Error decoding data: "));
    EXPECT_THAT(lines[0], ::testing::MatchesRegex(".*aaa\\.\\.\\. \\([0-9]+ bytes\\)"));
    // The 32 spare bytes cover the ending: "... (1048587 bytes)" takes 19.
    EXPECT_LE(lines[0].size(), std::string("Error decoding data: ").size() + platform::excerptBytes + 32);
  }
}

}  // namespace
}  // namespace talvik::test
