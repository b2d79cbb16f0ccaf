/*
 * Checks the HTTP half of opening a websocket: the upgrade request, its bytes on the wire, the
 * reading of the answer's head, and the cookies that travel with both. Requests start as URL text,
 * get their upgrade fields from HTTPWSHeader, and are turned into bytes by a handler's convert().
 * Answers go the other way: a recorder is registered first, bytes are passed to parse(), and the
 * events it reported are compared. Cookies are read from response fields, stored in a jar and
 * asked for again by URL. Most jars here are local, but building an upgrade reads the process-wide
 * one, so a test that fills it must empty it.
 */
#include <gmock/gmock.h>

#include "platform/foundation/Base64.hpp"
#include "platform/net/http/CookieJar.hpp"
#include "platform/net/http/HTTPResponseParser.hpp"
#include "tests/websocket/Bytes.hpp"
#include "websocket/FoundationHTTPHandler.hpp"
#include "websocket/StringHTTPHandler.hpp"
#include "websocket/HTTPWSHeader.hpp"

namespace websocket {
namespace {

using test::bytesOf;
using test::concat;

URLRequest requestFor(std::string_view text) { return URLRequest(URL::parse(text)); }

// A port written in the URL wins, otherwise the scheme decides: 443 for wss and https, 80 for ws.
// Upper-case WSS misses the secure match and so gets 80 and false. An IPv6 host loses its
// brackets, and mailto parses as a URL but yields no parts.
TEST(URLPartsTest, DefaultPortsAndSchemes) {
  struct Case {
    const char* url;
    std::optional<URLParts> parts;
  };
  const Case cases[] = {
      {"wss://example.com/app", URLParts{443, "example.com", true}},
      {"ws://example.com/app", URLParts{80, "example.com", false}},
      {"https://example.com", URLParts{443, "example.com", true}},
      {"ws://127.0.0.1:9000", URLParts{9000, "127.0.0.1", false}},
      {"WSS://example.com", URLParts{80, "example.com", false}},  // scheme compared as written
      {"ws://[::1]:81/x", URLParts{81, "::1", false}},
      {"mailto:someone", std::nullopt},
  };
  for (const auto& c : cases) {
    auto url = URL::parse(c.url);
    // Stops the test before the next line dereferences an empty result.
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(getParts(*url), c.parts) << c.url;
  }
}

// Sixteen bytes are five groups of three and one byte left over, so base64 gives 5 * 4 + 4 = 24
// characters including padding. Several keys are made because a single one could meet the letter
// range by luck.
TEST(HTTPWSHeaderTest, KeyIsSixteenLowercaseLettersInBase64) {
  for (int i = 0; i < 20; ++i) {
    auto key = HTTPWSHeader::generateWebSocketKey();
    ASSERT_EQ(key.size(), 24u);
    auto raw = platform::base64Decode(key);
    ASSERT_TRUE(raw);
    ASSERT_EQ(raw->size(), 16u);
    for (auto c : *raw) EXPECT_TRUE(c >= 'a' && c <= 'z');
  }
}

TEST(HTTPWSHeaderTest, UpgradeSetsTheProtocolFieldsAndHostWithPort) {
  auto request = requestFor("wss://chat.example.com/app/key?protocol=7");
  // Values the caller already gave for these two fields must be replaced, not kept or added to:
  // the server would otherwise see a protocol or version this client does not speak.
  request.setValue("websocket-ish", "Upgrade");
  request.setValue("99", "Sec-WebSocket-Version");
  auto upgrade = HTTPWSHeader::createUpgrade(request, false, "KEY");
  const auto& f = upgrade.allHTTPHeaderFields;
  EXPECT_EQ(f.get("Upgrade"), "websocket");
  EXPECT_EQ(f.get("Connection"), "Upgrade");
  EXPECT_EQ(f.get("Sec-WebSocket-Version"), "13");
  EXPECT_EQ(f.get("Sec-WebSocket-Key"), "KEY");
  // Host names the port even when the URL leaves it out, here 443 from wss. Origin has no port for
  // this URL, but does carry 8080 further down, where the URL spells it out.
  EXPECT_EQ(f.get("Host"), "chat.example.com:443");
  EXPECT_EQ(f.get("Origin"), "wss://chat.example.com");
  EXPECT_FALSE(f.contains("Sec-WebSocket-Extensions"));
  // Holds only while the shared cookie jar has nothing for this host.
  EXPECT_FALSE(f.contains("Cookie"));

  // The second argument offers compression; with true the extension field appears, with false
  // above it is absent.
  auto plain = HTTPWSHeader::createUpgrade(requestFor("ws://h:8080/x"), true, "K");
  EXPECT_EQ(plain.value("Host"), "h:8080");
  EXPECT_EQ(plain.value("Origin"), "ws://h:8080");
  EXPECT_EQ(plain.value("Sec-WebSocket-Extensions"),
            "permessage-deflate; client_max_window_bits; server_max_window_bits=15");
  EXPECT_EQ(HTTPWSHeader::createUpgrade(requestFor("ws://h/x"), false, "K").value("Host"), "h:80");
}

TEST(HTTPWSHeaderTest, CallerOriginHostAndCookieStay) {
  auto request = requestFor("ws://h/x");
  // Written in lower case on purpose: the caller's field must be found whatever its case, or the
  // default Origin would replace it.
  request.setValue("https://app.example", "origin");
  request.setValue("virtual.example", "Host");
  request.setValue("mine=1", "Cookie");
  // This cookie matches the URL, so the check on "mine=1" shows that a caller's Cookie field is
  // neither replaced nor merged with the jar. The request without such a field then gets "jar=2".
  platform::net::CookieJar::shared().setCookie({"jar", "2", "h", "/", true, false, std::nullopt});
  auto upgrade = HTTPWSHeader::createUpgrade(request, false, "K");
  EXPECT_EQ(upgrade.value("Origin"), "https://app.example");
  EXPECT_EQ(upgrade.value("Host"), "virtual.example");
  EXPECT_EQ(upgrade.value("Cookie"), "mine=1");
  EXPECT_EQ(HTTPWSHeader::createUpgrade(requestFor("ws://h/x"), false, "K").value("Cookie"), "jar=2");
  // The jar is shared by the whole process; left filled, it would add a Cookie field to upgrades
  // for this host in later tests.
  platform::net::CookieJar::shared().removeAll();
}

// An extension the answer names that the request did not offer fails the
// upgrade; permessage-deflate counts as offered only when it was.
TEST(HTTPWSHeaderTest, AnswersNamingAnExtensionThatWasNotOffered) {
  struct Case {
    std::vector<std::string> fields;  // one "Sec-WebSocket-Extensions" field each
    bool offeredCompression;
    // The first extension that was not offered, spelled as in the answer and without its
    // parameters; empty when there is none.
    std::optional<std::string> unoffered;
  };
  // Names are compared without regard to case or surrounding blanks, and an empty field names
  // nothing. A comma list in one field and several fields count alike: both "permessage-deflate,
  // x-other" and the two separate fields give "x-other".
  const Case cases[] = {
      {{}, false, std::nullopt},
      {{""}, false, std::nullopt},
      {{"permessage-deflate"}, true, std::nullopt},
      {{"permessage-deflate; client_max_window_bits=10; server_max_window_bits=15"}, true, std::nullopt},
      {{"permessage-deflate;client_max_window_bits=\"10\";server_no_context_takeover"}, true, std::nullopt},
      {{" \tPerMessage-Deflate ; client_max_window_bits"}, true, std::nullopt},
      {{"permessage-deflate"}, false, "permessage-deflate"},
      {{"PERMESSAGE-DEFLATE; server_max_window_bits=10"}, false, "PERMESSAGE-DEFLATE"},
      {{"x-other; level=1"}, true, "x-other"},
      {{"permessage-deflate, x-other"}, true, "x-other"},
      {{"permessage-deflate; a=\"1\" ,  x-other ; b"}, true, "x-other"},
      {{"permessage-deflate", "x-other"}, true, "x-other"},
      {{"x-first", "permessage-deflate"}, true, "x-first"},
  };
  for (const auto& c : cases) {
    Headers answer;
    // Added one by one, so that a row with two strings makes a repeated field instead of
    // overwriting the first.
    for (const auto& field : c.fields) answer.add(HTTPWSHeader::extensionName, field);
    EXPECT_EQ(HTTPWSHeader::unofferedExtension(answer, c.offeredCompression), c.unoffered)
        << ::testing::PrintToString(c.fields) << " offered compression: " << c.offeredCompression;
  }
}

// The target is path and query, and the fields are just those the request holds: no Host line
// appears, since that is filled in by createUpgrade and not by convert().
TEST(FoundationHTTPHandlerTest, ConvertWritesAnHTTP11Request) {
  FoundationHTTPHandler handler;
  auto request = requestFor("ws://h:1/app/key?protocol=7");
  request.setValue("websocket", "Upgrade");
  auto bytes = handler.convert(request);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "GET /app/key?protocol=7 HTTP/1.1\r\nUpgrade: websocket\r\n\r\n");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()).substr(0, 6), "GET /a");

  // An empty path has to become "/", as a request line needs a target.
  auto bare = handler.convert(requestFor("ws://h"));
  EXPECT_EQ(std::string(bare.begin(), bare.end()), "GET / HTTP/1.1\r\n\r\n");
}

