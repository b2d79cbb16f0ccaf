#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "gif/GifParseError.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/ImageSource.hpp"

namespace gif {

// One loop of a GIF laid out on equal display slots.
struct DisplayOrder {
  std::vector<std::int64_t> displayOrder;  // the GIF frame shown in each slot, in playing order
  std::optional<std::int64_t> imageCount;  // slots in one loop (absent without frames)
  std::int64_t displayRefreshFactor = 0;   // display refreshes per slot
  bool operator==(const DisplayOrder&) const = default;
};

// A loop may hold at most this many slots (over nine minutes of the finest
// slots); a crafted delay list could otherwise ask for hundreds of millions.
inline constexpr std::int64_t maximumSlotCount = 1 << 16;

// Each frame's delay in seconds: the unclamped delay when it is at least
// 1e-6, else the clamped one.
std::variant<std::vector<float>, GifParseError> frameDelays(const ui::ImageSource& source);

// Resamples the delays onto the coarsest slot length that drops few enough
// frames for the level of integrity. Slots are laid out for 120 refreshes a
// second on a 120 Hz screen and for 60 on every other. Positions that are
// not finite, negative or beyond maximumSlotCount give `noTimingInfo`.
std::variant<DisplayOrder, GifParseError> displayOrder(const std::vector<float>& delays, float levelOfIntegrity,
                                                       int maximumFramesPerSecond);

// Memory of `imageCount` decoded slots of `size` pixels, in units of
// 1,000,000 bytes; nothing when the product does not fit in 64 bits.
std::optional<std::int64_t> memoryEstimate(ui::Size size, std::int64_t imageCount);

}  // namespace gif
