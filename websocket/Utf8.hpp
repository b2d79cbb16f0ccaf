#pragma once

#include "platform/foundation/Utf8.hpp"

namespace websocket {

using platform::isValidUtf8;

}  // namespace websocket