// A line break inside a value would end that field and start another of the value's choosing. The
// whole request is given up, and the caller sees this as empty bytes.
TEST(FoundationHTTPHandlerTest, FieldThatWouldSplitTheMessageGivesNoRequest) {
  FoundationHTTPHandler handler;
  auto request = requestFor("ws://h/");
  request.setValue("a\r\nInjected: yes", "X-Name");
  EXPECT_TRUE(handler.convert(request).empty());
}

// Keeps events in the order they came. It needs no lock, as the handlers report from within
// parse() on the test's own thread, so the events can be read as soon as parse() returns.
class HTTPRecorder : public HTTPHandlerDelegate {
public:
  void didReceiveHTTP(HTTPEvent event) override { events.push_back(std::move(event)); }
  std::vector<HTTPEvent> events;
};

// Two field names are in lower case so that the lookups with other spellings prove that case is
// ignored.
const std::string switching =
    "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nconnection: Upgrade\r\n"
    "sec-websocket-accept: abc\r\n\r\n";

struct SplitCase {
  const char* name;
  std::size_t splitAt;  // where the response plus a frame is cut into two reads
  // What parse() returns: -1 while the head is incomplete, otherwise how many bytes of that read
  // still belonged to the head. Frame data starts at this offset.
  long firstOffset;
  // Counted from the start of the second read, not of the response. It is not checked when the
  // first read already completed the head.
  long secondOffset;
};

