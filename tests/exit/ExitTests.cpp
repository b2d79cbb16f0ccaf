#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/DevBackend.hpp"
#include "tests/support/Subprocess.hpp"

namespace {

using talvik::test::BackendConfig;
using talvik::test::DevBackend;
using talvik::test::Subprocess;
using Clock = std::chrono::steady_clock;

// A child that has not ended by then hangs.
constexpr double exitBound = 20.0;
constexpr int heldMs = 30'000;

// The backend's part of a moment: what it holds back before the host starts,
// and what it does once the host says it is connected; and whether the chat's
// channel is still subscribed when the host leaves.
struct Moment {
  std::string name;
  std::vector<std::pair<std::string, nlohmann::json>> before;
  std::vector<std::pair<std::string, nlohmann::json>> onceConnected;
  bool subscribedAtExit = false;
};

const std::vector<Moment>& moments() {
  using nlohmann::json;
  static const std::vector<Moment> table{
      {"idle", {}, {}},
      {"started", {}, {}},
      {"settings-held", {{"fail", json{{"endpoint", "settings"}, {"delayMs", heldMs}}}}, {}},
      {"connect-held", {{"fail", json{{"endpoint", "connect"}, {"delayMs", heldMs}}}}, {}},
      {"upgrade-held", {{"realtime", json{{"delayUpgradeMs", heldMs}}}}, {}},
      {"connected", {}, {}, true},
      {"mid-request", {{"fail", json{{"endpoint", "latest"}, {"delayMs", heldMs}, {"count", 20}}}}, {}, true},
      {"reconnecting",
       {},
       {{"realtime", json{{"refuseUpgradesMs", heldMs}}}, {"realtime/drop", json{{"how", "close"}, {"code", 4200}}}}},
      {"timers", {}, {}, true},
      {"flood", {}, {{"chats/current/flood", json{{"count", 2000}, {"intervalMs", 1}}}}, true},
  };
  return table;
}

struct Outcome {
  std::optional<int> status;  // nothing: still running at the bound
  std::vector<std::string> lines;
  double seconds = 0;

