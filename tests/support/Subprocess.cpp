/*
 * Starts a program with fork and exec, and talks to it through pipes for its output and, on
 * request, its input. A third pipe tells the constructor whether exec succeeded, so a program that
 * cannot be started shows up as an exception, not as a child that exits early. After that, `pid_`
 * holds the child until kill(), wait() or waitFor() reaps it and sets it to -1, and the
 * descriptors likewise become -1 once closed. Those values make repeated calls harmless and keep
 * signals from reaching a reused process id.
 */
#include "tests/support/Subprocess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace talvik::test {

namespace {

// The pointers refer into the caller's strings, which must outlive them. The list is built before
// the fork because allocating memory in the child is not safe when the parent has several threads.
std::vector<char*> argv(const std::vector<std::string>& arguments) {
  std::vector<char*> pointers;
  for (const auto& argument : arguments) pointers.push_back(const_cast<char*>(argument.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Runs in the forked child, so it makes only calls that are safe there. The
// child gets SIGKILL when the test process ends, also when that one aborts
// (a sanitizer's report) before any destructor could stop it. The signal
// follows the thread that started the child: tests start them on the main one.
[[noreturn]] void failChild(int execReport) {
  // Saved first, since the write below may change errno.
  const int error = errno;
  [[maybe_unused]] auto written = ::write(execReport, &error, sizeof error);
  ::_exit(127);
}

[[noreturn]] void startChild(char* const* args, int output, int input, bool discardErrors, int execReport,
                             pid_t parent) {
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) failChild(execReport);
  // The death signal only covers a parent that ends after prctl. If it ended between fork and
  // prctl, the child already has another parent, which this comparison detects.
  if (::getppid() != parent) ::_exit(127);  // the test process is gone already
  ::dup2(output, STDOUT_FILENO);
  // A negative `input` leaves the child with the test's own standard input.
  if (input >= 0) ::dup2(input, STDIN_FILENO);
  if (discardErrors) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, STDERR_FILENO);
  }
  ::execvp(args[0], args);
  // Reached only when execvp fails, as on success it does not return.
  failChild(execReport);
}

// Bytes read from the child's report pipe: none when the program started
// (the pipe closed on exec), else the child's errno.
ssize_t readExecReport(int fd, int& error) {
  for (;;) {
    const auto count = ::read(fd, &error, sizeof error);
    // A read interrupted by a signal is repeated, so it is not taken for a failed start.
    if (count >= 0 || errno != EINTR) return count;
  }
}

}  // namespace

Subprocess::Subprocess(const std::vector<std::string>& arguments, bool discardErrors)
    : Subprocess(arguments, Launch{discardErrors, false}) {}

Subprocess::Subprocess(const std::vector<std::string>& arguments, const Launch& launch) {
  if (arguments.empty()) throw std::invalid_argument("no program to start");
  int outputFds[2];
  int inputFds[2] = {-1, -1};
  int execFds[2] = {-1, -1};
  if (::pipe2(outputFds, O_CLOEXEC) != 0) throw std::runtime_error("cannot create a pipe");
  if ((launch.pipeInput && ::pipe2(inputFds, O_CLOEXEC) != 0) || ::pipe2(execFds, O_CLOEXEC) != 0) {
    // Descriptors that were never opened are still -1 and are skipped. The destructor does not run
    // when the constructor throws, so each failure path closes what it opened.
    for (int fd : {outputFds[0], outputFds[1], inputFds[0], inputFds[1], execFds[0], execFds[1]})
      if (fd >= 0) ::close(fd);
    throw std::runtime_error("cannot create a pipe");
  }
  auto args = argv(arguments);
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ == 0) startChild(args.data(), outputFds[1], inputFds[0], launch.discardErrors, execFds[1], parent);
  ::close(outputFds[1]);
  if (launch.pipeInput) ::close(inputFds[0]);
  ::close(execFds[1]);
  // The parent's copies of the child's pipe ends are closed by now. Had it kept the report pipe's
  // write end, the read below would never see end of file, and the same holds for standard output
  // in readLine.
  int childError = 0;
  // For a missing program the child writes one int, so the read returns 4 and the start counts as
  // failed; a successful exec closes the pipe and the read returns 0.
  const bool started = pid_ > 0 && readExecReport(execFds[0], childError) == 0;
  ::close(execFds[0]);
  if (!started) {
    // Reaps the child that could not exec, so it does not stay behind as a zombie.
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    ::close(outputFds[0]);
    if (launch.pipeInput) ::close(inputFds[1]);
    pid_ = -1;
    throw std::runtime_error("cannot start " + arguments[0]);
  }
  output_ = outputFds[0];
  input_ = inputFds[1];
}

Subprocess::~Subprocess() {
  closeInput();
  kill();
  closeOutput();
}

// Keeps what follows a newline in `pending_` for the next call: after reading "a\nb" it returns
// "a", and a later "c\n" completes "bc". The buffer is searched before the deadline is checked, so
// a line already received is returned even with a timeout of 0.
std::optional<std::string> Subprocess::readLine(double timeoutSeconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  for (;;) {
    if (auto newline = pending_.find('\n'); newline != std::string::npos) {
      std::string line = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      return line;
    }
    if (output_ < 0) return std::nullopt;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd poller{output_, POLLIN, 0};
    // A timeout or an interrupted poll goes round again, where the deadline check decides whether
    // to go on.
    if (::poll(&poller, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[512];
    auto count = ::read(output_, buffer, sizeof buffer);
    if (count <= 0) return std::nullopt;
    pending_.append(buffer, static_cast<std::size_t>(count));
  }
}

void Subprocess::closeOutput() {
  if (output_ >= 0) ::close(output_);
  output_ = -1;
}

bool Subprocess::writeInput(const std::string& text) {
  if (input_ < 0) return false;
  // A child that has gone raises SIGPIPE: held back on this thread and swallowed.
  sigset_t pipeSignal;
  sigset_t previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  // The signal from a failed write goes to the writing thread, so blocking it here is enough.
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  std::size_t done = 0;
  while (done < text.size()) {
    auto count = ::write(input_, text.data() + done, text.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    done += static_cast<std::size_t>(count);
  }
  // Takes a pending SIGPIPE without waiting. This must come before the old mask is restored, or
  // the signal would be delivered then.
  const timespec none{0, 0};
  while (sigtimedwait(&pipeSignal, nullptr, &none) > 0) {
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return done == text.size();
}

void Subprocess::closeInput() {
  if (input_ >= 0) ::close(input_);
  input_ = -1;
}

void Subprocess::signal(int number) const {
  if (pid_ > 0) ::kill(pid_, number);
}

void Subprocess::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  // 200 tries 10 ms apart give the child about two seconds to end before SIGKILL.
  for (int i = 0; i < 200; ++i) {
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

int Subprocess::wait() {
  if (pid_ <= 0) return -1;
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  // An exit with status 3 gives 3; a child ended by a signal gives -1, as does a second call,
  // since the status can be collected only once.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A child already reaped gives -1, not an empty result. On timeout `pid_` is kept, so the child
// can still be waited for or killed.
std::optional<int> Subprocess::waitFor(double timeoutSeconds) {
  if (pid_ <= 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  int status = 0;
  while (::waitpid(pid_, &status, WNOHANG) != pid_) {
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Subprocess::run(const std::vector<std::string>& arguments) {
  Subprocess process(arguments, true);
  // Nobody reads this output, and a child filling an open pipe would block and keep wait() from
  // returning.
  process.closeOutput();
  return process.wait() == 0;
}

}  // namespace talvik::test
