#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "platform/net/http/HTTPURLResponse.hpp"
#include "platform/net/http/NetworkError.hpp"
#include "platform/net/http/URLRequest.hpp"
#include "platform/net/session/URLSessionTask.hpp"

namespace platform::dispatch {
class Queue;
}

namespace platform::net {

// Outcome of a data or upload task. Without an error the body is present (it
// may be empty) and so is the response; with one, the response is there only
// when its head had arrived.
struct DataTaskResult {
  std::optional<std::vector<std::uint8_t>> data;
  std::optional<HTTPURLResponse> response;
  std::optional<NetworkError> error;

  friend bool operator==(const DataTaskResult&, const DataTaskResult&) = default;
};

// Outcome of a download. `location` (the destination) is set only when the
// file is in place; a status from 400 to 599 is an `httpStatus` error and
// leaves the destination as it was.
struct DownloadTaskResult {
  std::optional<std::filesystem::path> location;
  std::optional<HTTPURLResponse> response;
  std::optional<NetworkError> error;

  friend bool operator==(const DownloadTaskResult&, const DownloadTaskResult&) = default;
};

// What an upload sends: bytes in memory or the contents of a file.
using UploadBody = std::variant<std::vector<std::uint8_t>, std::filesystem::path>;

using DataCompletion = std::function<void(DataTaskResult)>;
using DownloadCompletion = std::function<void(DownloadTaskResult)>;

// Everything a session needs to make one task.
struct TaskPlan {
  enum class Kind { data, upload, download };

  Kind kind = Kind::data;
  URLRequest request;
  std::optional<UploadBody> upload;   // upload tasks; sent in place of the request's body
  std::filesystem::path destination;  // download tasks
  std::variant<DataCompletion, DownloadCompletion> completion;
  std::shared_ptr<dispatch::Queue> queue;  // where the completion runs; null: the session's queue
};

// Makes tasks that load URLs: what the REST client and image fetching depend
// on, so tests can put a scripted session in place of the network. Tasks are
// made suspended; resume() starts them.
class DataTaskSession {
public:
  virtual ~DataTaskSession() = default;

  std::shared_ptr<URLSessionTask> dataTask(URLRequest request, DataCompletion completion,
                                           std::shared_ptr<dispatch::Queue> queue = nullptr);
  std::shared_ptr<URLSessionTask> uploadTask(URLRequest request, UploadBody body, DataCompletion completion,
                                             std::shared_ptr<dispatch::Queue> queue = nullptr);
  // The body goes to a temporary file beside the destination, which is renamed
  // over the destination once the whole answer has arrived with a good status.
  std::shared_ptr<URLSessionTask> downloadTask(URLRequest request, std::filesystem::path destination,
                                               DownloadCompletion completion,
                                               std::shared_ptr<dispatch::Queue> queue = nullptr);

  virtual std::shared_ptr<URLSessionTask> makeTask(TaskPlan plan) = 0;
};

}  // namespace platform::net
