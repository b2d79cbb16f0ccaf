#pragma once

#include "platform/foundation/Utf8.hpp"

namespace websocket {

using platform::isValidUtf8;
using platform::Utf8Validator;

}  // namespace websocket
