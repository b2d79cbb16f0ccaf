#pragma once

#include "Talvik/core/DateUtils.hpp"
#include "platform/coding/Decoder.hpp"

#include <string>
#include <utility>

namespace talvik {

// A backend timestamp field: the text as written and the instant it names. A
// missing or null text, or one that is no server date, fails the record at the
// field's path; a text that does not parse is also printed to the console.
std::pair<std::string, Date> decodeServerDate(const platform::coding::Decoder& field);

// The creation text of a record the library makes itself: now, in UTC, to whole seconds.
std::string utcTimestampNow();

}  // namespace talvik
