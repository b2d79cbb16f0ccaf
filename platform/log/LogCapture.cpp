/*
 * Reduces the captured entries to their message texts, in the same order.
 */
#include "platform/log/LogCapture.hpp"

namespace platform::log {

std::vector<std::string> LogCapture::messages() const {
  std::vector<std::string> messages;
  for (auto& entry : entries()) messages.push_back(entry.message);
  return messages;
}

}  // namespace platform::log
