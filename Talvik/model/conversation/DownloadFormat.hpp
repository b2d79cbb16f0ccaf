#pragma once

#include <cstdint>

namespace talvik {

// The format of a downloaded chat transcript.
enum class DownloadFormat : std::uint8_t { html = 0, json = 1 };

}  // namespace talvik
