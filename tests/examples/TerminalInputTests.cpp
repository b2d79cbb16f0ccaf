#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <string>
#include <thread>

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "TerminalInput.hpp"

namespace {

// What a handler that was there before the terminal's heard of a fault.
struct FaultHeard {
  std::uintptr_t address = 0;
  bool fromTheProcessor = false;
  bool modesBack = false;
};

int reportTo = -1;

extern "C" void hearFault(int, siginfo_t* info, void*) {
  termios modes{};
  ::tcgetattr(STDIN_FILENO, &modes);
  const FaultHeard heard{reinterpret_cast<std::uintptr_t>(info->si_addr), info->si_code > 0,
                         (modes.c_lflag & ECHO) != 0};
  [[maybe_unused]] auto written = ::write(reportTo, &heard, sizeof heard);
  ::_exit(0);
}

// In a forked child: the pseudo-terminal becomes its controlling terminal and
// its input, and the crash to come leaves no core file behind.
void takeTheTerminal(int follower) {
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  ::setsid();
  ::ioctl(follower, TIOCSCTTY, 0);
  ::dup2(follower, STDIN_FILENO);
  ::dup2(follower, STDOUT_FILENO);
}

// What the terminal was sent, as far as it has come.
std::string sentTo(int leader) {
  std::string sent;
  char bytes[256];
  for (pollfd ready{leader, POLLIN, 0}; ::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0;) {
    const auto count = ::read(leader, bytes, sizeof bytes);
    if (count <= 0) break;
    sent.append(bytes, static_cast<std::size_t>(count));
  }
  return sent;
}

// A sanitizer's report names the address of the fault, so the earlier handler
// must hear of the fault itself, not of a signal sent in its place.
TEST(TerminalInputTest, AFaultReachesTheEarlierHandlerAsItHappenedOnceTheModesAreBack) {
  int leader = -1;
  int follower = -1;
  ASSERT_EQ(::openpty(&leader, &follower, nullptr, nullptr, nullptr), 0);
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    takeTheTerminal(follower);
    reportTo = report[1];
    struct sigaction earlier {};
    earlier.sa_sigaction = hearFault;
    sigemptyset(&earlier.sa_mask);
    earlier.sa_flags = SA_SIGINFO;
    ::sigaction(SIGSEGV, &earlier, nullptr);
    chatcli::TerminalInput input({[](const std::string&) {}, [] {}, [] {}}, true);
    volatile std::uintptr_t nowhere = 0x1234;
    *reinterpret_cast<volatile int*>(nowhere) = 1;
    ::_exit(3);
  }
  ::close(report[1]);
  FaultHeard heard;
  const auto got = ::read(report[0], &heard, sizeof heard);
  int status = 0;
  ::waitpid(child, &status, 0);
  const auto sent = sentTo(leader);
  ::close(report[0]);
  ::close(follower);
  ::close(leader);
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof heard)) << "the earlier handler heard nothing; status " << status;
  EXPECT_TRUE(heard.fromTheProcessor);
  EXPECT_EQ(heard.address, 0x1234u);
  EXPECT_TRUE(heard.modesBack);
  // The prompt draws with wrapping off: a crash while it does leaves it on.
  EXPECT_NE(sent.find("\x1b[?7h"), std::string::npos) << ::testing::PrintToString(sent);
}

// Two readers of one terminal at once take the fatal signals once: a crash
// still ends the process, by the default action or a sanitizer's report.
TEST(TerminalInputTest, ACrashWithTwoReadersOfTheTerminalEndsTheProcessPromptly) {
  int leader = -1;
  int follower = -1;
  ASSERT_EQ(::openpty(&leader, &follower, nullptr, nullptr, nullptr), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    takeTheTerminal(follower);
    chatcli::TerminalInput first({[](const std::string&) {}, [] {}, [] {}}, true);
    chatcli::TerminalInput second({[](const std::string&) {}, [] {}, [] {}}, true);
    volatile std::uintptr_t nowhere = 0x1234;
    *reinterpret_cast<volatile int*>(nowhere) = 1;
    ::_exit(0);
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  pid_t ended = 0;
  while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (ended == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  termios modes{};
  ::tcgetattr(follower, &modes);
  ::close(follower);
  ::close(leader);
  ASSERT_EQ(ended, child) << "the crashed process was still running after 10 s";
  // A sanitizer reports the fault first, then exits or aborts.
  const bool diedOfTheFault = WIFSIGNALED(status) && (WTERMSIG(status) == SIGSEGV || WTERMSIG(status) == SIGABRT);
  EXPECT_TRUE(diedOfTheFault || (WIFEXITED(status) && WEXITSTATUS(status) != 0)) << "status " << status;
  EXPECT_NE(modes.c_lflag & ECHO, 0u) << "the terminal's modes are back";
}

}  // namespace
