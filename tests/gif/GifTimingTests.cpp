/*
 * Checks the arithmetic that turns a GIF's metadata into a playing order, with no view or manager
 * involved. frameDelays reads one delay per frame from an image source, and displayOrder turns the
 * delays into slots of equal length, given as a frame index per slot, a slot count and the number
 * of refreshes each slot lasts. memoryEstimate then gives the cost of holding a picture for every
 * slot. Input that cannot be used comes back as a GifParseError or an empty optional, not as an
 * exception.
 */
#include "gif/GifTiming.hpp"
#include "gif/LevelOfIntegrity.hpp"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

namespace gif {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// A refusal is reported as a failure and replaced by an empty order, so a table of cases goes on
// to its next row instead of ending in the exception std::get would throw.
DisplayOrder orderOf(const std::vector<float>& delays, float level, int framesPerSecond = 60) {
  auto result = displayOrder(delays, level, framesPerSecond);
  EXPECT_TRUE(std::holds_alternative<DisplayOrder>(result));
  return std::holds_alternative<DisplayOrder>(result) ? std::get<DisplayOrder>(result) : DisplayOrder{};
}

struct OrderCase {
  const char* name;
  std::vector<float> delays;
  float level;
  int framesPerSecond;
  DisplayOrder expected;
};

// A frame's slots run between the whole slot positions of its start and end times. With 0.07 s
// frames and 0.1 s slots the ends fall at 0, 1, 2, 2, 3, 4, 4, 5, 6, 7, so frames 0, 3 and 6 get
// no slot. Three lost out of ten is within the five that level 0.5 allows.
TEST(DisplayOrderTest, SlotsFollowTheCoarsestFactorThatDropsFewEnoughFrames) {
  const std::vector<float> tenOf70ms(10, 0.07f);
  // At 6 refreshes a slot the first frame ends at half a slot and is lost, which five frames may
  // not afford at the default level. At 3 refreshes the ends fall on slots 1, 3, 5, 7 and 9, and
  // nothing is lost.
  const std::vector<float> fiveFrames{0.05f, 0.1f, 0.1f, 0.1f, 0.1f};
  std::vector<float> tenFrames{0.05f};
  // Ten frames may lose one at the default level, so the same short first frame is dropped here
  // and the coarser factor 6 is kept.
  tenFrames.insert(tenFrames.end(), 9, 0.1f);
  const OrderCase cases[] = {
      {"0.1 0.1 0.2 at 60 Hz", {0.1f, 0.1f, 0.2f}, LevelOfIntegrity::defaultLevel, 60, {{0, 1, 2, 2}, 4, 6}},
      {"0.1 0.1 0.2 at 120 Hz", {0.1f, 0.1f, 0.2f}, LevelOfIntegrity::defaultLevel, 120, {{0, 1, 2, 2}, 4, 12}},
      {"other rates lay out for 60", {0.1f, 0.1f, 0.2f}, LevelOfIntegrity::defaultLevel, 90, {{0, 1, 2, 2}, 4, 6}},
      {"one frame of 0.1 s", {0.1f}, LevelOfIntegrity::defaultLevel, 60, {{0}, 1, 6}},
      {"ten frames of 0.07 s at 0.5 drop three",
       tenOf70ms,
       LevelOfIntegrity::lowForManyGifs,
       60,
       {{1, 2, 4, 5, 7, 8, 9}, 7, 6}},
      {"default: five frames may lose none",
       fiveFrames,
       LevelOfIntegrity::defaultLevel,
       60,
       {{0, 1, 1, 2, 2, 3, 3, 4, 4}, 9, 3}},
      {"default: ten frames may lose one",
       tenFrames,
       LevelOfIntegrity::defaultLevel,
       60,
       {{1, 2, 3, 4, 5, 6, 7, 8, 9}, 9, 6}},
      {"level 0 takes the first factor", {0.1f, 0.1f, 0.2f}, 0.0f, 60, {{}, 0, 60}},
      {"levels below 0 act as 0", {0.1f, 0.1f, 0.2f}, -0.5f, 60, {{}, 0, 60}},
      {"level 1 ends at factor 1 when every factor loses a frame",
       {0.01f, 0.01f},
       LevelOfIntegrity::highestNoFrameSkipping,
       60,
       {{1}, 1, 1}},
      {"levels above 1 act as 1", {0.1f, 0.1f, 0.2f}, 1.5f, 60, {{0, 1, 2, 2}, 4, 6}},
      {"all delays 0: no slot, last factor", {0.0f, 0.0f}, LevelOfIntegrity::defaultLevel, 60, {{}, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(orderOf(c.delays, c.level, c.framesPerSecond), c.expected);
  }
}

TEST(DisplayOrderTest, ToleranceIsSinglePrecision) {
  // 1 - 0.8f is just under 0.2, so five frames allow just under one lost frame.
  EXPECT_LT(5.0f * (1.0f - LevelOfIntegrity::defaultLevel), 1.0f);
  EXPECT_GE(10.0f * (1.0f - LevelOfIntegrity::defaultLevel), 1.0f);
  EXPECT_EQ(LevelOfIntegrity::lowForTooManyGifs, 0.2f);
  EXPECT_EQ(LevelOfIntegrity::superLowForSlideShow, 0.1f);
}

TEST(DisplayOrderTest, PositionsThatAreNotFiniteOrOutOfRangeAreRefused) {
  const float infinity = std::numeric_limits<float>::infinity();
  const auto cap = static_cast<float>(maximumSlotCount);
  const struct {
    const char* name;
    std::vector<float> delays;
  } refused[] = {
      {"not a number", {0.1f, std::nanf("")}},
      {"infinite", {infinity}},
      {"sum overflows to infinity", {3e38f, 3e38f}},
      {"beyond 64 bits", {1e30f}},
      {"negative", {0.1f, -0.5f}},
      {"one slot beyond the cap", {cap + 1}},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    auto result = displayOrder(c.delays, LevelOfIntegrity::defaultLevel, 60);
    ASSERT_TRUE(std::holds_alternative<GifParseError>(result));
    EXPECT_EQ(std::get<GifParseError>(result), GifParseError::noTimingInfo);
  }
  // The cap itself is still a loop: one-second slots, one frame filling them all.
  auto atCap = orderOf({cap}, LevelOfIntegrity::defaultLevel);
  EXPECT_EQ(atCap.imageCount, maximumSlotCount);
  EXPECT_EQ(atCap.displayRefreshFactor, 60);
  EXPECT_EQ(atCap.displayOrder.size(), static_cast<std::size_t>(maximumSlotCount));
}

// Builds a 2 x 2 frame that has a GIF dictionary; an empty optional stands for a delay the
// dictionary does not hold.
ui::ScriptedImageSource::Frame timed(std::optional<double> clamped, std::optional<double> unclamped) {
  return {ui::ImageProperties{2, 2, ui::GifFrameProperties{clamped, unclamped}}, std::nullopt};
}

TEST(FrameDelaysTest, UnclampedDelayWinsFromOneMicrosecond) {
  ui::ScriptedImageSource source({
      timed(0.1, 0.0),   // unclamped 0: the clamped delay
      timed(0.1, 0.05),  // unclamped used although the clamped one differs
      timed(0.1, 1e-7),  // below 1e-6: the clamped delay
      timed(0.0, 1e-7),  // ... whatever it is, 0 included
      timed(0.2, std::nullopt),
      timed(0.1, std::nanf("")),
  });
  auto delays = frameDelays(source);
  ASSERT_TRUE(std::holds_alternative<std::vector<float>>(delays));
  EXPECT_THAT(std::get<std::vector<float>>(delays), ElementsAre(0.1f, 0.05f, 0.1f, 0.0f, 0.2f, 0.1f));
}

TEST(FrameDelaysTest, MissingMetadataNamesTheFirstStepThatFails) {
  using Frame = ui::ScriptedImageSource::Frame;
  const Frame noProperties{std::nullopt, std::nullopt};
  const Frame noGif{ui::ImageProperties{2, 2, std::nullopt}, std::nullopt};
  const Frame noDelay = timed(std::nullopt, std::nullopt);
  const Frame good = timed(0.1, 0.1);
  // The metadata is checked in passes over all frames, not frame by frame. In the second row frame
  // 0 lacks its GIF dictionary, but the missing properties of frame 1 are reported; in the third,
  // a missing dictionary in frame 1 comes before the missing delay in frame 0.
  const struct {
    const char* name;
    std::vector<Frame> frames;
    GifParseError expected;
  } cases[] = {
      {"no frames", {}, GifParseError::noImages},
      {"properties are read for all frames first", {noGif, noProperties}, GifParseError::noProperties},
      {"then the GIF dictionaries", {noDelay, noGif}, GifParseError::noGifDictionary},
      {"then the delays", {good, noDelay}, GifParseError::noTimingInfo},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto delays = frameDelays(ui::ScriptedImageSource(c.frames));
    ASSERT_TRUE(std::holds_alternative<GifParseError>(delays));
    EXPECT_EQ(std::get<GifParseError>(delays), c.expected);
  }
}

TEST(MemoryEstimateTest, CountsEverySlotAndRefusesOverflow) {
  // Four bytes a pixel, in whole millions: 500 x 500 x 4 x 30 = 30,000,000 bytes gives 30, and 2 x
  // 2 x 4 x 4 = 64 bytes gives 0.
  EXPECT_EQ(memoryEstimate({500, 500}, 30), 30);
  EXPECT_EQ(memoryEstimate({2, 2}, 4), 0);
  EXPECT_EQ(memoryEstimate({1000, 999.9}, 1), 3);  // 3,999,600 bytes, truncated
  EXPECT_EQ(memoryEstimate({1e10, 1e10}, 1), std::nullopt);
  // One such picture is 4e12 bytes and fits; only the product with the slot count, 4e19, passes
  // the 64-bit limit of about 9.2e18.
  EXPECT_EQ(memoryEstimate({1e6, 1e6}, 10'000'000), std::nullopt);
  EXPECT_EQ(memoryEstimate({std::nan(""), 2}, 1), std::nullopt);
}

TEST(GifParseErrorTest, Descriptions) {
  EXPECT_EQ(localizedDescription(GifParseError::invalidFilename), "Invalid file name");
  for (auto error : {GifParseError::noImages, GifParseError::noProperties, GifParseError::noGifDictionary,
                     GifParseError::noTimingInfo})
    EXPECT_EQ(localizedDescription(error), "Invalid gif file ");
  EXPECT_EQ(failureReason(GifParseError::noImages), std::nullopt);
}

}  // namespace
}  // namespace gif
