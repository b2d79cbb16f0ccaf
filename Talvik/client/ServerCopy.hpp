#pragma once

#include "Talvik/model/conversation/ChatMessage.hpp"

namespace talvik {

// Whether `copy`, a message the server sent, has the words of `held`, a text
// the user wrote here: both the user's and the same text, whenever stamped.
// Only a text without its server id may take such a copy for its own, and
// only until its send's answer says otherwise.
bool hasWordsOfUserText(const ChatMessage& copy, const ChatMessage& held);

}  // namespace talvik
