#pragma once

#include <functional>
#include <string>

#include "Talvik/core/Promise.hpp"

namespace talvik {

// Asks the chat backend to sign a subscription of the connection `socketId`
// to `channelName` ("auth/pusher"); fulfils with the signature.
using PusherAuthorizer =
    std::function<Promise<std::string>(const std::string& socketId, const std::string& channelName)>;

}  // namespace talvik
