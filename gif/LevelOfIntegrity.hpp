#pragma once

namespace gif {

// How many GIF frames may be dropped for longer display slots: 1 drops none,
// lower values allow that share of the frames to go. Single precision, as
// the slot arithmetic that reads them.
struct LevelOfIntegrity {
  static constexpr float highestNoFrameSkipping = 1.0f;
  static constexpr float defaultLevel = 0.8f;
  static constexpr float lowForManyGifs = 0.5f;
  static constexpr float lowForTooManyGifs = 0.2f;
  static constexpr float superLowForSlideShow = 0.1f;
};

}  // namespace gif
