#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace chatcli {

// A file named as a form answer, read whole.
struct AnswerFile {
  std::string name;  // the last part of the path
  std::vector<std::uint8_t> bytes;
};

// The reason a named file cannot be an answer, in words.
struct AnswerFileProblem {
  std::string text;
};

// The kinds of file the chat takes, as the user names them.
extern const char* const acceptedFileTypes;

// Reads the file at `typed` ("~" and "~/..." are the home directory; quotes
// and backslash escapes are read as a shell reads them). Only a
// regular file of an accepted type within the upload limit is taken; it is
// opened without blocking, so a pipe or a device is refused by name instead
// of waiting for a writer.
std::variant<AnswerFile, AnswerFileProblem> readAnswerFile(const std::string& typed);

}  // namespace chatcli
