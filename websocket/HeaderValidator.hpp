#pragma once

#include <optional>
#include <string>

#include "websocket/Data.hpp"
#include "websocket/Error.hpp"

namespace websocket {

class HeaderValidator {
public:
  virtual ~HeaderValidator() = default;
  // Nothing when the upgrade response's headers are valid for the key sent.
  virtual std::optional<Error> validate(const Headers& headers, const std::string& key) = 0;
};

}  // namespace websocket
