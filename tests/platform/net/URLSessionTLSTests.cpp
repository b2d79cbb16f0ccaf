/*
 * Checks how sessions judge a server's certificate over https, and how they treat redirects that
 * leave the secure scheme or the origin. One TLS peer, started with the test certificate and key,
 * serves the whole suite; tests that need a second server start their own. A test picks its trust
 * through its session: one configured with the CA file, one without it, or the shared one after
 * the process-wide CA is set. That process-wide setting would outlive a test, so it is cleared
 * after each one. Where nothing may reach the second server, the test reads that server's own
 * request count.
 */
#include <gmock/gmock.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>

#include "platform/foundation/FileLocations.hpp"
#include "platform/net/io/ServerTrust.hpp"
#include "platform/net/session/URLSession.hpp"
#include "tests/platform/net/LoadingHelpers.hpp"
#include "tests/support/TestCertificates.hpp"

namespace platform::net {
namespace {

using namespace platform::net::testing;
using Kind = NetworkError::Kind;
using ::testing::HasSubstr;

// The test CA signs a certificate for "localhost" only.
class URLSessionTLSTest : public ::testing::Test {
protected:
  // The certificates come first: the peer is started with the paths of their files.
  static void SetUpTestSuite() {
    certificates_ = std::make_unique<talvik::test::TestCertificates>();
    peer_ = std::make_unique<talvik::test::NodePeer>(
        "tests/support/peers/http-peer.js",
        std::vector<std::string>{"--tls", certificates_->certificateFile(), certificates_->keyFile()});
  }
  // Reverse order of the set-up: the peer goes before the object that supplied its certificate
  // files.
  static void TearDownTestSuite() {
    peer_.reset();
    certificates_.reset();
  }
  // Runs even when an ASSERT ended the test early. A CA left set here would make the peer trusted
  // in the test that expects an untrusted certificate.
  void TearDown() override { ServerTrust::setExtraCAFile(std::nullopt); }

  static std::string url(const std::string& path, const std::string& host = "localhost") {
    return httpBase(*peer_, true, host) + path;
  }
  // The trust belongs to the returned session's configuration; the process-wide setting stays
  // untouched.
  static std::shared_ptr<URLSession> sessionTrustingTestCA() {
    URLSessionConfiguration configuration;
    configuration.extraCAFile = certificates_->caFile();
    return URLSession::make(configuration);
  }

