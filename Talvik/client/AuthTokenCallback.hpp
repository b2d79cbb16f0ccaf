#pragma once

#include <functional>
#include <string>

#include "Talvik/core/Promise.hpp"

namespace talvik {

// The host's callback for a fresh user token: it gets the chat id and settles
// the promise with the token, or rejects it.
using AuthTokenCallback = std::function<void(const std::string& chatId, Promise<std::string> token)>;

}  // namespace talvik