// Both response readers: the one over the HTTP parser and the plain-text one.
enum class HandlerKind { foundation, string };

std::unique_ptr<HTTPHandler> makeHandler(HandlerKind kind) {
  if (kind == HandlerKind::foundation) return std::make_unique<FoundationHTTPHandler>();
  return std::make_unique<StringHTTPHandler>();
}

class ResponseSplitTest : public ::testing::TestWithParam<std::tuple<HandlerKind, SplitCase>> {};

TEST_P(ResponseSplitTest, ReportsOnceAndPointsBehindTheHead) {
  const auto& c = std::get<1>(GetParam());
  // A complete head followed by a three-byte text frame: 0x81 for a final text frame, 0x01 for the
  // payload length, then the payload. The escape stops before "x" because that is no hex digit.
  const Data all = concat(bytesOf(switching), bytesOf("\x81\x01x"));
  auto handler = makeHandler(std::get<0>(GetParam()));
  auto recorder = std::make_shared<HTTPRecorder>();
  handler->registerDelegate(recorder);
  Data first(all.begin(), all.begin() + static_cast<long>(c.splitAt));
  Data second(all.begin() + static_cast<long>(c.splitAt), all.end());
  EXPECT_EQ(handler->parse(first), c.firstOffset);
  if (c.firstOffset < 0) {
    EXPECT_EQ(handler->parse(second), c.secondOffset);
  }
  // One event over both reads: the incomplete first read must report nothing.
  ASSERT_EQ(recorder->events.size(), 1u);
  const auto* success = std::get_if<HTTPEvent::Success>(&recorder->events[0].value);
  ASSERT_TRUE(success);
  EXPECT_EQ(success->headers.get("Sec-WebSocket-Accept"), "abc");
  EXPECT_EQ(success->headers.get("CONNECTION"), "Upgrade");
}

