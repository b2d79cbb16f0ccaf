#pragma once

#include "Talvik/client/ChatContext.hpp"
#include "Talvik/client/TalvikRuntime.hpp"

namespace talvik::testing {

// What the running runtime hands the screens it makes; tests make screens with it.
inline ChatContext runningChat() { return TalvikRuntime::current()->chatContext(); }

}  // namespace talvik::testing
