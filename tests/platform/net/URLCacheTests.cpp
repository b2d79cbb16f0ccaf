#include "platform/net/http/URLCache.hpp"

#include <gmock/gmock.h>

namespace platform::net {
namespace {

URLRequest get(const std::string& url) { return URLRequest(URL::parse(url)); }

CachedURLResponse answer(const std::string& url, std::size_t size) {
  return CachedURLResponse{HTTPURLResponse{*URL::parse(url), 200, {}}, std::vector<std::uint8_t>(size, 7)};
}

TEST(URLCacheTest, KeepsGetAnswersByURL) {
  URLCache cache;
  const auto request = get("https://example.test/avatar.png");
  cache.storeCachedResponse(answer("https://example.test/avatar.png", 10), request);
  EXPECT_EQ(cache.cachedResponse(request), answer("https://example.test/avatar.png", 10));
  EXPECT_FALSE(cache.cachedResponse(get("https://example.test/avatar.png?size=2")));

  auto post = request;
  post.httpMethod = "POST";
  cache.storeCachedResponse(answer("https://example.test/other", 10), post);
  EXPECT_FALSE(cache.cachedResponse(post));

  cache.removeCachedResponse(request);
  EXPECT_FALSE(cache.cachedResponse(request));
  EXPECT_EQ(cache.currentUsage(), 0u);
}

TEST(URLCacheTest, DropsTheLeastRecentlyUsedBeyondItsCapacity) {
  const std::string a = "https://a.test/";
  const std::string b = "https://b.test/";
  const std::string c = "https://c.test/";
  URLCache cache(1000);
  cache.storeCachedResponse(answer(a, 400), get(a));
  cache.storeCachedResponse(answer(b, 400), get(b));
  ASSERT_TRUE(cache.cachedResponse(get(a)));  // b is now the least recently used
  cache.storeCachedResponse(answer(c, 400), get(c));
  EXPECT_TRUE(cache.cachedResponse(get(a)));
  EXPECT_FALSE(cache.cachedResponse(get(b)));
  EXPECT_TRUE(cache.cachedResponse(get(c)));
  EXPECT_LE(cache.currentUsage(), 1000u);

  // Replacing an answer counts only the new one; one larger than the cache is not kept.
  cache.storeCachedResponse(answer(a, 100), get(a));
  EXPECT_EQ(cache.cachedResponse(get(a))->data.size(), 100u);
  cache.storeCachedResponse(answer(c, 5000), get(c));
  EXPECT_FALSE(cache.cachedResponse(get(c)));
  EXPECT_TRUE(cache.cachedResponse(get(a)));

  cache.removeAllCachedResponses();
  EXPECT_FALSE(cache.cachedResponse(get(a)));
  EXPECT_EQ(cache.currentUsage(), 0u);
}

// Each field is held in its own strings and in the index by name, whatever
// its length: an answer of many empty fields is not nearly free.
TEST(URLCacheTest, AnAnswerOfManyEmptyFieldsCostsTheMemoryItsFieldsHold) {
  constexpr std::size_t fields = 1000;
  auto many = answer("https://a.test/", 0);
  for (std::size_t i = 0; i < fields; ++i) many.response.allHeaderFields.set("X-" + std::to_string(i), "");
  URLCache cache;
  cache.storeCachedResponse(many, get("https://a.test/"));
  EXPECT_GE(cache.currentUsage(), fields * 64);
}

}  // namespace
}  // namespace platform::net