// Two handlers times five cuts make ten tests. The head ends in CR LF CR LF, so the last three
// cuts leave one, two or three bytes of that ending to the second read, and its offset is that
// same number. A reader that looked for the ending within one read would miss it.
INSTANTIATE_TEST_SUITE_P(
    Cuts, ResponseSplitTest,
    ::testing::Combine(
        ::testing::Values(HandlerKind::foundation, HandlerKind::string),
        ::testing::Values(SplitCase{"one_read", switching.size() + 3, static_cast<long>(switching.size()), 0},
                          SplitCase{"head_end_in_second_read", 20, -1, static_cast<long>(switching.size() - 20)},
                          SplitCase{"blank_line_split_after_CR", switching.size() - 1, -1, 1},
                          SplitCase{"blank_line_split_in_the_middle", switching.size() - 2, -1, 2},
                          SplitCase{"blank_line_split_before_it", switching.size() - 3, -1, 3})),
    [](const auto& param) {
      // The handler's name is part of the test name because every cut occurs once per handler and
      // GoogleTest needs unique names.
      return std::string(std::get<0>(param.param) == HandlerKind::foundation ? "Foundation_" : "String_") +
             std::get<1>(param.param).name;
    });

// One handler takes three heads in turn, so each failure must leave it ready for the next. A
// well-formed refusal keeps its status and fields, while a line that is not HTTP, or a field line
// starting with a blank, is invalid data even with status 101.
TEST(FoundationHTTPHandlerTest, RefusalAndGarbageAreReported) {
  FoundationHTTPHandler handler;
  auto recorder = std::make_shared<HTTPRecorder>();
  handler.registerDelegate(recorder);
  handler.parse(bytesOf("HTTP/1.1 403 Forbidden\r\nX-Reason: refused\r\n\r\n"));
  handler.parse(bytesOf("NOT HTTP\r\n\r\n"));
  handler.parse(bytesOf("HTTP/1.1 101 OK\r\n folded: line\r\n\r\n"));
  ASSERT_EQ(recorder->events.size(), 3u);
  EXPECT_EQ(recorder->events[0],
            HTTPEvent::failure(HTTPUpgradeError::notAnUpgrade(403, Headers{{"X-Reason", "refused"}})));
  EXPECT_EQ(recorder->events[1], HTTPEvent::failure(HTTPUpgradeError::invalidData()));
  EXPECT_EQ(recorder->events[2], HTTPEvent::failure(HTTPUpgradeError::invalidData()));
}

TEST(StringHTTPHandlerTest, ReadsStatusAndLowerCasedTrimmedFields) {
  StringHTTPHandler handler;
  auto recorder = std::make_shared<HTTPRecorder>();
  handler.registerDelegate(recorder);
  // No blank line yet, so the bytes are held back and nothing is reported; the same goes for the
  // next read.
  EXPECT_EQ(handler.parse(bytesOf("HTTP/1.1 101 Switching\r\nUpgrade:  websocket \r\n")), -1);
  EXPECT_EQ(handler.parse(bytesOf("Sec-WebSocket-Accept:\tabc=\r\nX-Twice: 1\r\n")), -1);
  // "x-twice: 2" has 10 characters and the two line ends add 4, giving 14; the byte after them is
  // already frame data.
  EXPECT_EQ(handler.parse(bytesOf("x-twice: 2\r\n\r\n\x81")), 14);
  ASSERT_EQ(recorder->events.size(), 1u);
  const auto* success = std::get_if<HTTPEvent::Success>(&recorder->events[0].value);
  ASSERT_TRUE(success);
  // Entries are compared directly because get() ignores case and would hide the lower-casing. The
  // later x-twice replaces the earlier one here, whereas HTTPResponseParser joins repeated fields.
  EXPECT_EQ(
      std::vector<Headers::Entry>(success->headers.begin(), success->headers.end()),
      (std::vector<Headers::Entry>{{"upgrade", "websocket"}, {"sec-websocket-accept", "abc="}, {"x-twice", "2"}}));
}

// A status that is not a number is reported as a refusal with -1, but a status line without any
// status is invalid data. So is a head with the byte 0xFF, which cannot occur in UTF-8, although
// its status is 101.
TEST(StringHTTPHandlerTest, RefusalsAndUnreadableHeads) {
  StringHTTPHandler handler;
  auto recorder = std::make_shared<HTTPRecorder>();
  handler.registerDelegate(recorder);
  handler.parse(bytesOf("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n"));
  handler.parse(bytesOf("HTTP/1.1 abc\r\n\r\n"));
  handler.parse(bytesOf("HTTP/1.1\r\n\r\n"));
  handler.parse(bytesOf("HTTP/1.1 101 \xFF\r\n\r\n"));
  EXPECT_THAT(recorder->events, ::testing::ElementsAre(HTTPEvent::failure(HTTPUpgradeError::notAnUpgrade(
                                                           200, Headers{{"content-type", "text/html"}})),
                                                       HTTPEvent::failure(HTTPUpgradeError::notAnUpgrade(-1, {})),
                                                       HTTPEvent::failure(HTTPUpgradeError::invalidData()),
                                                       HTTPEvent::failure(HTTPUpgradeError::invalidData())));
}

