#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/session/DataTaskSession.hpp"
#include "platform/net/http/HeaderMap.hpp"
#include "platform/net/session/URLSessionTask.hpp"

struct curl_slist;

namespace platform::net {

class CurlHandle;
struct URLSessionConfiguration;

// A task of URLSession carried out by one libcurl easy handle on the
// transfer loop. The methods below the constructor belong to that loop.
class CurlTransfer final : public URLSessionTask {
public:
  using Clock = std::chrono::steady_clock;

  static std::shared_ptr<CurlTransfer> make(TaskPlan plan,
                                            std::shared_ptr<const URLSessionConfiguration> configuration);
  CurlTransfer(std::uint64_t identifier, TaskPlan plan, std::shared_ptr<const URLSessionConfiguration> configuration);
  ~CurlTransfer() override;

  // Sets the handle up for this transfer; an error ends it before it starts.
  std::optional<NetworkError> attach(CurlHandle& handle);
  // The handle while the transfer has one: from attach() to its outcome.
  CurlHandle* attachedHandle() const { return handle_; }
  // libcurl finished with `curlCode`; the handle is off the multi handle but
  // not yet recycled.
  void finish(int curlCode);
  // Ended by the loop (cancel, idle time-out, failed set-up).
  void fail(NetworkError error);
  static NetworkError cancellation() {
    return NetworkError{NetworkError::Kind::cancelled, 0, "the task was cancelled"};
  }
  Clock::time_point idleDeadline() const { return lastActivity_ + idleTimeout_; }
  // Set by cancel(), which may overtake the start on its way to the loop.
  bool cancelRequested() const { return cancelRequested_; }

private:
  void start() override;
  void stop() override;
  void deliverCancelled() override;

  std::optional<NetworkError> prepareHeaders();
  void setSessionOptions(CurlHandle& handle) const;
  std::optional<NetworkError> setUpBody(void* easy);
  std::optional<NetworkError> openDownloadFile();
  bool answerFromCache();
  std::optional<HTTPURLResponse> responseHead() const;
  void storeInCache(const DataTaskResult& result) const;
  void finishDownload(std::optional<HTTPURLResponse> response);
  void removeTemporaryFile();
  void expectBody(std::string_view contentLength);
  void deliver(DataTaskResult result);
  void deliver(DownloadTaskResult result);
  void deliverError(NetworkError error, std::optional<HTTPURLResponse> response = std::nullopt);

  static void setSharedOptions(CurlHandle& handle);
  static std::size_t onHeader(char* buffer, std::size_t size, std::size_t count, void* handle);
  static std::size_t onBody(char* buffer, std::size_t size, std::size_t count, void* handle);
  static std::size_t onUploadRead(char* buffer, std::size_t size, std::size_t count, void* handle);
  static int onUploadSeek(void* handle, long long offset, int origin);
  static int onRequestReady(void* handle, char* primaryIP, char* localIP, int primaryPort, int localPort);
  std::optional<NetworkError> refusedRedirect(int curlCode) const;
  bool followWithoutCredentials(const URL& target);
  std::size_t writeDownload(const char* buffer, std::size_t length);

  std::atomic<bool> cancelRequested_{false};
  TaskPlan plan_;  // its request is moved to the task; see originalRequest()
  std::shared_ptr<const URLSessionConfiguration> configuration_;
  std::shared_ptr<dispatch::Queue> queue_;

  // Transfer loop only, from attach() on.
  CurlHandle* handle_ = nullptr;
  curl_slist* headerList_ = nullptr;
  std::string urlText_;
  std::optional<std::string> caFile_;
  std::vector<std::uint8_t> body_;
  HeaderMap responseHeaders_;
  int uploadFd_ = -1;
  long long uploadSize_ = 0;
  long long uploadOffset_ = 0;
  int downloadFd_ = -1;
  std::filesystem::path temporaryFile_;
  // What made a callback stop the transfer, in place of libcurl's error.
  std::optional<NetworkError> callbackError_;
  bool carriesCredentials_ = false;
  // Download tasks only: the header list to follow a redirect to another
  // origin with, the credentials left out, and the bytes stored so far.
  curl_slist* headerListWithoutCredentials_ = nullptr;
  std::uint64_t downloaded_ = 0;
  Clock::duration idleTimeout_{};
  Clock::time_point lastActivity_{};
};

}  // namespace platform::net
