#pragma once

#include "json/JSON.hpp"

#include <ostream>

namespace json {

// Readable values in test failure messages.
inline void PrintTo(const JSON& value, std::ostream* out) {
  *out << value.rawString({{writingOptionsKeys::castNilToNSNull, true}}).value_or("<unprintable>");
}

}  // namespace json
