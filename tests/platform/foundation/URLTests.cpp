#include "platform/foundation/URL.hpp"

#include <gmock/gmock.h>

#include <unordered_set>

namespace platform {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Items = std::vector<URLQueryItem>;

// Throws, failing the test, when the text does not parse.
URL parsed(std::string_view text) { return URL::parse(text).value(); }

struct ParseCase {
  std::string_view text;
  std::string_view scheme;
  std::optional<std::string> host;
  std::optional<int> port;
  std::string_view path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

TEST(URLTest, SplitsReferencesIntoTheirParts) {
  using std::nullopt;
  const ParseCase cases[] = {
      {"https://api.example.com/v1/chats?limit=20#top", "https", "api.example.com", nullopt, "/v1/chats", "limit=20",
       "top"},
      {"http://127.0.0.1:8080", "http", "127.0.0.1", 8080, "", nullopt, nullopt},
      {"http://[::1]:6001/app/key", "http", "::1", 6001, "/app/key", nullopt, nullopt},
      {"wss://[2001:db8::7]/ws", "wss", "2001:db8::7", nullopt, "/ws", nullopt, nullopt},
      {"http://[v1.fe80::a+en1]/", "http", "v1.fe80::a+en1", nullopt, "/", nullopt, nullopt},
      {"ftp://user:secret@files.example.com:21/a", "ftp", "files.example.com", 21, "/a", nullopt, nullopt},
      {"http://host:/empty-port", "http", "host", nullopt, "/empty-port", nullopt, nullopt},
      {"http://host:65535/", "http", "host", 65535, "/", nullopt, nullopt},
      {"http://ex%41mple.com/", "http", "exAmple.com", nullopt, "/", nullopt, nullopt},
      {"file:///tmp/a%20b.txt", "file", nullopt, nullopt, "/tmp/a b.txt", nullopt, nullopt},
      {"mailto:help@example.com", "mailto", nullopt, nullopt, "help@example.com", nullopt, nullopt},
      {"urn:isbn:0451450523", "urn", nullopt, nullopt, "isbn:0451450523", nullopt, nullopt},
      {"HTTP+Ext-1.0://h", "HTTP+Ext-1.0", "h", nullopt, "", nullopt, nullopt},
      {"http://h/a/b/", "http", "h", nullopt, "/a/b", nullopt, nullopt},
      {"http://h?", "http", "h", nullopt, "", "", nullopt},
      {"http://h#", "http", "h", nullopt, "", nullopt, ""},
      {"http://h/p?q=a?b/c:d@e#f?g/h", "http", "h", nullopt, "/p", "q=a?b/c:d@e", "f?g/h"},
      // Relative references parse too, without a scheme.
      {"path/to", "", nullopt, nullopt, "path/to", nullopt, nullopt},
      {"/absolute/path?x", "", nullopt, nullopt, "/absolute/path", "x", nullopt},
      {"a/b:c", "", nullopt, nullopt, "a/b:c", nullopt, nullopt},
      {"//cdn.example.com/x.png", "", "cdn.example.com", nullopt, "/x.png", nullopt, nullopt},
      {"?only=query", "", nullopt, nullopt, "", "only=query", nullopt},
      {"#frag", "", nullopt, nullopt, "", nullopt, "frag"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A text handed over is kept rather than copied, with the same parts.
    for (const auto& url : {URL::parse(c.text), URL::parse(std::string(c.text))}) {
      ASSERT_TRUE(url);
      EXPECT_EQ(url->absoluteString(), c.text);
      EXPECT_EQ(url->scheme(), c.scheme);
      EXPECT_EQ(url->host(), c.host);
      EXPECT_EQ(url->port(), c.port);
      EXPECT_EQ(url->path(), c.path);
      EXPECT_EQ(url->query(), c.query);
      EXPECT_EQ(url->fragment(), c.fragment);
    }
  }
  EXPECT_EQ(parsed("ftp://user:secret@h/").userInfo(), "user:secret");
  EXPECT_EQ(parsed("ftp://h/").userInfo(), std::nullopt);
}

TEST(URLTest, RejectsInvalidText) {
  const std::string_view cases[] = {
      "",
      "http://example.com/a b",
      " http://example.com",
      "http://example.com/\t",
      "http://example.com/\x7f",
      std::string_view("http://h/\0", 10),
      "http://example.com/caf\xc3\xa9",
      "http://h/%",
      "http://h/%4",
      "http://h/%G0",
      "http://h/?q=%zz",
      "http://h:80a/",
      "http://h:65536/",
      "http://h:99999999999999999999/",
      "http://h:-1/",
      "http://[::1/",
      "http://[::1]x/",
      "http://[not-an-address]/",
      "http://[::1%25eth0]/",
      "http://::1/",
      "http://a@b@c/",
      "http://ho st/",
      "http://h/a[b]",
      "http://h/?a={}",
      "http://h/#a#b",
      "http://h/<tag>",
      "1http://h",
      "ht_tp://h",
      "+x:y",
      ":no-scheme",
  };
  for (auto text : cases) {
    EXPECT_EQ(URL::parse(text), std::nullopt) << text;
    // A rejected text handed over stays with its caller, for its error line.
    std::string handedOver(text);
    EXPECT_EQ(URL::parse(std::move(handedOver)), std::nullopt) << text;
    EXPECT_EQ(handedOver, text);
  }
}

TEST(URLTest, PathComponentsAndExtensions) {
  struct Case {
    std::string_view text;
    std::string_view last;
    std::string_view extension;
  };
  const Case cases[] = {
      {"https://h/files/report.final.PDF?dl=1", "report.final.PDF", "PDF"},
      {"https://h/files/archive.tar.gz", "archive.tar.gz", "gz"},
      {"https://h/files/", "files", ""},
      {"https://h/files/.hidden", ".hidden", ""},
      {"https://h/files/trailing.", "trailing.", ""},
      {"https://h/my%20photo.jpg", "my photo.jpg", "jpg"},
      {"https://h/", "/", ""},
      {"https://h", "", ""},
      {"image.gif", "image.gif", "gif"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto url = parsed(c.text);
    EXPECT_EQ(url.lastPathComponent(), c.last);
    EXPECT_EQ(url.pathExtension(), c.extension);
  }
}

TEST(URLTest, QueryItemsAreDecodedWithoutTurningPlusIntoSpace) {
  EXPECT_THAT(parsed("https://h/p?a=1&b=x%20y+z&flag&empty=&=v&c=d=e&u=https%3A%2F%2Fo%3Fq%3D1%26r%3D2").queryItems(),
              ElementsAre(URLQueryItem{"a", "1"}, URLQueryItem{"b", "x y+z"}, URLQueryItem{"flag", std::nullopt},
                          URLQueryItem{"empty", ""}, URLQueryItem{"", "v"}, URLQueryItem{"c", "d=e"},
                          URLQueryItem{"u", "https://o?q=1&r=2"}));
  EXPECT_THAT(parsed("https://h/p").queryItems(), IsEmpty());
  EXPECT_THAT(parsed("https://h/p?").queryItems(), IsEmpty());
}

TEST(URLTest, WithQueryItemsEncodesEachValueExactlyOnce) {
  const auto base = parsed("https://noembed.example/embed?old=1#frag");
  const auto url = base.withQueryItems({{"url", "https://video.example/watch?v=abc&t=1%2"},
                                        {"format", "json"},
                                        {"a b+c", "100%"},
                                        {"flag", std::nullopt},
                                        {"text", "caf\xc3\xa9 ~._-"}});
  EXPECT_EQ(url.absoluteString(),
            "https://noembed.example/embed"
            "?url=https%3A%2F%2Fvideo.example%2Fwatch%3Fv%3Dabc%26t%3D1%252"
            "&format=json&a%20b%2Bc=100%25&flag&text=caf%C3%A9%20~._-#frag");
  EXPECT_EQ(url.queryItems()[0].value, "https://video.example/watch?v=abc&t=1%2");
  EXPECT_EQ(url.queryItems()[2].name, "a b+c");
  // The built text is itself a valid URL that reads back the same.
  EXPECT_EQ(URL::parse(url.absoluteString()), url);
  EXPECT_EQ(base.withQueryItems({}).absoluteString(), "https://noembed.example/embed#frag");
}

TEST(URLTest, AppendingPathComponentPutsOneSlashBetween) {
  struct Case {
    std::string_view base;
    std::string_view component;
    std::string_view expected;
  };
  const Case cases[] = {
      {"https://h/api", "chats", "https://h/api/chats"},
      {"https://h/api/", "chats", "https://h/api/chats"},
      {"https://h/api/", "/chats", "https://h/api/chats"},
      {"https://h", "chats", "https://h/chats"},
      {"https://h/api?x=1#f", "chats", "https://h/api/chats?x=1#f"},
      {"https://h/api", "a/b", "https://h/api/a/b"},
      {"https://h/api", "my file?#%.txt", "https://h/api/my%20file%3F%23%25.txt"},
      {"https://h/api", "", "https://h/api/"},
      {"dir", "file.txt", "dir/file.txt"},
      {"?q", "a:b", "a%3Ab?q"},
      {"?q", "//x", "/x?q"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + std::string(c.component));
    const auto url = parsed(c.base).appendingPathComponent(c.component);
    EXPECT_EQ(url.absoluteString(), c.expected);
    EXPECT_EQ(URL::parse(url.absoluteString()), url);
  }
  EXPECT_EQ(parsed("https://h/api").appendingPathComponent("my file.txt").lastPathComponent(), "my file.txt");
}

TEST(URLTest, EqualityAndHashFollowTheText) {
  EXPECT_EQ(parsed("https://h/a"), parsed("https://h/a"));
  EXPECT_NE(parsed("https://h/a"), parsed("https://H/a"));
  EXPECT_NE(parsed("https://h/a"), parsed("https://h/a/"));
  std::unordered_set<URL> set{parsed("https://h/a"), parsed("https://h/a"), parsed("https://h/b")};
  EXPECT_EQ(set.size(), 2u);
}

TEST(URLTest, PercentHelpers) {
  EXPECT_EQ(percentEncodeQueryValue("AZaz09-._~ !*'();:@&=+$,/?#[]%"),
            "AZaz09-._~%20%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%23%5B%5D%25");
  EXPECT_EQ(percentEncodeQueryAllowed("https://h/p?a=1&b=c d#e%41\xc3\xa9"), "https://h/p?a=1&b=c%20d%23e%2541%C3%A9");
  EXPECT_EQ(percentDecode("a%20b%2fc%2F+"), "a b/c/+");
  EXPECT_EQ(percentDecode(percentEncodeQueryValue("\x01\xff\x80 x")), "\x01\xff\x80 x");
  for (auto bad : {"%", "%2", "%2g", "a%"}) {
    EXPECT_EQ(percentDecode(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace platform
