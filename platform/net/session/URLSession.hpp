#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/session/DataTaskSession.hpp"
#include "platform/net/http/HeaderMap.hpp"
#include "platform/net/http/URLCache.hpp"

namespace platform::net {

// A data task keeps its body in memory; a larger one, counted once decoded,
// fails the task. Well above the largest file a chat takes (25 MB).
inline constexpr std::size_t maximumInMemoryBodySize = 64 * 1024 * 1024;
// A download goes to disk as it arrives; one larger than this, counted once
// decoded, fails the task and leaves no part behind. What the library
// downloads is a chat's transcript export: the chat's messages, which one
// answer of at most the in-memory cap brings whole, twice over for the
// markup of the HTML form (the files themselves stay behind their links).
inline constexpr std::uint64_t maximumDownloadSize = 128 * 1024 * 1024;

struct URLSessionConfiguration {
  // Sent with every request; a field of the same name (in any letter case)
  // in the request replaces the default.
  HeaderMap httpAdditionalHeaders;
  // One more trusted root besides the system's. Unset: the process-wide extra
  // CA of ServerTrust, if any.
  std::optional<std::string> extraCAFile;
  // Where completions run unless a task names its own queue. Null: the global
  // background queue.
  std::shared_ptr<dispatch::Queue> callbackQueue;
  // Read and filled by requests with the `returnCacheDataElseLoad` policy. Null: none.
  std::shared_ptr<URLCache> urlCache = URLCache::shared();
  long maximumRedirects = 16;
};

// Loads http and https URLs with libcurl. All sessions share one transfer
// loop, run by the network loop, and its connection pool, so consecutive
// requests to a server reuse the connection whatever session they come from.
// Completions never run inside the loop: they go to the task's queue.
class URLSession final : public DataTaskSession {
public:
  // The process's session: no default headers, the shared URL cache.
  static std::shared_ptr<URLSession> shared();
  static std::shared_ptr<URLSession> make(URLSessionConfiguration configuration = {});

  const URLSessionConfiguration& configuration() const { return *configuration_; }
  std::shared_ptr<URLSessionTask> makeTask(TaskPlan plan) override;

  explicit URLSession(URLSessionConfiguration configuration);

private:
  std::shared_ptr<const URLSessionConfiguration> configuration_;
};

}  // namespace platform::net
