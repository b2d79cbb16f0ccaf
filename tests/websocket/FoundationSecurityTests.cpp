/*
 * Checks the two decisions of the security object: whether a handshake reply proves that the
 * server saw the key, and whether a certificate chain is accepted. The first is a plain return
 * value, empty on success; the second comes through a callback that has run by the time the call
 * returns.
 */
#include <gmock/gmock.h>

#include "websocket/FoundationSecurity.hpp"

namespace websocket {
namespace {

const WSError acceptFailed{ErrorType::securityError, "accept header doesn't match", 1};

TEST(FoundationSecurityTest, AcceptCheck) {
  // The sample handshake of RFC 6455.
  const std::string key = "dGhlIHNhbXBsZSBub25jZQ==";
  const std::string accept = "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=";
  struct Case {
    const char* name;
    Headers headers;
    std::optional<Error> expected;
  };
  const Case cases[] = {
      {"matching", {{"Sec-WebSocket-Accept", accept}}, std::nullopt},
      {"field name in other letter case", {{"sec-websocket-accept", accept}}, std::nullopt},
      {"value in other letter case", {{"Sec-WebSocket-Accept", "S3PPLMBITXAQ9KYGZZHZRBK+XOO="}}, acceptFailed},
      {"other value", {{"Sec-WebSocket-Accept", "x"}}, acceptFailed},
      {"missing", {{"Upgrade", "websocket"}}, acceptFailed},
  };
  FoundationSecurity security;
  for (const auto& c : cases) EXPECT_EQ(security.validate(c.headers, key), c.expected) << c.name;
}

TEST(FoundationSecurityTest, TrustEvaluation) {
  std::optional<PinningState> result;
  FoundationSecurity(true).evaluateTrust(SecTrust{}, "localhost", [&](PinningState s) { result = s; });
  EXPECT_EQ(result, PinningState::success());

  // Cleared so that a second callback that isn't called can't pass on the first result.
  result.reset();
  FoundationSecurity(false).evaluateTrust(SecTrust{}, "localhost", [&](PinningState s) { result = s; });
  ASSERT_TRUE(result);
  EXPECT_EQ(result->kind, PinningState::Kind::failed);
  EXPECT_TRUE(result->error);
}

}  // namespace
}  // namespace websocket
