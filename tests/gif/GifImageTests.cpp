/*
 * Checks that GIF bytes or a named file become an image carrying its source, its raw bytes and a
 * schedule of frames, and what is left on the image when decoding stops early. The decoding tests
 * build GIFs in memory from delays in hundredths of a second and read the result back through
 * gifImageInfo and framesCount. The lookup tests write such GIFs into a temporary directory served
 * by a bundle. The main screen and the main bundle are shared by the whole process, so the
 * fixtures restore them after each test.
 */
#include "gif/GifImage.hpp"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/Console.hpp"
#include "platform/graphics/Bundle.hpp"
#include "platform/graphics/ImageCodec.hpp"
#include "platform/graphics/Screen.hpp"
#include "tests/support/GifWriter.hpp"

namespace gif {
namespace {

using talvik::test::writeTimedGif;
using ::testing::ElementsAre;

// The refresh rate one test sets on the main screen would otherwise change the refresh factors the
// next one computes.
class GifImageTest : public ::testing::Test {
protected:
  void TearDown() override { ui::Screen::main().reset(); }
};

TEST_F(GifImageTest, DecodingSetsSourceBytesOrderAndEstimate) {
  const struct {
    const char* name;
    std::vector<int> centiseconds;
    float level;
    int framesPerSecond;
    // Frame index shown in each slot of the loop; a long frame repeats and a short one may be
    // missing.
    std::vector<std::int64_t> order;
    // The number of slots, and how many screen refreshes each slot lasts.
    std::int64_t imageCount, factor;
  } cases[] = {
      {"0.1 0.1 0.2 at 60 Hz", {10, 10, 20}, LevelOfIntegrity::defaultLevel, 60, {0, 1, 2, 2}, 4, 6},
      {"0.1 0.1 0.2 at 120 Hz", {10, 10, 20}, LevelOfIntegrity::defaultLevel, 120, {0, 1, 2, 2}, 4, 12},
      {"one frame of 0.1 s", {10}, LevelOfIntegrity::defaultLevel, 60, {0}, 1, 6},
      {"ten frames of 0.07 s at 0.5",
       std::vector<int>(10, 7),
       LevelOfIntegrity::lowForManyGifs,
       60,
       {1, 2, 4, 5, 7, 8, 9},
       7,
       6},
      // A delay of 0 reads as the clamped 0.1 s.
      {"zero delay", {0, 10}, LevelOfIntegrity::highestNoFrameSkipping, 60, {0, 1}, 2, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Must precede decoding, as the factor depends on the rate: a 0.1 s slot is 6 refreshes at 60
    // Hz and 12 at 120 Hz. Ten frames of 0.07 s last 0.7 s, so seven such slots remain, each
    // showing the frame due at its end: 0.1 s falls in frame 1, 0.3 s in frame 4, and frames 0, 3
    // and 6 drop out.
    ui::Screen::main().setMaximumFramesPerSecond(c.framesPerSecond);
    const Bytes bytes = writeTimedGif(c.centiseconds);
    auto result = imageWithGifData(bytes, c.level);
    ASSERT_FALSE(result.error);
    auto info = gifImageInfo(*result.image);
    ASSERT_TRUE(info && info->imageSource);
    EXPECT_EQ(info->imageData, bytes);
    EXPECT_EQ(info->displayOrder, c.order);
    EXPECT_EQ(info->imageCount, c.imageCount);
    EXPECT_EQ(info->displayRefreshFactor, c.factor);
    EXPECT_EQ(info->imageSize, 0);  // 2 x 2 pixels
    EXPECT_EQ(framesCount(*result.image), static_cast<std::int64_t>(c.order.size()));
  }
}

TEST_F(GifImageTest, EstimateCountsEverySlotOfTheLoop) {
  // 500 x 500 pixels are 1,000,000 bytes a slot; three seconds take three one-second slots.
  auto result = imageWithGifData(writeTimedGif({300}, 500, 500), LevelOfIntegrity::defaultLevel);
  ASSERT_TRUE(result.image);
  auto info = gifImageInfo(*result.image);
  EXPECT_EQ(info->imageCount, 3);
  EXPECT_EQ(info->imageSize, 3);
}

TEST_F(GifImageTest, BytesThatMakeNoSourceSetNothing) {
  const Bytes notAPicture{'h', 'e', 'l', 'l', 'o'};
  auto image = ui::Image::make();
  // No error is reported here: nullopt alone does not prove that a GIF was set, so the info is
  // checked too.
  EXPECT_EQ(setGifFromData(*image, notAPicture, LevelOfIntegrity::defaultLevel), std::nullopt);
  EXPECT_EQ(gifImageInfo(*image), nullptr);

  auto result = imageWithGifData(notAPicture, LevelOfIntegrity::defaultLevel);
  ASSERT_TRUE(result.image);
  EXPECT_FALSE(result.error);
  EXPECT_EQ(gifImageInfo(*result.image), nullptr);
  EXPECT_TRUE(imageWithImageData(notAPicture, LevelOfIntegrity::defaultLevel)->isEmpty());
}

TEST_F(GifImageTest, AParseErrorKeepsSourceAndBytesAndTheStillPathTakesOver) {
  auto png = *ui::ImageCodec::encodePNG(ui::Bitmap::make(3, 2));
  auto image = ui::Image::make();
  // A PNG does make a source, so the failure comes only after source and bytes are stored; the
  // display order stays unset.
  EXPECT_EQ(setGifFromData(*image, png, LevelOfIntegrity::defaultLevel), GifParseError::noGifDictionary);
  auto info = gifImageInfo(*image);
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->imageSource);
  EXPECT_EQ(info->imageData, png);
  EXPECT_FALSE(info->displayOrder);

  EXPECT_EQ(imageWithGifData(png, LevelOfIntegrity::defaultLevel).error, GifParseError::noGifDictionary);
  auto still = imageWithImageData(png, LevelOfIntegrity::defaultLevel);
  ASSERT_TRUE(still);
  EXPECT_EQ(still->size(), (ui::Size{3, 2}));
  EXPECT_EQ(gifImageInfo(*still), nullptr);
}

TEST_F(GifImageTest, ClearRemovesEveryProperty) {
  auto image = imageWithGifData(writeTimedGif({10, 10}), LevelOfIntegrity::defaultLevel).image;
  clear(*image);
  auto info = gifImageInfo(*image);
  // The info is still read through after clearing, unlike that of an image that never had a
  // source, where it is null.
  EXPECT_FALSE(info->imageSource || info->imageData || info->displayOrder || info->imageCount ||
               info->displayRefreshFactor || info->imageSize);
  EXPECT_EQ(framesCount(*image), 0);
}

class GifResourceTest : public GifImageTest {
protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "talvik-gif-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the string's own writable buffer.
    directory = mkdtemp(pattern.data());
    bundle = std::make_shared<ui::Bundle>("gif-tests");
    bundle->addDirectory(directory);
  }
  // This override replaces the base one, which therefore has to be called for the screen to be
  // reset.
  void TearDown() override {
    std::filesystem::remove_all(directory);
    ui::Bundle::main()->removeAll();
    GifImageTest::TearDown();
  }
  void writeFile(const std::string& name, const Bytes& bytes) {
    // The temporary stream closes at the end of this statement, so the file is complete before any
    // lookup.
    std::ofstream(directory / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  std::filesystem::path directory;
  std::shared_ptr<ui::Bundle> bundle;
};

// A name not ending in ".gif" gets it appended: "other.GIF" finds "other.GIF.gif", while
// "loader.GIF" finds nothing.
TEST_F(GifResourceTest, NamesAreLookedUpWithOrWithoutTheirExtension) {
  writeFile("loader.gif", writeTimedGif({10, 10}));
  writeFile("other.GIF.gif", writeTimedGif({10}));
  const struct {
    std::string name;
    std::optional<GifParseError> error;
    std::int64_t frames;
  } cases[] = {
      {"loader", std::nullopt, 2},
      {"loader.gif", std::nullopt, 2},
      {"other.GIF", std::nullopt, 1},  // the extension test is case-sensitive
      {"missing", GifParseError::invalidFilename, 0},
      {"loader.GIF", GifParseError::invalidFilename, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh capture for each case shows that every lookup, even a failed one, logs exactly one
    // line.
    platform::ConsoleCapture console;
    auto image = ui::Image::make();
    EXPECT_EQ(setGif(*image, c.name, bundle), c.error);
    EXPECT_EQ(framesCount(*image), c.frames);
    EXPECT_THAT(console.lines(), ElementsAre("GIF: " + bundle->debugDescription()));
  }
}

TEST_F(GifResourceTest, NamedImagesFallBackToTheMainBundle) {
  writeFile("loader.gif", writeTimedGif({10}));
  auto gif = imageWithGifName("loader", LevelOfIntegrity::defaultLevel, bundle);
  ASSERT_TRUE(gif.image);
  EXPECT_EQ(framesCount(*gif.image), 1);
  EXPECT_EQ(imageWithGifName("absent", LevelOfIntegrity::defaultLevel, bundle).error, GifParseError::invalidFilename);

  auto placeholder = ui::Image::placeholder({4, 4});
  // Registered in the main bundle only, so finding it through the test's bundle proves the
  // fallback.
  ui::Bundle::main()->registerImage("absent", placeholder);
  EXPECT_EQ(imageWithImageName("absent", LevelOfIntegrity::defaultLevel, bundle), placeholder);
  EXPECT_EQ(imageWithImageName("nowhere", LevelOfIntegrity::defaultLevel, bundle), nullptr);
}

}  // namespace
}  // namespace gif
