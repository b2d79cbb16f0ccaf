#pragma once

#include <string>

namespace ui {

// A failure the platform reports to a completion: its domain, code and the
// text for people.
struct Error {
  std::string domain;
  int code = 0;
  std::string localizedDescription;
  bool operator==(const Error&) const = default;
};

}  // namespace ui