  bool printed(const std::string& text) const {
    for (const auto& line : lines) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  std::string transcript() const {
    std::string all;
    for (const auto& line : lines) all += line + "\n";
    return all;
  }
};

// Runs the exit host to its end, or kills it at the bound. Its standard
// error joins its output, so a sanitizer's report is read too.
Outcome runHost(const std::vector<std::string>& arguments, const std::function<void(const std::string&)>& onLine) {
  std::vector<std::string> command{"sh", "-c", "exec \"$0\" \"$@\" 2>&1", TALVIK_EXIT_HOST};
  command.insert(command.end(), arguments.begin(), arguments.end());
  Outcome outcome;
  const auto start = Clock::now();
  auto left = [&] { return exitBound - std::chrono::duration<double>(Clock::now() - start).count(); };
  Subprocess host(command);
  while (left() > 0) {
    auto line = host.readLine(left());
    if (!line) break;
    outcome.lines.push_back(*line);
    onLine(*line);
  }
  outcome.status = host.waitFor(std::max(left(), 0.0));
  outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return outcome;
}

// The client's frames reach the backend a little after the process ended.
bool backendSawUnsubscribe(const DevBackend& backend) {
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  do {
    const auto log = backend.control("GET", "realtime/frames");
    for (const auto& frame : log.at("frames")) {
      if (frame.value("event", nlohmann::json()) == "pusher:unsubscribe") return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (Clock::now() < deadline);
  return false;
}

bool reportedBySanitizer(const Outcome& outcome) {
  return outcome.printed("Sanitizer") || outcome.printed("runtime error:");
}

// One backend for every case; each case starts from a clean one.
class ExitTest : public ::testing::TestWithParam<std::tuple<std::string, std::string>> {
protected:
  static void SetUpTestSuite() {
    backend = std::make_unique<DevBackend>();
    config = std::make_unique<BackendConfig>(backend->port());
  }
  static void TearDownTestSuite() {
    config.reset();
    backend.reset();
  }

  static std::unique_ptr<DevBackend> backend;
  static std::unique_ptr<BackendConfig> config;
};

std::unique_ptr<DevBackend> ExitTest::backend;
std::unique_ptr<BackendConfig> ExitTest::config;

const Moment& momentNamed(const std::string& name) {
  for (const auto& moment : moments()) {
    if (moment.name == name) return moment;
  }
  throw std::invalid_argument(name);
}

TEST_P(ExitTest, TheHostLeavesWithStatusZeroNoReportAndNoHang) {
  const auto& [name, how] = GetParam();
  const auto& moment = momentNamed(name);
  backend->reset(true);
  for (const auto& [path, body] : moment.before) backend->control("POST", path, body);

  auto outcome =
      runHost({name, how, std::to_string(backend->port()), config->directory().string()}, [&](const std::string& line) {
        if (line != "connected") return;
        for (const auto& [path, body] : moment.onceConnected) backend->control("POST", path, body);
      });

  ASSERT_TRUE(outcome.status.has_value()) << "still running after " << exitBound << " s:\n" << outcome.transcript();
  EXPECT_TRUE(outcome.printed("reached " + name)) << outcome.transcript();
  EXPECT_FALSE(reportedBySanitizer(outcome)) << outcome.transcript();
  EXPECT_EQ(*outcome.status, 0) << outcome.transcript();
  // The runtime's teardown is the first exit step: the client leaves its channel.
  if (moment.subscribedAtExit) {
    EXPECT_TRUE(backendSawUnsubscribe(*backend)) << outcome.transcript();
  }
  backend->control("DELETE", "fail");
}

std::vector<std::tuple<std::string, std::string>> everyMomentAndWayOut() {
  std::vector<std::tuple<std::string, std::string>> cases;
  for (const auto& moment : moments()) {
    for (const char* how : {"return", "exit"}) cases.emplace_back(moment.name, how);
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Moments, ExitTest, ::testing::ValuesIn(everyMomentAndWayOut()), [](const auto& testCase) {
  std::string name = std::get<0>(testCase.param) + "_" + std::get<1>(testCase.param);
  for (auto& c : name) {
    if (c == '-') c = '_';
  }
  return name;
});

// The host's standard output is its own (a pipe, a protocol): through a whole
// connect, the library's console and log lines go elsewhere.
TEST(HostOutputTest, TheLibraryWritesNothingToTheHostsStandardOutput) {
  DevBackend backend;
  BackendConfig config(backend.port());
  Subprocess host(
      {TALVIK_EXIT_HOST, "connected", "return", std::to_string(backend.port()), config.directory().string()}, true);
  std::vector<std::string> lines;
  const auto start = Clock::now();
  auto left = [&] { return exitBound - std::chrono::duration<double>(Clock::now() - start).count(); };
  while (left() > 0) {
    auto line = host.readLine(left());
    if (!line) break;
    lines.push_back(*line);
  }
  EXPECT_EQ(host.waitFor(std::max(left(), 0.0)), 0);
  EXPECT_EQ(lines, (std::vector<std::string>{"connected", "reached connected"}));
}

// A fault on a worker thread during the exit: the report ends the process,
// which must not be left hanging.
TEST(ExitReportTest, ASanitizerReportDuringTheExitEndsTheProcess) {
  auto outcome = runHost({"report", "exit"}, [](const std::string&) {});
  if (outcome.printed("no sanitizer")) GTEST_SKIP() << "built without a sanitizer";
  ASSERT_TRUE(outcome.status.has_value()) << "still running after " << exitBound << " s:\n" << outcome.transcript();
  EXPECT_TRUE(reportedBySanitizer(outcome)) << outcome.transcript();
  EXPECT_NE(*outcome.status, 0) << outcome.transcript();
}

// A test process that dies before its destructors run (a sanitizer's abort)
// takes the programs it started with it, rather than leaving them running.
TEST(StartedProgramTest, EndsWithTheTestProcessThatStartedIt) {
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t testProcess = ::fork();
  ASSERT_GE(testProcess, 0);
  if (testProcess == 0) {
    ::close(report[0]);
    Subprocess sleeper({"sleep", "60"});  // inherits the write end
    const pid_t pid = sleeper.pid();
    [[maybe_unused]] auto written = ::write(report[1], &pid, sizeof pid);
    ::_exit(0);
  }
  ::close(report[1]);
  pid_t sleeper = -1;
  ASSERT_EQ(::read(report[0], &sleeper, sizeof sleeper), static_cast<ssize_t>(sizeof sleeper));
  ::waitpid(testProcess, nullptr, 0);
  // The end of the pipe shows the sleeper has gone.
  pollfd poller{report[0], POLLIN, 0};
  char byte = 0;
  const bool gone = ::poll(&poller, 1, 10'000) == 1 && ::read(report[0], &byte, 1) == 0;
  EXPECT_TRUE(gone) << "the started program outlived its test process";
  if (!gone) ::kill(sleeper, SIGKILL);
  ::close(report[0]);
}

}  // namespace
