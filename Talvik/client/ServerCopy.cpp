#include "Talvik/client/ServerCopy.hpp"

#include <chrono>
#include <cmath>

namespace talvik {

bool hasWordsOfUserText(const ChatMessage& copy, const ChatMessage& held) {
  return copy.sender == ChatMessageSender::user && held.sender == ChatMessageSender::user && held.isFromUser &&
         held.text == copy.text;
}

bool isServerCopyOfUserText(const ChatMessage& copy, const ChatMessage& held) {
  if (!hasWordsOfUserText(copy, held)) return false;
  const auto apart = std::chrono::duration<double>(copy.createdAsDate - held.createdAsDate).count();
  return std::fabs(apart) < userTextCopyWindow;
}

}  // namespace talvik
