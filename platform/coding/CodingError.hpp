#pragma once

#include <exception>
#include <string>

namespace platform::coding {

// The one failure of decoding and encoding: where it happened (the coding path,
// for example "messages[3].sender"; empty at the root) and why.
class CodingError : public std::exception {
public:
  enum class Kind {
    keyNotFound,    // a required key is missing
    valueNotFound,  // a required value is null
    typeMismatch,   // a value of another JSON type
    dataCorrupted,  // right type, unusable value: not JSON, fraction, out of range, unknown raw value
    invalidValue,   // a value that cannot be written as JSON
  };

  CodingError(Kind kind, std::string path, std::string reason);

  Kind kind() const noexcept { return kind_; }
  const std::string& path() const noexcept { return path_; }
  const std::string& reason() const noexcept { return reason_; }
  // path + ": " + reason
  const char* what() const noexcept override { return what_.c_str(); }

private:
  Kind kind_;
  std::string path_;
  std::string reason_;
  std::string what_;
};

}  // namespace platform::coding
