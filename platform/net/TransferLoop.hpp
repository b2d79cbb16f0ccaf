#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform::net {

class CurlTransfer;

// The one libcurl multi handle and the thread that drives it. Transfers are
// added and cancelled from any thread; everything else about them happens on
// this thread. Finished easy handles are reset and kept for the next transfer.
// It lives as long as the process: the thread stops in the exit step, and
// transfers added after that never start.
class TransferLoop {
public:
  static TransferLoop& shared();
  TransferLoop(const TransferLoop&) = delete;
  TransferLoop& operator=(const TransferLoop&) = delete;

  void add(std::shared_ptr<CurlTransfer> transfer);
  void cancel(std::shared_ptr<CurlTransfer> transfer);
  bool isLoopThread() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
  struct Command {
    bool cancel = false;
    std::shared_ptr<CurlTransfer> transfer;
  };

  TransferLoop();
  void stop();
  void post(Command command);
  void run();
  void runCommands();
  void start(const std::shared_ptr<CurlTransfer>& transfer);
  void readFinished();
  void expireIdle();
  // Takes the transfer off the multi handle; it then reports its outcome.
  std::shared_ptr<CurlTransfer> detach(void* easy);
  void recycle(void* easy);
  int pollTimeoutMs() const;

  void* multi_ = nullptr;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<Command> commands_;
  // Loop thread only.
  std::unordered_map<void*, std::shared_ptr<CurlTransfer>> running_;
  std::vector<void*> spareHandles_;
  std::thread thread_;
};

}  // namespace platform::net
