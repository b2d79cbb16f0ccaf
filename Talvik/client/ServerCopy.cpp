/*
 * Compares senders and exact, case-sensitive text; ids play no part, and `isFromUser` counts only
 * for `held`.
 */
#include "Talvik/client/ServerCopy.hpp"

namespace talvik {

bool hasWordsOfUserText(const ChatMessage& copy, const ChatMessage& held) {
  return copy.sender == ChatMessageSender::user && held.sender == ChatMessageSender::user && held.isFromUser &&
         held.text == copy.text;
}

}  // namespace talvik
