/*
 * Turns a GIF's frame delays into a schedule of equal display slots. The delays are read one per
 * frame and summed into end times, then slot lengths are tried from coarse to fine until few
 * enough frames are lost. Each slot gets the first frame that has not ended before it, so long
 * frames repeat. For example, at 60 refreshes a second and level 1, three delays of 0.5 s lose
 * frames with 60 refreshes per slot (ends 0, 1, 1) and fit with 30 (ends 1, 2, 3).
 */
#include "gif/GifTiming.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>

namespace gif {

namespace {

// Delays arrive as doubles; narrowing one beyond the float range is undefined.
float toFloat(double value) {
  constexpr double largest = std::numeric_limits<float>::max();
  if (value > largest) return std::numeric_limits<float>::infinity();
  if (value < -largest) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

// Refreshes per slot, coarsest first; the first entry is the refresh rate the
// slots are laid out for.
std::span<const int> refreshFactors(int maximumFramesPerSecond) {
  static constexpr std::array<int, 13> factors{120, 60, 30, 20, 15, 12, 10, 6, 5, 4, 3, 2, 1};
  return std::span<const int>(factors).subspan(maximumFramesPerSecond == 120 ? 0 : 1);
}

// Frames that get no slot of their own: those ending in the slot of the frame
// before, and a first frame that ends before the first slot.
float lostFrames(const std::vector<std::int64_t>& positions) {
  // Positions 0, 1, 1 lose two frames: the first for ending at 0, the third for repeating 1.
  float lost = 0;
  if (!positions.empty() && positions.front() == 0) lost += 1;
  for (std::size_t k = 1; k < positions.size(); ++k)
    if (positions[k] == positions[k - 1]) lost += 1;
  return lost;
}

// End positions 2, 2, 5 with five slots give 0, 0, 2, 2, 2; frame 1 ends where frame 0 does and is
// skipped.
std::vector<std::int64_t> slotsOf(const std::vector<std::int64_t>& positions, std::int64_t imageCount) {
  std::vector<std::int64_t> order;
  std::int64_t slot = 1;
  std::size_t frame = 0;
  while (slot <= imageCount && frame < positions.size()) {
    if (positions[frame] >= slot) {
      order.push_back(static_cast<std::int64_t>(frame));
      ++slot;
    } else {
      ++frame;
    }
  }
  return order;
}

}  // namespace

std::variant<std::vector<float>, GifParseError> frameDelays(const ui::ImageSource& source) {
  const std::size_t count = source.count();
  if (count < 1) return GifParseError::noImages;
  std::vector<ui::ImageProperties> properties;
  for (std::size_t index = 0; index < count; ++index) {
    auto frame = source.properties(index);
    if (!frame) return GifParseError::noProperties;
    properties.push_back(std::move(*frame));
  }
  std::vector<ui::GifFrameProperties> timings;
  for (const auto& frame : properties) {
    if (!frame.gif) return GifParseError::noGifDictionary;
    timings.push_back(*frame.gif);
  }
  std::vector<float> delays;
  for (const auto& timing : timings) {
    if (timing.unclampedDelayTime) {
      const float unclamped = toFloat(*timing.unclampedDelayTime);
      // A zero, tiny or NaN value falls through to the clamped delay, which is then required.
      if (unclamped >= 1e-6f) {
        delays.push_back(unclamped);
        continue;
      }
    }
    if (!timing.delayTime) return GifParseError::noTimingInfo;
    delays.push_back(toFloat(*timing.delayTime));
  }
  return delays;
}

std::variant<DisplayOrder, GifParseError> displayOrder(const std::vector<float>& delays, float levelOfIntegrity,
                                                       int maximumFramesPerSecond) {
  const float tolerance = levelOfIntegrity < 1.0f ? 1.0f - std::max(levelOfIntegrity, 0.0f) : 0.0f;
  const std::span<const int> factors = refreshFactors(maximumFramesPerSecond);

  std::vector<float> ends = delays;
  for (std::size_t k = 1; k < ends.size(); ++k) ends[k] = ends[k - 1] + delays[k];

  constexpr float positionBound = static_cast<float>(maximumSlotCount + 1);
  const float frameCount = static_cast<float>(delays.size());
  std::vector<std::int64_t> positions(delays.size());
  std::size_t entry = 0;
  for (;; ++entry) {
    const float slot = static_cast<float>(factors[entry]) / static_cast<float>(factors.front());
    for (std::size_t k = 0; k < ends.size(); ++k) {
      const float position = ends[k] / slot;
      // The negated range test also rejects NaN, and it has to come before the cast, which is
      // undefined for values out of range.
      if (!(position >= 0.0f && position < positionBound)) return GifParseError::noTimingInfo;
      positions[k] = static_cast<std::int64_t>(position);
    }
    // At level 0.5, ten frames may lose five. The finest length, one refresh per slot, is accepted
    // however many it loses.
    if (lostFrames(positions) <= tolerance * frameCount || entry + 1 == factors.size()) break;
  }

  DisplayOrder result;
  result.displayRefreshFactor = factors[entry];
  // The last frame's end, in whole slots, is the loop's length; at 0 the order stays empty.
  if (!positions.empty()) result.imageCount = positions.back();
  if (result.imageCount && *result.imageCount >= 1) result.displayOrder = slotsOf(positions, *result.imageCount);
  return result;
}

// At four bytes a pixel, 500 by 400 pixels in 30 slots take 24,000,000 bytes and give 24. The
// division rounds down, so less than a million gives 0.
std::optional<std::int64_t> memoryEstimate(ui::Size size, std::int64_t imageCount) {
  const double bytes = size.height * size.width * 4.0;
  constexpr double beyondInt64 = 9223372036854775808.0;  // 2^63
  if (!(bytes >= 0 && bytes < beyondInt64)) return std::nullopt;
  std::int64_t total = 0;
  if (__builtin_mul_overflow(static_cast<std::int64_t>(bytes), imageCount, &total)) return std::nullopt;
  return total / 1'000'000;
}

}  // namespace gif
