#pragma once

#include "Talvik/model/conversation/ChatMessage.hpp"

namespace talvik {

// How far apart a user's text and the server's copy of it may be stamped:
// the echo carries the device's time, the copy the server's.
inline constexpr double userTextCopyWindow = 30.0;  // seconds

// Whether `copy`, a message the server sent, may be its copy of `held`, a
// text the user wrote here: both the user's, the same text, stamped less
// than the window apart.
bool isServerCopyOfUserText(const ChatMessage& copy, const ChatMessage& held);

}  // namespace talvik
