/*
 * Runs a chat client under a flood of numbered messages and reports which were lost, doubled or
 * out of order. start() subscribes to connection states and message lists on the main queue, then
 * connects; record() notes the first arrival of each number. Once enough distinct numbers are in,
 * a grace period leads to finish(true), while the deadline leads to finish(false). Either way the
 * report is written first, then leave() ends the chat and waits for the thread pool to go quiet
 * before stop() ends the main loop.
 */
#include "SoakHost.hpp"

#include <fstream>
#include <iostream>

#include <nlohmann/json.hpp>

#include "Talvik/client/Session.hpp"
#include "Talvik/client/TalvikChatClient.hpp"
#include "platform/dispatch/MainLoop.hpp"
#include "platform/dispatch/Queue.hpp"
#include "platform/dispatch/ThreadPool.hpp"

namespace soak {

namespace {

using talvik::ChatConnectionState;
using talvik::TalvikChatClient;

constexpr double progressInterval = 5.0;
constexpr double connectRetryDelay = 2.0;
constexpr double quietCheckInterval = 0.02;
// Idle checks needed in a row. At 0.02 apart, five of them mean about 0.1 of unbroken quiet.
constexpr int quietChecksToLeave = 5;
// Upper limit in seconds on that wait, so a pool that stays busy cannot keep the host from ending.
constexpr double longestLeave = 3.0;

// Wall-clock time, because arrivals are reported beside the stamps carried in the message texts; a
// steady clock has no epoch to share with them.
std::int64_t nowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::shared_ptr<platform::dispatch::Queue> mainQueue() { return platform::dispatch::Queue::main(); }

}  // namespace

// "flood 12 @1700" gives number 12 and stamp 1700, and "flood 12" gives 12 with stamp 0. Numbers
// below 1 and any text left after the number, as in "flood 12x", give nullopt.
std::optional<FloodText> parseFloodText(const std::string& text) {
  const std::string prefix = "flood ";
  if (text.rfind(prefix, 0) != 0) return std::nullopt;
  const auto at = text.find(" @", prefix.size());
  // std::stoi and std::stoll throw when there are no digits or the value does not fit; both cases
  // count as not being a flood text.
  try {
    std::size_t used = 0;
    const auto numberText =
        text.substr(prefix.size(), at == std::string::npos ? std::string::npos : at - prefix.size());
    const int number = std::stoi(numberText, &used);
    if (used != numberText.size() || number <= 0) return std::nullopt;
    const std::int64_t stamp = at == std::string::npos ? 0 : std::stoll(text.substr(at + 2));
    return FloodText{number, stamp};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

long residentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // atol skips the blanks after the six characters of the label and stops at the unit. Where the
    // file or the line is absent, the result is 0.
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

SoakHost::SoakHost(HostOptions options) : options_(std::move(options)) {}

void SoakHost::start() {
  TalvikChatClient::start(options_.botKey);
  if (!TalvikChatClient::shared()) {
    std::cerr << "soak-host: the client did not start\n";
    return stop();
  }
  // Both subscriptions are made before connect(), so early states and messages are seen. Their
  // handlers capture this and run on the main queue; subscriptions_ keeps them alive until leave()
  // or stop() clears it.
  TalvikChatClient::connectionStatePublisher()
      .receiveOn(mainQueue())
      .sink([this](const ChatConnectionState& state) { followConnection(state); })
      .store(subscriptions_);
  talvik::Session::shared()
      ->messagesPublisher()
      .receiveOn(mainQueue())
      .sink([this](const talvik::MessageList& list) { record(list); })
      .store(subscriptions_);
  progressTimer_ = platform::dispatch::Timer::repeating(progressInterval, [this] { printProgress(); });
  deadlineTimer_ = platform::dispatch::Timer::once(options_.deadline, [this] { finish(false); });
  connect();
}

void SoakHost::connect() {
  if (auto client = TalvikChatClient::shared()) client->connectChat();
}

void SoakHost::followConnection(ChatConnectionState state) {
  if (state == ChatConnectionState::connected && !announced_) {
    // Printed for the first connection only; reconnects during the run stay silent.
    announced_ = true;
    std::cout << "soak-host: connected" << std::endl;
  } else if (state == ChatConnectionState::failed && !finishing_) {
    // Faults can meet the first connect too: try again, as a user would.
    retryTimer_ = platform::dispatch::Timer::once(connectRetryDelay, [this] { connect(); });
  }
}

void SoakHost::record(const talvik::MessageList& list) {
  // Counts every message in the list, not just flood texts, unlike "held" in the final report.
  held_ = list.size();
  const auto now = nowMicros();
  for (const auto& message : list) {
    // Each update brings the whole list, so objects already handled are skipped by address. A
    // message without text is not marked as seen and is looked at again next time.
    if (!message->text || !seenMessages_.insert(message.get()).second) continue;
    auto flood = parseFloodText(*message->text);
    // A second copy in a new object fails this insert, so the arrival time stays that of the first
    // copy. Copies are counted later, in writeReport().
    if (flood && seenNumbers_.insert(flood->number).second) {
      arrivals_.push_back({flood->number, flood->stampMicros, now});
    }
  }
  // Counts distinct numbers, so copies cannot complete a run. With no expected number set, the run
  // lasts until the deadline.
  if (!finishing_ && options_.messages > 0 && seenNumbers_.size() >= static_cast<std::size_t>(options_.messages)) {
    // Late copies (a catch-up fetch already under way) still count against us.
    finishing_ = true;
    finishTimer_ = platform::dispatch::Timer::once(options_.grace, [this] { finish(true); });
  }
}

void SoakHost::printProgress() {
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started_;
  nlohmann::json line{{"t", elapsed.count()},
                      {"held", held_},
                      {"numbered", seenNumbers_.size()},
                      {"rssKb", residentKilobytes()},
                      {"socket", TalvikChatClient::isSocketConnected()}};
  std::cout << "progress " << line.dump() << std::endl;
}

void SoakHost::finish(bool complete) {
  // The finish timer and the deadline can both fire. A set leaveTimer_ means the report is already
  // written, and finished_ covers a host that has stopped.
  if (finished_ || leaveTimer_) return;
  finishing_ = true;
  const auto list = talvik::Session::shared()->messages();
  writeReport(list, complete);
  leave();
}

void SoakHost::writeReport(const talvik::MessageList& list, bool complete) {
  // Flood numbers in the order the session holds them.
  std::vector<int> order;
  for (const auto& message : list) {
    if (!message->text) continue;
    if (auto flood = parseFloodText(*message->text)) order.push_back(flood->number);
  }
  // With 4 expected and the order 1, 3, 2, 2, number 4 is lost, 2 is doubled and reordered is 1,
  // for the step from 3 to 2. Equal neighbours are not counted as reordered.
  std::map<int, int> copies;
  for (int number : order) ++copies[number];
  nlohmann::json lost = nlohmann::json::array();
  nlohmann::json doubled = nlohmann::json::array();
  for (int number = 1; number <= options_.messages; ++number) {
    auto found = copies.find(number);
    if (found == copies.end())
      lost.push_back(number);
    else if (found->second > 1)
      doubled.push_back(number);
  }
  int reordered = 0;
  for (std::size_t i = 1; i < order.size(); ++i) reordered += order[i] < order[i - 1] ? 1 : 0;
  nlohmann::json arrivals = nlohmann::json::array();
  for (const auto& arrival : arrivals_)
    arrivals.push_back({arrival.number, arrival.stampMicros, arrival.arrivalMicros});

  // The size check also catches numbers above the expected range, which the loop over 1 to
  // options_.messages does not look at.
  const bool clean = complete && lost.empty() && doubled.empty() && reordered == 0 &&
                     order.size() == static_cast<std::size_t>(options_.messages);
  exitCode_ = clean ? 0 : 1;
  nlohmann::json report{{"expected", options_.messages},
                        {"held", order.size()},
                        {"lost", lost},
                        {"doubled", doubled},
                        {"reordered", reordered},
                        {"complete", complete},
                        {"rssKb", residentKilobytes()},
                        {"arrivals", arrivals}};
  if (!options_.report.empty()) std::ofstream(options_.report, std::ios::trunc) << report.dump() << '\n';
  std::cout << "soak-host: " << order.size() << " of " << options_.messages << " held, lost " << lost.size()
            << ", doubled " << doubled.size() << ", reordered " << reordered << std::endl;
}

void SoakHost::leave() {
  for (const auto* timer : {&progressTimer_, &deadlineTimer_, &finishTimer_, &retryTimer_}) {
    if (*timer) (*timer)->invalidate();
  }
  // Cleared before endChat(), so state changes caused by leaving no longer reach
  // followConnection() and cannot start a new retry.
  subscriptions_.clear();
  // Closes the socket and stops the timers; the conversation stays open on the backend.
  if (auto client = TalvikChatClient::shared()) client->endChat(false);
  const auto leaving = std::chrono::steady_clock::now();
  // Held by pointer so that the count carries over from one timer call to the next; a single busy
  // check sets it back to 0.
  auto quietChecks = std::make_shared<int>(0);
  leaveTimer_ = platform::dispatch::Timer::repeating(quietCheckInterval, [this, leaving, quietChecks] {
    const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - leaving;
    *quietChecks = platform::dispatch::ThreadPool::shared().isIdle() ? *quietChecks + 1 : 0;
    if (*quietChecks >= quietChecksToLeave || waited.count() >= longestLeave) stop();
  });
}

void SoakHost::stop() {
  finished_ = true;
  // Null when start() failed and called stop() directly, without going through leave().
  if (leaveTimer_) leaveTimer_->invalidate();
  subscriptions_.clear();
  platform::dispatch::MainLoop::shared().stop();
}

}  // namespace soak
