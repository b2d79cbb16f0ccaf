/*
 * Packs the arguments of three kinds of request into one TaskPlan and passes it to the virtual
 * makeTask(), so a concrete session has a single function to implement. The plan's kind tells
 * which fields count: only an upload fills the body, and only a download fills the destination.
 */
#include "platform/net/session/DataTaskSession.hpp"

namespace platform::net {

std::shared_ptr<URLSessionTask> DataTaskSession::dataTask(URLRequest request, DataCompletion completion,
                                                          std::shared_ptr<dispatch::Queue> queue) {
  return makeTask(
      TaskPlan{TaskPlan::Kind::data, std::move(request), std::nullopt, {}, std::move(completion), std::move(queue)});
}

std::shared_ptr<URLSessionTask> DataTaskSession::uploadTask(URLRequest request, UploadBody body,
                                                            DataCompletion completion,
                                                            std::shared_ptr<dispatch::Queue> queue) {
  return makeTask(TaskPlan{
      TaskPlan::Kind::upload, std::move(request), std::move(body), {}, std::move(completion), std::move(queue)});
}

std::shared_ptr<URLSessionTask> DataTaskSession::downloadTask(URLRequest request, std::filesystem::path destination,
                                                              DownloadCompletion completion,
                                                              std::shared_ptr<dispatch::Queue> queue) {
  // The completion variant holds a DownloadCompletion here and a DataCompletion for the other two
  // kinds, so it has to be read according to the plan's kind.
  return makeTask(TaskPlan{TaskPlan::Kind::download, std::move(request), std::nullopt, std::move(destination),
                           std::move(completion), std::move(queue)});
}

}  // namespace platform::net
