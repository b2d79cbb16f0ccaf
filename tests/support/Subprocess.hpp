#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace talvik::test {

// A child process; its standard output comes back through a pipe, its
// standard error goes to the test's. Killed and reaped on destruction, and
// killed by the system when the test process dies first.
class Subprocess {
public:
  struct Launch {
    bool discardErrors = false;
    // Standard input from a pipe the test writes (else the test's own).
    bool pipeInput = false;
  };

  // Finds the program on PATH. Throws when it cannot be started.
  explicit Subprocess(const std::vector<std::string>& arguments, bool discardErrors = false);
  Subprocess(const std::vector<std::string>& arguments, const Launch& launch);
  ~Subprocess();
  Subprocess(const Subprocess&) = delete;
  Subprocess& operator=(const Subprocess&) = delete;

  // The next line of standard output, or nothing on end of file or after
  // `timeoutSeconds`.
  std::optional<std::string> readLine(double timeoutSeconds);
  // Stops reading standard output; later writes by the child are discarded.
  void closeOutput();
  // Writes to the piped standard input; false once the child stopped reading.
  bool writeInput(const std::string& text);
  // The child reads end of file next.
  void closeInput();
  void signal(int number) const;
  // Sends SIGTERM (then SIGKILL after a grace period) and reaps the child.
  void kill();
  // Waits for the child to end on its own; its exit status, or -1.
  int wait();
  // The same, for at most `timeoutSeconds`; nothing when it is still running.
  std::optional<int> waitFor(double timeoutSeconds);
  pid_t pid() const { return pid_; }

  // Runs a program to its end, its error output discarded; true when it exits with status 0.
  static bool run(const std::vector<std::string>& arguments);

private:
  pid_t pid_ = -1;
  int output_ = -1;
  int input_ = -1;
  std::string pending_;
};

}  // namespace talvik::test
