#pragma once

#include "Talvik/model/conversation/ChatMessage.hpp"

namespace talvik {

// How far apart a user's text and the server's copy of it may be stamped:
// the echo carries the device's time, the copy the server's.
inline constexpr double userTextCopyWindow = 30.0;  // seconds

// Whether `copy`, a message the server sent, has the words of `held`, a text
// the user wrote here: both the user's and the same text, whenever stamped.
bool hasWordsOfUserText(const ChatMessage& copy, const ChatMessage& held);

// Whether `copy` may be the server's copy of `held`, a text the user wrote
// here whose send is no longer waiting for its answer: its words, stamped
// less than the window apart. An echo still waiting is the copy's whatever
// the two stamps say: the text may have waited its turn behind a slow send,
// and the device's clock may be off the server's.
bool isServerCopyOfUserText(const ChatMessage& copy, const ChatMessage& held);

}  // namespace talvik