TEST(StringHTTPHandlerTest, EndlessHeadIsRefused) {
  StringHTTPHandler handler;
  auto recorder = std::make_shared<HTTPRecorder>();
  handler.registerDelegate(recorder);
  const Data chunk(16 * 1024, 'a');
  // Five chunks make 80 KiB without a blank line, which must pass the limit once. The refusing
  // read returns -1 like the others, so the event is the only sign of it.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(handler.parse(chunk), -1);
  EXPECT_THAT(recorder->events, ::testing::ElementsAre(HTTPEvent::failure(HTTPUpgradeError::invalidData())));
}

struct RequestLineCase {
  const char* url;
  const char* line;
};

TEST(StringHTTPHandlerTest, RequestLineTargets) {
  const RequestLineCase cases[] = {
      {"ws://host:8080/chat/room?x=1#top", "GET /chat/room?x=1#top HTTP/1.1"},
      {"ws://host?q=1", "GET /?q=1 HTTP/1.1"},
      {"wss://host", "GET / HTTP/1.1"},
  };
  StringHTTPHandler handler;
  for (const auto& c : cases) {
    const Data bytes = handler.convert(requestFor(c.url));
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.substr(0, text.find("\r\n")), c.line) << c.url;
  }
}

TEST(StringHTTPHandlerTest, ConvertWritesFieldsBlankLineAndBody) {
  StringHTTPHandler handler;
  // A request without a URL has no target to write and gives empty bytes.
  EXPECT_TRUE(handler.convert(URLRequest{}).empty());
  auto request = requestFor("ws://h/p");
  request.httpMethod = "POST";
  request.setValue("websocket", "Upgrade");
  request.httpBody = bytesOf("body");
  EXPECT_EQ(handler.convert(request), bytesOf("POST /p HTTP/1.1\r\nUpgrade: websocket\r\n\r\nbody"));
  request.setValue("a\r\nInjected: yes", "X-Name");
  EXPECT_TRUE(handler.convert(request).empty());
}

TEST(HTTPResponseParserTest, HeadWithoutEndBeyondTheLimitIsInvalid) {
  // The limit is 64 bytes. The first 17 are merely incomplete; 100 more make 117 with no blank
  // line, and the answer turns to invalid.
  platform::net::HTTPResponseParser parser(64);
  EXPECT_EQ(parser.feed(bytesOf("HTTP/1.1 101 OK\r\n")).status, platform::net::HTTPResponseParser::Status::incomplete);
  EXPECT_EQ(parser.feed(Data(100, 'a')).status, platform::net::HTTPResponseParser::Status::invalid);
}

// Repeated fields are joined with a comma and a blank, which is the form CookieJar::cookies has to
// split again. A field without a value is stored as empty text, so it can be told from an absent
// one.
TEST(HTTPResponseParserTest, RepeatedFieldsJoinAndNamesIgnoreCase) {
  platform::net::HTTPResponseHead head;
  ASSERT_TRUE(platform::net::HTTPResponseParser::parseHead(
      "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nset-cookie: b=2\r\nX-Empty:\r\n\r\n", head));
  EXPECT_EQ(head.statusCode, 200);
  EXPECT_EQ(head.reasonPhrase, "OK");
  EXPECT_EQ(head.headers.get("SET-COOKIE"), "a=1, b=2");
  EXPECT_EQ(head.headers.get("x-empty"), "");
}

