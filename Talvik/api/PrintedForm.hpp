#pragma once

#include <optional>
#include <string>

#include "json/Object.hpp"
#include "websocket/Data.hpp"
#include "websocket/Error.hpp"

namespace talvik {

// How values print in the realtime log lines: maps as ["key": value] (empty
// [:]), lists as [a, b], texts quoted inside collections, null as <null>,
// bytes as "12 bytes", optionals as Optional(...) or nil.
std::string printedForm(const json::Object& value);
std::string printedForm(const websocket::Headers& headers);
std::string printedForm(const std::optional<websocket::Data>& data);
std::string printedForm(const std::optional<websocket::Error>& error);

}  // namespace talvik
