#include "platform/net/TransferLoop.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <stdexcept>

#include "platform/dispatch/ProcessExit.hpp"
#include "platform/net/CurlTransfer.hpp"

namespace platform::net {

namespace {

constexpr std::size_t maximumSpareHandles = 16;
constexpr int idlePollMs = 60'000;

}  // namespace

TransferLoop& TransferLoop::shared() {
  static TransferLoop* loop = new TransferLoop();
  return *loop;
}

TransferLoop::TransferLoop() {
  dispatch::ProcessExit::arm();
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::runtime_error("cannot initialise libcurl");
  multi_ = curl_multi_init();
  if (multi_ == nullptr) throw std::runtime_error("cannot create the libcurl multi handle");
  thread_ = std::thread([this] { run(); });
  dispatch::ProcessExit::addStopStep([this] { stop(); });
}

void TransferLoop::stop() {
  stopping_ = true;
  curl_multi_wakeup(multi_);
  if (thread_.joinable() && !isLoopThread()) thread_.join();
}

void TransferLoop::add(std::shared_ptr<CurlTransfer> transfer) { post(Command{false, std::move(transfer)}); }

void TransferLoop::cancel(std::shared_ptr<CurlTransfer> transfer) { post(Command{true, std::move(transfer)}); }

void TransferLoop::post(Command command) {
  {
    std::lock_guard lock(mutex_);
    commands_.push_back(std::move(command));
  }
  curl_multi_wakeup(multi_);
}

void TransferLoop::run() {
  while (!stopping_) {
    runCommands();
    int stillRunning = 0;
    curl_multi_perform(multi_, &stillRunning);
    readFinished();
    expireIdle();
    curl_multi_poll(multi_, nullptr, 0, pollTimeoutMs(), nullptr);
  }
}

void TransferLoop::runCommands() {
  std::vector<Command> commands;
  {
    std::lock_guard lock(mutex_);
    commands.swap(commands_);
  }
  for (auto& command : commands) {
    if (!command.cancel) {
      start(command.transfer);
      continue;
    }
    // A transfer not (or no longer) on the multi handle has its outcome already.
    const auto found = std::find_if(running_.begin(), running_.end(),
                                    [&](const auto& entry) { return entry.second == command.transfer; });
    if (found == running_.end()) continue;
    auto* easy = found->first;
    auto transfer = detach(easy);
    transfer->fail(CurlTransfer::cancellation());
    recycle(easy);
  }
}

void TransferLoop::start(const std::shared_ptr<CurlTransfer>& transfer) {
  if (transfer->cancelRequested()) {
    return transfer->fail(CurlTransfer::cancellation());
  }
  void* easy = nullptr;
  if (!spareHandles_.empty()) {
    easy = spareHandles_.back();
    spareHandles_.pop_back();
  } else {
    easy = curl_easy_init();
  }
  if (easy == nullptr) return transfer->fail(NetworkError{NetworkError::Kind::io, 0, "cannot create a transfer"});
  if (auto error = transfer->attach(easy)) {
    transfer->fail(std::move(*error));
    return recycle(easy);
  }
  if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
    transfer->fail(NetworkError{NetworkError::Kind::io, 0, "cannot start the transfer"});
    return recycle(easy);
  }
  running_.emplace(easy, transfer);
}

void TransferLoop::readFinished() {
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    auto* easy = message->easy_handle;
    const int code = message->data.result;  // read before the handle leaves the multi handle
    auto transfer = detach(easy);
    if (transfer) transfer->finish(code);
    recycle(easy);
  }
}

void TransferLoop::expireIdle() {
  const auto now = CurlTransfer::Clock::now();
  std::vector<void*> expired;
  for (const auto& [easy, transfer] : running_) {
    if (transfer->idleDeadline() <= now) expired.push_back(easy);
  }
  for (auto* easy : expired) {
    auto transfer = detach(easy);
    transfer->fail(NetworkError{NetworkError::Kind::timedOut, 0, "nothing was sent or received within the time-out"});
    recycle(easy);
  }
}

std::shared_ptr<CurlTransfer> TransferLoop::detach(void* easy) {
  curl_multi_remove_handle(multi_, easy);
  const auto found = running_.find(easy);
  if (found == running_.end()) return nullptr;
  auto transfer = std::move(found->second);
  running_.erase(found);
  return transfer;
}

void TransferLoop::recycle(void* easy) {
  if (spareHandles_.size() >= maximumSpareHandles) return curl_easy_cleanup(easy);
  curl_easy_reset(easy);
  spareHandles_.push_back(easy);
}

int TransferLoop::pollTimeoutMs() const {
  long curlTimeout = -1;
  curl_multi_timeout(multi_, &curlTimeout);
  long timeout = curlTimeout < 0 ? idlePollMs : curlTimeout;
  const auto now = CurlTransfer::Clock::now();
  for (const auto& [easy, transfer] : running_) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(transfer->idleDeadline() - now).count();
    timeout = std::min<long>(timeout, std::max<long>(left, 0));
  }
  return static_cast<int>(timeout);
}

}  // namespace platform::net