TEST(CookieJarTest, CookiesFromResponseGoBackToMatchingURLs) {
  auto url = *URL::parse("wss://chat.example.com/app/x");
  // The commas part the cookies, except the one inside the Expires date, which must not split
  // cookie a. Cookie b has no Path and takes /app from the URL.
  Headers response{{"Set-Cookie",
                    "a=1; Path=/; Expires=Wed, 21 Oct 2037 07:28:00 GMT, b=2; Secure, "
                    "c=3; Domain=other.com, d=4; Max-Age=0"}};
  auto cookies = platform::net::CookieJar::cookies(response, url);
  // The three are a, b and d. Max-Age=0 does not drop d here; it is the jar that does not give it
  // back.
  ASSERT_EQ(cookies.size(), 3u);  // c is for a foreign domain
  platform::net::CookieJar jar;
  jar.setCookies(cookies);
  auto sent = platform::net::CookieJar::requestHeaderFields(jar.cookies(url));
  // Cookie b comes first because its path /app is longer than the "/" of a.
  EXPECT_EQ(sent.get("Cookie"), "b=2; a=1");
  auto plain = jar.cookies(*URL::parse("ws://chat.example.com/other"));
  ASSERT_EQ(plain.size(), 1u);  // b is secure and its path is /app
  EXPECT_EQ(plain[0].name, "a");
}

