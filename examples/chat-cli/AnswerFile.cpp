#include "AnswerFile.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Talvik/model/conversation/AttachmentRequest.hpp"
#include "Talvik/model/conversation/FileFormat.hpp"

namespace chatcli {

const char* const acceptedFileTypes = "JPEG (.jpg, .jpeg), PNG (.png), PDF (.pdf) or text (.txt)";

namespace {

using talvik::AttachmentRequest;

std::string expandHome(const std::string& typed) {
  if (typed != "~" && !typed.starts_with("~/")) return typed;
  const char* home = std::getenv("HOME");
  if (!home || !*home) return typed;
  return home + typed.substr(1);
}

// The word a shell would make of `typed`: quotes taken off and backslash
// escapes resolved. Nothing when a quote or an escape is left open.
std::optional<std::string> shellWord(const std::string& typed) {
  std::string word;
  char quote = 0;
  for (std::size_t i = 0; i < typed.size(); ++i) {
    const char c = typed[i];
    const bool hasNext = i + 1 < typed.size();
    if (quote == '\'') {
      if (c == '\'') {
        quote = 0;
      } else {
        word += c;
      }
    } else if (quote == '"') {
      // Inside double quotes a backslash escapes only these.
      if (c == '"') {
        quote = 0;
      } else if (c == '\\' && hasNext && std::string_view("\"\\$`").find(typed[i + 1]) != std::string_view::npos) {
        word += typed[++i];
      } else {
        word += c;
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '\\') {
      if (!hasNext) return std::nullopt;
      word += typed[++i];
    } else {
      word += c;
    }
  }
  if (quote) return std::nullopt;
  return word;
}

// A file dragged into a terminal arrives quoted or with its blanks escaped;
// a path that names a file as typed is taken as it is.
std::string pathOf(const std::string& typed) {
  const auto literal = expandHome(typed);
  struct stat status {};
  if (::lstat(literal.c_str(), &status) == 0) return literal;
  return expandHome(shellWord(typed).value_or(typed));
}

// What a file that is not a regular one is, in words.
std::string kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

class OpenFile {
public:
  explicit OpenFile(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }

private:
  int fd_;
};

AnswerFileProblem systemProblem(const std::string& path, const char* doing) {
  return {"cannot " + std::string(doing) + " " + path + ": " + std::strerror(errno)};
}

}  // namespace

std::variant<AnswerFile, AnswerFileProblem> readAnswerFile(const std::string& typed) {
  const auto path = pathOf(typed);
  const auto name = std::filesystem::path(path).filename().string();
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return systemProblem(path, "open");
  if (!S_ISREG(status.st_mode)) return AnswerFileProblem{path + " is " + kindOf(status.st_mode) + ", not a file"};
  const auto extension = std::filesystem::path(path).extension().string();
  if (extension.empty() || talvik::fileFormatForFileExtension(extension.substr(1)) == talvik::FileFormat::unsupported) {
    return AnswerFileProblem{"the chat takes " + std::string(acceptedFileTypes) + " files, not " + name};
  }
  // Opened and checked again: the path may have changed hands since.
  OpenFile file(path);
  if (file.fd() < 0) return systemProblem(path, "open");
  if (::fstat(file.fd(), &status) != 0) return systemProblem(path, "read");
  if (!S_ISREG(status.st_mode)) return AnswerFileProblem{path + " is " + kindOf(status.st_mode) + ", not a file"};
  if (static_cast<std::uintmax_t>(status.st_size) > AttachmentRequest::maximumPayloadSize) {
    return AnswerFileProblem{std::string(AttachmentRequest::payloadTooLargeText) + " " + name + " has " +
                             std::to_string(status.st_size) + " bytes."};
  }
  AnswerFile answer{name, {}};
  answer.bytes.resize(static_cast<std::size_t>(status.st_size));
  std::size_t done = 0;
  // A file that grows while it is read is taken as it was when it was opened.
  while (done < answer.bytes.size()) {
    const auto count = ::read(file.fd(), answer.bytes.data() + done, answer.bytes.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return systemProblem(path, "read");
    if (count == 0) break;
    done += static_cast<std::size_t>(count);
  }
  answer.bytes.resize(done);
  return answer;
}

}  // namespace chatcli
