#pragma once

namespace talvik {

// The sections of the chat table: every message row, then the typing row
// while the typing indicator shows.
enum class ChatSection { main, typingIndicator };

}  // namespace talvik