// Domain widens a cookie only to hosts below a domain the setting host is in:
// an address matches only itself, and a domain without an inner dot (a top
// level one) is refused. Checked where a cookie is stored and where it is sent.
TEST(CookieJarTest, ADomainCookieGoesOnlyToTheHostsItMayReach) {
  struct Case {
    const char* from;
    const char* setCookie;
    const char* to;
    bool sent;
  };
  const Case cases[] = {
      {"http://127.0.0.1/", "a=1; Domain=0.0.1", "http://10.0.0.1/", false},
      {"http://127.0.0.1/", "a=1; Domain=0.0.1", "http://127.0.0.1/", false},
      {"http://127.0.0.1/", "a=1; Domain=127.0.0.1", "http://127.0.0.1/", true},
      {"http://shop.example.com/", "a=1; Domain=com", "http://other.com/", false},
      {"http://shop.example.com/", "a=1; Domain=.com", "http://shop.example.com/", false},
      {"http://shop.example.com/", "a=1; Domain=com.", "http://shop.example.com/", false},
      {"http://shop.example.com/", "a=1; Domain=.Example.com", "http://www.example.com/", true},
      {"http://shop.example.com/", "a=1; Domain=example.com", "http://notexample.com/", false},
      {"http://localhost/", "a=1; Domain=localhost", "http://localhost/", true},
      {"http://localhost/", "a=1; Domain=localhost", "http://a.localhost/", false},
      {"http://[::1]/", "a=1; Domain=1", "http://[::1]/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.setCookie) + " from " + c.from + " to " + c.to);
    platform::net::CookieJar jar;
    jar.setCookies(platform::net::CookieJar::cookies(Headers{{"Set-Cookie", c.setCookie}}, *URL::parse(c.from)));
    EXPECT_EQ(jar.cookies(*URL::parse(c.to)).size(), c.sent ? 1u : 0u);
  }

  // A cookie put in the jar directly is held to the same rule when sent.
  platform::net::CookieJar jar;
  // The false after the path lets a cookie go to hosts below its domain, which is how "fine"
  // reaches shop.example.com.
  jar.setCookies({{"wide", "1", "0.0.1", "/", false, false, std::nullopt},
                  {"top", "2", "com", "/", false, false, std::nullopt},
                  {"fine", "3", "example.com", "/", false, false, std::nullopt}});
  EXPECT_TRUE(jar.cookies(*URL::parse("http://10.0.0.1/")).empty());
  EXPECT_TRUE(jar.cookies(*URL::parse("http://other.com/")).empty());
  const auto sent = jar.cookies(*URL::parse("http://shop.example.com/"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "fine");
}

TEST(CookieJarTest, MaxAgeBeyondTheClockRangeIsHeldAtItsEnds) {
  auto url = *URL::parse("wss://chat.example.com/app/x");
  // Ten to the 17th seconds do not fit a clock that counts nanoseconds in 64 bits, which ends
  // about 292 years from 1970. Unclamped, the sum could wrap and turn the far date into a past
  // one. The 200 years checked below stay within that range.
  Headers response{{"Set-Cookie", "far=1; Max-Age=99999999999999999, past=2; Max-Age=-99999999999999999"}};
  auto cookies = platform::net::CookieJar::cookies(response, url);
  ASSERT_EQ(cookies.size(), 2u);
  ASSERT_TRUE(cookies[0].expires);
  EXPECT_GT(*cookies[0].expires, std::chrono::system_clock::now() + std::chrono::years(200));
  platform::net::CookieJar jar;
  jar.setCookies(cookies);
  EXPECT_EQ(platform::net::CookieJar::requestHeaderFields(jar.cookies(url)).get("Cookie"), "far=1");
}

// However many cookies a server sets, the jar keeps at most 50 a domain and
// 3,000 in all, the oldest going first, so the Cookie field sent back stays
// small.
TEST(CookieJarTest, KeepsAtMostFiftyCookiesADomainAndThreeThousandInAll) {
  const auto url = *URL::parse("wss://chat.example.com/app");
  std::string field;
  // Gives c0 to c9999 in one field; with 50 kept, the survivors are c9950 to c9999.
  for (int i = 0; i < 10'000; ++i) field += (i == 0 ? "c" : ", c") + std::to_string(i) + "=v";
  platform::net::CookieJar jar;
  jar.setCookies(platform::net::CookieJar::cookies(Headers{{"Set-Cookie", field}}, url));
  const auto sent = jar.cookies(url);
  ASSERT_EQ(sent.size(), 50u);
  EXPECT_EQ(sent.front().name, "c9950");
  EXPECT_EQ(sent.back().name, "c9999");
  // "c9950=v" and its separator take 9 characters, and the last cookie has no separator: 50 * 9 -
  // 2 = 448.
  EXPECT_EQ(platform::net::CookieJar::requestHeaderFields(sent).get("Cookie")->size(), 50 * 9 - 2);

  // A cookie set again is young again: the oldest is the one least recently set.
  jar.setCookie({"c9950", "again", "chat.example.com", "/", true, false, std::nullopt});
  // Setting c9950 again moved it behind c9999, so the oldest is now c9951, and this 51st cookie
  // pushes that one out. That leaves c9952 in front, c9950 at index 48 and the new one last. The
  // path "/" matters: with another, c9950 would be a second cookie.
  jar.setCookie({"newest", "v", "chat.example.com", "/", true, false, std::nullopt});
  const auto after = jar.cookies(url);
  ASSERT_EQ(after.size(), 50u);
  EXPECT_EQ(after.front().name, "c9952");
  EXPECT_EQ(after[48].value, "again");
  EXPECT_EQ(after.back().name, "newest");

  // 70 hosts with 50 cookies each make 3,500, so the oldest 500 go, which are those of hosts 0 to
  // 9. Each host counts as a domain of its own; counted together under example.com, they would
  // keep 50 in all.
  platform::net::CookieJar all;
  for (int host = 0; host < 70; ++host) {
    for (int i = 0; i < 50; ++i) {
      all.setCookie(
          {"c" + std::to_string(i), "v", "h" + std::to_string(host) + ".example.com", "/", true, false, std::nullopt});
    }
  }
  const auto countFor = [&all](int host) {
    return all.cookies(*URL::parse("http://h" + std::to_string(host) + ".example.com/")).size();
  };
  EXPECT_EQ(countFor(0), 0u);
  EXPECT_EQ(countFor(9), 0u);
  EXPECT_EQ(countFor(10), 50u);
  EXPECT_EQ(countFor(69), 50u);
}

// Name, value, domain and path together: a larger cookie is not kept, nor
// does it replace the one of its name.
TEST(CookieJarTest, ACookieOfMoreThan4096BytesIsNotKept) {
  const auto url = *URL::parse("http://h/");
  // Three bytes go to name, domain and path, so a value of 4,093 makes exactly 4,096 and is kept,
  // and one byte more is refused.
  const std::size_t fits = 4096 - 3;  // name "n", domain "h", path "/"
  for (const std::size_t valueSize : {fits, fits + 1}) {
    SCOPED_TRACE(valueSize);
    platform::net::CookieJar jar;
    jar.setCookie({"n", "old", "h", "/", true, false, std::nullopt});
    jar.setCookies(platform::net::CookieJar::cookies(Headers{{"Set-Cookie", "n=" + std::string(valueSize, 'v')}}, url));
    const auto sent = jar.cookies(url);
    ASSERT_EQ(sent.size(), 1u);
    // The 3 is the length of "old", the value that must survive when the larger cookie is refused.
    EXPECT_EQ(sent[0].value.size(), valueSize == fits ? fits : 3u);
  }
}

}  // namespace
}  // namespace websocket
