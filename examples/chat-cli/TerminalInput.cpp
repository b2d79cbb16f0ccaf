#include "TerminalInput.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/dispatch/Queue.hpp"

namespace chatcli {

namespace {

// The handler only writes a byte here; the reader thread does the rest.
int signalPipe[2] = {-1, -1};
// Asking the program to go: Ctrl-C, a kill, the terminal closing. Each leaves
// as the user's interrupt does, cleaning up after itself.
constexpr int interruptSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previousInterrupts[std::size(interruptSignals)]{};

// Signals whose default action ends the process. The interrupts are taken
// above, and SIGPIPE is ignored by the host.
constexpr int fatalSignals[] = {SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGSEGV,
                                SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS};
struct sigaction previousFatal[std::size(fatalSignals)]{};
bool fatalTaken[std::size(fatalSignals)] = {};
// Readers of the terminal that asked for the fatal signals. Only the first
// takes them: a second would record the handler as its own predecessor, and
// a crash would then hand itself to itself for ever.
int fatalSignalTakers = 0;
// Written before the handlers are installed and after they are gone, so the
// handler only reads them.
termios terminalToRestore{};
bool outputIsTerminal = false;

// Signals that mean the process is going down, whoever else handles them.
bool isCrash(int number) {
  return number == SIGILL || number == SIGABRT || number == SIGBUS || number == SIGFPE || number == SIGSEGV ||
         number == SIGSYS;
}

// A fault the processor raised comes back when the faulting instruction runs
// again, with its own details (the address a sanitizer's report names).
bool faultsAgainOnReturn(int number, const siginfo_t* info) {
  const bool fault = number == SIGSEGV || number == SIGBUS || number == SIGFPE || number == SIGILL;
  return fault && info && info->si_code > 0;
}

// The terminal gets its modes back, then the signal takes its course: the
// earlier handler (a sanitizer's report, say) or the default action.
extern "C" void onFatalSignal(int number, siginfo_t* info, void*) {
  const int saved = errno;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &terminalToRestore);
  // The prompt draws with the terminal's wrapping off.
  constexpr char wrappingOn[] = "\033[?7h";
  if (outputIsTerminal) {
    [[maybe_unused]] auto written = ::write(STDOUT_FILENO, wrappingOn, sizeof wrappingOn - 1);
  }
  for (std::size_t i = 0; i < std::size(fatalSignals); ++i) {
    if (fatalSignals[i] == number) ::sigaction(number, &previousFatal[i], nullptr);
  }
  // A sent signal is blocked while this handler runs: delivered again as it returns.
  if (!faultsAgainOnReturn(number, info)) ::raise(number);
  errno = saved;
}

void takeFatalSignals(const termios& mode) {
  if (fatalSignalTakers++ > 0) return;
  terminalToRestore = mode;
  outputIsTerminal = ::isatty(STDOUT_FILENO) == 1;
  struct sigaction action {};
  action.sa_sigaction = onFatalSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  for (std::size_t i = 0; i < std::size(fatalSignals); ++i) {
    // A signal the process was told to ignore stays ignored, and one that
    // another handler already takes may not end the process at all.
    if (::sigaction(fatalSignals[i], nullptr, &previousFatal[i]) != 0 || previousFatal[i].sa_handler == SIG_IGN) {
      continue;
    }
    if (!isCrash(fatalSignals[i]) && previousFatal[i].sa_handler != SIG_DFL) continue;
    fatalTaken[i] = ::sigaction(fatalSignals[i], &action, nullptr) == 0;
  }
}

void giveBackFatalSignals() {
  if (--fatalSignalTakers > 0) return;
  for (std::size_t i = 0; i < std::size(fatalSignals); ++i) {
    if (std::exchange(fatalTaken[i], false)) ::sigaction(fatalSignals[i], &previousFatal[i], nullptr);
  }
}

extern "C" void onSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] auto written = ::write(signalPipe[1], &byte, 1);
  errno = saved;
}

void makePipe(int (&ends)[2]) {
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe2 failed");
}

void closePipe(int (&ends)[2]) {
  for (int& end : ends) {
    if (end >= 0) ::close(end);
    end = -1;
  }
}

}  // namespace

TerminalInput::TerminalInput(Handlers handlers, bool keyByKey) : handlers_(std::move(handlers)) {
  termios mode{};
  if (keyByKey && ::tcgetattr(STDIN_FILENO, &mode) == 0) {
    savedTerminal_ = mode;
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &mode) != 0) savedTerminal_.reset();
  }
  if (savedTerminal_) takeFatalSignals(*savedTerminal_);
  makePipe(stopPipe_);
  makePipe(signalPipe);
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(interruptSignals); ++i) {
    ::sigaction(interruptSignals[i], &action, &previousInterrupts[i]);
    // Run under nohup, the program outlives its terminal as asked.
    if (interruptSignals[i] == SIGHUP && previousInterrupts[i].sa_handler == SIG_IGN) {
      ::sigaction(SIGHUP, &previousInterrupts[i], nullptr);
    }
  }
  reader_ = std::thread([this] { run(); });
}

TerminalInput::~TerminalInput() {
  const char byte = 1;
  [[maybe_unused]] auto written = ::write(stopPipe_[1], &byte, 1);
  reader_.join();
  if (savedTerminal_) {
    giveBackFatalSignals();
    ::tcsetattr(STDIN_FILENO, TCSANOW, &*savedTerminal_);
  }
  for (std::size_t i = 0; i < std::size(interruptSignals); ++i) {
    ::sigaction(interruptSignals[i], &previousInterrupts[i], nullptr);
  }
  closePipe(signalPipe);
  closePipe(stopPipe_);
}

void TerminalInput::post(std::function<void()> work) const {
  platform::dispatch::Queue::main()->async(std::move(work));
}

void TerminalInput::run() {
  bool inputOpen = true;
  for (;;) {
    std::array<pollfd, 3> watched{
        {{stopPipe_[0], POLLIN, 0}, {signalPipe[0], POLLIN, 0}, {inputOpen ? STDIN_FILENO : -1, POLLIN, 0}}};
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (watched[0].revents != 0) return;
    if (watched[1].revents != 0) {
      char bytes[16];
      for (auto count = ::read(signalPipe[0], bytes, sizeof bytes); count > 0;
           count = ::read(signalPipe[0], bytes, sizeof bytes)) {
        for (ssize_t i = 0; i < count; ++i) post(handlers_.interrupt);
      }
    }
    if (watched[2].revents == 0) continue;
    char buffer[4096];
    auto count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (count <= 0) {
      post(handlers_.endOfInput);
      inputOpen = false;
      continue;
    }
    post([this, bytes = std::string(buffer, static_cast<std::size_t>(count))] { handlers_.bytes(bytes); });
  }
}

}  // namespace chatcli
