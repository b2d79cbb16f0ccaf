/*
 * Names the byte, header and URL types that the websocket code shares, and adds small helpers for
 * payloads.
 */
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/http/HeaderMap.hpp"
#include "platform/net/http/URLRequest.hpp"

namespace websocket {

using Data = std::vector<std::uint8_t>;
using Headers = platform::net::HeaderMap;
using URL = platform::URL;
using URLRequest = platform::net::URLRequest;

// Copies the characters byte for byte, without a terminating zero or an encoding check.
inline Data toData(std::string_view text) { return Data(text.begin(), text.end()); }

// "12 bytes", the way payloads appear in logs.
inline std::string describe(const Data& data) { return std::to_string(data.size()) + " bytes"; }

}  // namespace websocket