  static std::unique_ptr<talvik::test::TestCertificates> certificates_;
  static std::unique_ptr<talvik::test::NodePeer> peer_;
};

std::unique_ptr<talvik::test::TestCertificates> URLSessionTLSTest::certificates_;
std::unique_ptr<talvik::test::NodePeer> URLSessionTLSTest::peer_;

TEST_F(URLSessionTLSTest, TheExtraCAIsTrustedBesideTheSystemRoots) {
  const auto session = sessionTrustingTestCA();
  const auto first = load(*session, requestFor(url("/echo")));
  ASSERT_FALSE(first.error) << first.error->description();
  EXPECT_EQ(first.response->statusCode, 200);
  const auto second = load(*session, requestFor(url("/echo")));
  // The echo carries the number of its connection: equal numbers mean the second request reused
  // the first one's TLS connection.
  EXPECT_EQ(jsonOf(second)["connection"], jsonOf(first)["connection"]);
}

TEST_F(URLSessionTLSTest, UntrustedOrMismatchedCertificatesFail) {
  const auto untrusted = load(*URLSession::make(), requestFor(url("/echo")));
  EXPECT_EQ(errorKind(untrusted.error), Kind::tls);
  EXPECT_FALSE(untrusted.data);

  // The CA is trusted here, so the host name is the one thing left to fail.
  const auto wrongName = load(*sessionTrustingTestCA(), requestFor(url("/echo", "127.0.0.1")));
  EXPECT_EQ(errorKind(wrongName.error), Kind::tls);
}

TEST_F(URLSessionTLSTest, TheProcessWideExtraCAServesSessionsWithoutTheirOwn) {
  ServerTrust::setExtraCAFile(certificates_->caFile());
  const auto result = load(*URLSession::shared(), requestFor(url("/echo")));
  ASSERT_FALSE(result.error) << result.error->description();
  EXPECT_EQ(result.response->statusCode, 200);
}

// A secure request is never sent again in clear: a redirect to http fails it
// before anything reaches the plain server. One that stays on https is followed.
TEST_F(URLSessionTLSTest, ARedirectFromHttpsToHttpIsRefused) {
  const talvik::test::NodePeer plain("tests/support/peers/http-peer.js");
  const auto inClear = httpBase(plain) + "/echo";
  const auto session = sessionTrustingTestCA();
  for (const int code : {301, 302, 303, 307, 308}) {
    SCOPED_TRACE(code);
    auto request = requestFor(url("/redirect?code=" + std::to_string(code) + "&to=" + inClear), "POST");
    request.httpBody = bytesOf("the user's message");
    request.setValue("chat-token", "talvik-chatbubble-token");
    const auto result = load(*session, request);
    EXPECT_EQ(errorKind(result.error), Kind::redirectRefused);
    // value_or keeps an unexpected success from dereferencing an empty error; the check then fails
    // on the default message.
    EXPECT_THAT(result.error.value_or(NetworkError{}).message, HasSubstr(inClear));
    EXPECT_FALSE(result.data);
  }
  // This peer was started in this test and counts the query itself, so 1 means that none of the
  // five redirects got through.
  EXPECT_EQ(jsonOf(load(*URLSession::shared(), requestFor(httpBase(plain) + "/counts")))["requests"], 1);

  const auto secure = load(*session, requestFor(url("/redirect?code=302&to=" + url("/echo", "localhost"))));
  ASSERT_FALSE(secure.error) << secure.error->description();
  EXPECT_EQ(secure.response->statusCode, 200);
}

// A chat's export may be handed on to storage on another host: a download
// follows a redirect to another origin over https, its other fields kept and
// its credentials left out. A request with a body still fails there, and so
// does a download led to plain http, before anything reaches the other origin.
TEST_F(URLSessionTLSTest, ADownloadFollowsARedirectElsewhereOverHttpsWithoutItsCredentials) {
  // Same certificate and host name as the suite's peer, so the two origins differ by port.
  const talvik::test::NodePeer storage(
      "tests/support/peers/http-peer.js",
      std::vector<std::string>{"--tls", certificates_->certificateFile(), certificates_->keyFile()});
  const talvik::test::NodePeer plain("tests/support/peers/http-peer.js");
  const auto session = sessionTrustingTestCA();
  const auto withCredentials = [](const std::string& from, const std::string& to, const std::string& method) {
    auto request = requestFor(from + "/redirect?code=302&to=" + to, method);
    if (method != "GET") request.httpBody = bytesOf("the user's message");
    request.setValue("chat-token", "talvik-chatbubble-token");
    request.setValue("Bearer user-token", "Authorization");
    request.setValue("ios", "talvik-chat-client");
    // The client field is set but not listed here, so it must survive the redirect, while the two
    // listed fields that are set must not.
    request.credentialHeaderFields = {"talvik-chatbubble-token", "talvik-bot-key", "Authorization"};
    return request;
  };
  // Asking is itself a request, so each reading includes its own query.
  const auto requestsAt = [&session](const std::string& base) {
    return jsonOf(load(*session, requestFor(base + "/counts")))["requests"].get<int>();
  };
  const auto destination =
      std::filesystem::temp_directory_path() / ("talvik-export-" + std::to_string(::getpid()) + ".json");
  const auto storageBase = httpBase(storage, true, "localhost");

  // Also when the other origin hands the download back to the first one.
  const std::pair<std::string, std::string> hops[] = {
      {storageBase + "/echo", storageBase + "/echo"},
      {storageBase + "/redirect?code%3D302%26to%3D" + url("") + "/echo", url("") + "/echo"},
  };
  // In the second pair the inner query is escaped (%3D for =, %26 for &) to stay inside the first
  // peer's "to" value; storage then redirects back to the first peer.
  for (const auto& [to, last] : hops) {
    const auto followed = download(*session, withCredentials(url(""), to, "GET"), destination);
    ASSERT_FALSE(followed.error) << to << ": " << followed.error->description();
    EXPECT_EQ(followed.response->url.absoluteString(), last);
    // Parsing without exceptions turns a missing or broken file into failed expectations instead
    // of a throw.
    const auto echo = nlohmann::json::parse(readWholeFile(destination).value_or(""), nullptr, false);
    // Removed in each round, so the next one cannot read an old file and the final existence check
    // means something.
    std::filesystem::remove(destination);
    EXPECT_EQ(echoedField(echo, "talvik-chat-client"), std::vector<std::string>{"ios"}) << to;
    EXPECT_TRUE(echoedField(echo, "talvik-chatbubble-token").empty()) << to;
    EXPECT_TRUE(echoedField(echo, "Authorization").empty()) << to;
  }

  const int storageRequests = requestsAt(storageBase);
  const auto posted = load(*session, withCredentials(url(""), storageBase + "/echo", "POST"));
  EXPECT_EQ(errorKind(posted.error), Kind::redirectRefused);
  EXPECT_EQ(requestsAt(storageBase), storageRequests + 1);  // the count alone

  // Both addresses lead to this one plain server under different host names, so a followed
  // redirect would raise the count below from 2 to 3.
  const auto plainBase = httpBase(plain);
  const auto inClear =
      download(*URLSession::make(), withCredentials(plainBase, httpBase(plain, false, "localhost") + "/echo", "GET"),
               destination);
  EXPECT_EQ(errorKind(inClear.error), Kind::redirectRefused);
  EXPECT_EQ(requestsAt(plainBase), 2);  // the redirect and the count
  EXPECT_FALSE(std::filesystem::exists(destination));
}

}  // namespace
}  // namespace platform::net
