#pragma once

#include <string>

#include "Talvik/core/Error.hpp"

namespace chatcli {

// Why a request to the chat backend failed, in words rather than the error's code name.
std::string requestProblem(const talvik::Error& error);

}  // namespace chatcli
