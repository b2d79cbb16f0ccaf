#include <gtest/gtest.h>
// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>
#include <jpeglib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/platform/ui/UiTestSupport.hpp"
#include "platform/graphics/Bundle.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/graphics/ImageCodec.hpp"
#include "platform/graphics/ImageContext.hpp"
#include "platform/graphics/ImageSource.hpp"
#include "platform/ui/app/SvgRenderer.hpp"
#include "tests/support/GifWriter.hpp"

using namespace ui;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bitmap gradient(int width, int height) {
  Bitmap bitmap = Bitmap::make(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* pixel = bitmap.pixel(x, y);
      pixel[0] = static_cast<std::uint8_t>(x * 40);
      pixel[1] = static_cast<std::uint8_t>(y * 40);
      pixel[2] = 200;
      pixel[3] = static_cast<std::uint8_t>(255 - x * 10);
    }
  return bitmap;
}

Bitmap solid(int width, int height, std::array<std::uint8_t, 4> color) {
  Bitmap bitmap = Bitmap::make(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) std::copy(color.begin(), color.end(), bitmap.pixel(x, y));
  return bitmap;
}

std::array<std::uint8_t, 4> at(const Bitmap& bitmap, int x, int y) {
  const auto* pixel = bitmap.pixel(x, y);
  return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

using talvik::test::GifFrame;
using talvik::test::writeGif;

const std::array<std::uint8_t, 4> red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, clear{0, 0, 0, 0};

// A 16 x 16 JPEG of one colour, written with libjpeg at full quality.
struct JpegRecipe {
  J_COLOR_SPACE input = JCS_RGB;
  std::vector<std::uint8_t> color{255, 0, 0};  // one sample per input component
  J_COLOR_SPACE stored = JCS_YCbCr;
  bool adobeMarker = false;
  int scans = 0;  // progressive with this many scans when above 0
};

// The DC of all components first, then one AC coefficient of one component a scan.
std::vector<jpeg_scan_info> manyScans(int components, int count) {
  std::vector<jpeg_scan_info> scans{{components, {0, 1, 2, 3}, 0, 0, 0, 0}};
  for (int k = 1; k <= 63; ++k)
    for (int c = 0; c < components; ++c)
      if (static_cast<int>(scans.size()) < count) scans.push_back({1, {c}, k, k, 0, 0});
  return scans;
}

Bytes writeJpeg(const JpegRecipe& recipe) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = info.image_height = 16;
  info.input_components = static_cast<int>(recipe.color.size());
  info.in_color_space = recipe.input;
  jpeg_set_defaults(&info);
  jpeg_set_colorspace(&info, recipe.stored);
  info.write_Adobe_marker = recipe.adobeMarker;
  jpeg_set_quality(&info, 100, TRUE);
  std::vector<jpeg_scan_info> script;
  if (recipe.scans > 0) {
    script = manyScans(info.num_components, recipe.scans);
    info.scan_info = script.data();
    info.num_scans = static_cast<int>(script.size());
  }
  jpeg_start_compress(&info, TRUE);
  std::vector<std::uint8_t> row;
  for (int x = 0; x < 16; ++x) row.insert(row.end(), recipe.color.begin(), recipe.color.end());
  while (info.next_scanline < info.image_height) {
    JSAMPROW line = row.data();
    jpeg_write_scanlines(&info, &line, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

bool isNear(std::array<std::uint8_t, 4> color, std::array<std::uint8_t, 4> expected) {
  for (int i = 0; i < 4; ++i)
    if (std::abs(color[i] - expected[i]) > 3) return false;
  return true;
}

std::filesystem::path makeTemporaryDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "talvik-images-XXXXXX").string();
  return mkdtemp(pattern.data());
}

}  // namespace

TEST(ImageCodecTest, PngRoundTripKeepsEveryPixel) {
  Bitmap original = gradient(5, 3);
  auto png = ImageCodec::encodePNG(original);
  ASSERT_TRUE(png);
  auto decoded = ImageCodec::decodePNG(*png);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->bitmap, original);

  auto image = Image::fromData(*png, 2);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->typeIdentifier(), uti::png);
  EXPECT_EQ(image->size(), (Size{2.5, 1.5}));
  EXPECT_EQ(image->provenance().kind, ImageProvenance::Kind::decodedData);
  EXPECT_EQ(Image::fromData(*image->pngData())->bitmap(), original);
}

TEST(ImageCodecTest, JpegRoundTripIsCloseAndFollowsQuality) {
  Bitmap original = solid(16, 16, {200, 100, 50, 255});
  auto image = Image::fromBitmap(original);
  auto good = image->jpegData(0.9);
  EXPECT_EQ(image->lastJPEGQuality(), 0.9);
  auto poor = image->jpegData(0.1);
  ASSERT_TRUE(good && poor);
  auto decoded = Image::fromData(*good);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->typeIdentifier(), uti::jpeg);
  auto pixel = at(*decoded->bitmap(), 8, 8);
  EXPECT_NEAR(pixel[0], 200, 6);
  EXPECT_NEAR(pixel[1], 100, 6);
  EXPECT_NEAR(pixel[2], 50, 6);
  EXPECT_EQ(pixel[3], 255);

  Bitmap noisy = gradient(32, 32);
  auto fine = Image::fromBitmap(noisy)->jpegData(1.0), coarse = Image::fromBitmap(noisy)->jpegData(0.1);
  EXPECT_GT(fine->size(), coarse->size());
  EXPECT_FALSE(Image::make()->jpegData(0.8));
}

TEST(ImageCodecTest, UnreadableDataGivesNoImage) {
  Bytes png = *ImageCodec::encodePNG(gradient(4, 4));
  Bytes jpeg = *ImageCodec::encodeJPEG(gradient(4, 4), 0.8);
  // A PNG header claiming 100000 x 100000 pixels.
  Bytes hugePng = png;
  for (int i : {16, 20}) {
    hugePng[i] = 0x00, hugePng[i + 1] = 0x01, hugePng[i + 2] = 0x86, hugePng[i + 3] = 0xA0;
  }
  const struct {
    const char* name;
    Bytes data;
  } cases[] = {
      {"empty", {}},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o'}},
      {"truncated png", Bytes(png.begin(), png.begin() + static_cast<long>(png.size() / 2))},
      {"truncated jpeg", Bytes(jpeg.begin(), jpeg.begin() + 20)},
      {"huge png", hugePng},
      {"gif header only", Bytes{'G', 'I', 'F', '8', '9', 'a'}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Image::fromData(c.data), nullptr) << c.name;
    EXPECT_EQ(ImageSource::create(c.data), nullptr) << c.name;
  }
}

TEST(ImageCodecTest, ProgressivePicturesWithTooManyScansAreRefused) {
  const struct {
    int scans;
    bool decodes;
  } cases[] = {{10, true}, {ImageCodec::maxJPEGScans, true}, {ImageCodec::maxJPEGScans + 1, false}, {190, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scans);
    std::string failure;
    auto decoded = ImageCodec::decodeJPEG(writeJpeg({.scans = c.scans}), &failure);
    ASSERT_EQ(decoded.has_value(), c.decodes);
    if (c.decodes) {
      EXPECT_TRUE(isNear(at(decoded->bitmap, 5, 5), red));
    } else {
      EXPECT_EQ(failure, "more than " + std::to_string(ImageCodec::maxJPEGScans) + " scans");
    }
  }
}

// Inks are given as laid down (0 none, 255 full); pictures with an Adobe
// marker store them inverted, as the programs that make them do.
TEST(ImageCodecTest, FourColourPicturesDecodeToRGB) {
  const struct {
    const char* name;
    J_COLOR_SPACE stored;
    bool adobeMarker;
    std::vector<std::uint8_t> inks;  // C, M, Y, K
    std::array<std::uint8_t, 4> expected;
  } cases[] = {
      {"inverted CMYK, cyan", JCS_CMYK, true, {255, 0, 0, 0}, {0, 255, 255, 255}},
      {"inverted CMYK, red", JCS_CMYK, true, {0, 255, 255, 0}, {255, 0, 0, 255}},
      {"inverted CMYK, half black", JCS_CMYK, true, {0, 0, 0, 128}, {127, 127, 127, 255}},
      {"inverted CMYK, black over yellow", JCS_CMYK, true, {0, 0, 255, 255}, {0, 0, 0, 255}},
      {"inverted YCCK, green", JCS_YCCK, true, {255, 0, 255, 0}, {0, 255, 0, 255}},
      {"plain CMYK without marker, blue", JCS_CMYK, false, {255, 255, 0, 0}, {0, 0, 255, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> stored = c.inks;
    if (c.adobeMarker)
      for (auto& ink : stored) ink = static_cast<std::uint8_t>(255 - ink);
    const Bytes jpeg =
        writeJpeg({.input = JCS_CMYK, .color = stored, .stored = c.stored, .adobeMarker = c.adobeMarker});
    std::string failure;
    auto decoded = ImageCodec::decodeJPEG(jpeg, &failure);
    ASSERT_TRUE(decoded) << failure;
    EXPECT_TRUE(isNear(at(decoded->bitmap, 5, 5), c.expected)) << testing::PrintToString(at(decoded->bitmap, 5, 5));
    auto image = Image::fromData(jpeg);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->typeIdentifier(), uti::jpeg);
  }
}

TEST(ImageCodecTest, ExifOrientationTurnsTheShownPicture) {
  // 2 x 1 pixels: red left, blue right; stored with Exif orientation 6 (turn right).
  Bitmap stored = Bitmap::make(16, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) std::copy_n((x < 8 ? red : blue).begin(), 4, stored.pixel(x, y));
  Bytes jpeg = *ImageCodec::encodeJPEG(stored, 1.0);
  const Bytes exif{0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8,
                   0,    1,    0x01, 0x12, 0,   3,   0,   0,   0, 1, 0,   6,   0, 0,  0, 0, 0, 0};
  jpeg.insert(jpeg.begin() + 2, exif.begin(), exif.end());

  auto image = Image::fromData(jpeg);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->orientation(), ImageOrientation::right);
  EXPECT_EQ(image->size(), (Size{8, 16}));

  ImageContext::begin(image->size(), false, 1);
  image->draw(Rect::make(0, 0, 8, 16));
  auto upright = ImageContext::currentImage();
  ImageContext::end();
  EXPECT_FALSE(ImageContext::isActive());
  ASSERT_TRUE(upright);
  EXPECT_EQ(upright->orientation(), ImageOrientation::up);
  EXPECT_EQ(upright->size(), (Size{8, 16}));
  EXPECT_NEAR(at(*upright->bitmap(), 4, 2)[0], 255, 8);   // the left half is now on top
  EXPECT_NEAR(at(*upright->bitmap(), 4, 13)[2], 255, 8);  // and the right half below
}

TEST(ImageCodecTest, OrientationTable) {
  // A 2 x 1 picture [A B] shown under each orientation.
  Bitmap stored = Bitmap::make(2, 1);
  std::copy(red.begin(), red.end(), stored.pixel(0, 0));
  std::copy(blue.begin(), blue.end(), stored.pixel(1, 0));
  const struct {
    ImageOrientation orientation;
    int width;
    std::array<std::uint8_t, 4> first;  // top left pixel shown
  } cases[] = {
      {ImageOrientation::up, 2, red},           {ImageOrientation::down, 2, blue},
      {ImageOrientation::upMirrored, 2, blue},  {ImageOrientation::downMirrored, 2, red},
      {ImageOrientation::left, 1, blue},        {ImageOrientation::right, 1, red},
      {ImageOrientation::leftMirrored, 1, red}, {ImageOrientation::rightMirrored, 1, blue},
  };
  for (const auto& c : cases) {
    Bitmap shown = upright(stored, c.orientation);
    EXPECT_EQ(shown.width, c.width) << static_cast<int>(c.orientation);
    EXPECT_EQ(at(shown, 0, 0), c.first) << static_cast<int>(c.orientation);
  }
}

TEST(ImageTest, SymbolsTintsAndModesAreRecorded) {
  auto symbol = Image::systemSymbol("xmark", SymbolConfiguration{10, FontWeight::medium});
  ASSERT_TRUE(symbol);
  EXPECT_EQ(symbol->provenance(), (ImageProvenance{ImageProvenance::Kind::systemSymbol, "xmark"}));
  EXPECT_EQ(symbol->symbolConfiguration(), (SymbolConfiguration{10, FontWeight::medium}));
  EXPECT_EQ(symbol->size(), (Size{10, 10}));
  EXPECT_EQ(Image::systemSymbol("no.such.symbol"), nullptr);

  auto tinted = symbol->withTintColor(Color::systemRed());
  EXPECT_NE(tinted, symbol);
  EXPECT_EQ(tinted->tintColor(), Color::systemRed());
  EXPECT_FALSE(symbol->tintColor());
  EXPECT_EQ(tinted->provenance().name, "xmark");
  EXPECT_EQ(symbol->withRenderingMode(ImageRenderingMode::alwaysTemplate)->renderingMode(),
            ImageRenderingMode::alwaysTemplate);
  // Pictures without pixels encode as transparent pictures of their size.
  auto png = symbol->pngData();
  ASSERT_TRUE(png);
  EXPECT_EQ(Image::fromData(*png)->size(), (Size{10, 10}));
}

TEST(ImageTest, BundleFindsNamedResources) {
  auto directory = makeTemporaryDirectory();
  Bytes png = *ImageCodec::encodePNG(gradient(3, 3));
  std::ofstream(directory / "icon_send.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  std::ofstream(directory / "loader.gif") << "GIF89a";
  auto bundle = std::make_shared<Bundle>("test");
  bundle->addDirectory(directory);

  auto image = Image::named("icon_send", bundle);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->provenance(), (ImageProvenance{ImageProvenance::Kind::namedAsset, "icon_send"}));
  EXPECT_EQ(Image::named("icon_missing", bundle), nullptr);
  EXPECT_EQ(bundle->url("loader", "gif"), bundle->url("loader.gif", ""));
  EXPECT_EQ(bundle->url("loader", "gif")->absoluteString(), "file://" + (directory / "loader.gif").string());
  EXPECT_FALSE(bundle->url("loader", "GIF"));
  EXPECT_FALSE(bundle->data("../" + directory.filename().string() + "/loader", "gif"));
  EXPECT_EQ(bundle->data("loader", "gif")->size(), 6u);

  bundle->registerData("config", "json", Bytes{'{', '}'});
  EXPECT_EQ(bundle->data("config", "json"), (Bytes{'{', '}'}));
  EXPECT_FALSE(bundle->url("config", "json"));
  bundle->registerImage("icon_talvik", Image::placeholder({24, 24}));
  EXPECT_EQ(Image::named("icon_talvik", bundle)->size(), (Size{24, 24}));
  bundle->registerNib("ConfirmationWindow", [] { return std::vector<std::shared_ptr<Object>>{View::make()}; });
  EXPECT_EQ(bundle->loadNib("ConfirmationWindow").size(), 1u);
  EXPECT_TRUE(bundle->loadNib("Other").empty());
  std::filesystem::remove_all(directory);
}

TEST(GifSourceTest, FrameDelaysClampedAndUnclamped) {
  const struct {
    std::optional<int> centiseconds;
    std::optional<double> clamped;
    std::optional<double> unclamped;
  } cases[] = {
      {0, 0.1, 0.0},   {1, 0.1, 0.01}, {2, 0.02, 0.02},
      {5, 0.05, 0.05}, {10, 0.1, 0.1}, {std::nullopt, 0.1, std::nullopt},
  };
  std::vector<GifFrame> frames;
  for (const auto& c : cases) frames.push_back({0, 0, 2, 2, {0, 1, 2, 3}, c.centiseconds});
  auto source = ImageSource::create(writeGif(2, 2, frames));
  ASSERT_TRUE(source);
  EXPECT_EQ(source->type(), uti::gif);
  ASSERT_EQ(source->count(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    auto properties = source->properties(i);
    ASSERT_TRUE(properties && properties->gif) << i;
    EXPECT_EQ(properties->pixelWidth, 2);
    EXPECT_EQ(properties->gif->delayTime, cases[i].clamped) << i;
    EXPECT_EQ(properties->gif->unclampedDelayTime, cases[i].unclamped) << i;
  }
  EXPECT_FALSE(source->properties(std::size(cases)));
  EXPECT_FALSE(source->bitmap(std::size(cases)));
}

TEST(GifSourceTest, FramesAreWholePicturesAfterDisposalAndTransparency) {
  // 2 x 1 canvas. Frame 0 paints red, red. Frame 1 paints its right pixel
  // blue and is disposed to the background. Frame 2 paints its left pixel
  // green with index 3 transparent on the right, and restores what was before
  // it. Frame 3 paints nothing visible.
  const std::vector<GifFrame> frames{
      {0, 0, 2, 1, {0, 0}, 10},
      {1, 0, 1, 1, {2}, 10, DISPOSE_BACKGROUND},
      {0, 0, 2, 1, {1, 3}, 10, DISPOSE_PREVIOUS, 3},
      {0, 0, 1, 1, {3}, 10, DISPOSAL_UNSPECIFIED, 3},
  };
  auto source = ImageSource::create(writeGif(2, 1, frames));
  ASSERT_TRUE(source);
  const std::vector<std::array<std::array<std::uint8_t, 4>, 2>> expected{
      {red, red}, {red, blue}, {green, clear}, {red, clear}};
  auto check = [&](std::size_t i) {
    auto frame = source->bitmap(i);
    ASSERT_TRUE(frame) << i;
    EXPECT_EQ(at(*frame, 0, 0), expected[i][0]) << i;
    EXPECT_EQ(at(*frame, 1, 0), expected[i][1]) << i;
  };
  for (std::size_t i = 0; i < frames.size(); ++i) check(i);
  for (std::size_t i : {2u, 0u, 3u, 1u}) check(i);  // out of order composes again

  auto first = Image::fromData(writeGif(2, 1, frames));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->typeIdentifier(), uti::gif);
  EXPECT_EQ(at(*first->bitmap(), 1, 0), red);
}

TEST(GifSourceTest, CraftedSizesAndCountsAreRefused) {
  auto header = [](int width, int height) {
    return Bytes{'G',
                 'I',
                 'F',
                 '8',
                 '9',
                 'a',
                 static_cast<std::uint8_t>(width & 0xFF),
                 static_cast<std::uint8_t>(width >> 8),
                 static_cast<std::uint8_t>(height & 0xFF),
                 static_cast<std::uint8_t>(height >> 8),
                 0,
                 0,
                 0};
  };
  Bytes hugeScreen = header(60000, 60000);
  hugeScreen.push_back(';');
  EXPECT_EQ(ImageSource::create(hugeScreen), nullptr);

  // A small screen with a frame that claims 60000 x 60000 pixels.
  Bytes hugeFrame = header(4, 4);
  const Bytes descriptor{',', 0, 0, 0, 0, 0x60, 0xEA, 0x60, 0xEA, 0, 2, 2, 0x4C, 0x01, 0, ';'};
  hugeFrame.insert(hugeFrame.end(), descriptor.begin(), descriptor.end());
  EXPECT_EQ(ImageSource::create(hugeFrame), nullptr);

  Bytes threeFrames = writeGif(2, 2, std::vector<GifFrame>(3, GifFrame{0, 0, 2, 2, {0, 1, 2, 3}, 10}));
  EXPECT_EQ(ImageSource::create(threeFrames, {.maxFrames = 2}), nullptr);
  EXPECT_EQ(ImageSource::create(threeFrames, {.maxTotalFramePixels = 11}), nullptr);
  EXPECT_EQ(ImageSource::create(threeFrames, {.maxFrames = 3})->count(), 3u);

  Bytes truncated(threeFrames.begin(), threeFrames.end() - 12);
  auto partial = ImageSource::create(truncated);
  ASSERT_TRUE(partial);
  EXPECT_GE(partial->count(), 1u);
  EXPECT_LT(partial->count(), 3u);
}

TEST(GifSourceTest, StillPicturesHaveOneFrameWithoutGifTiming) {
  auto source = ImageSource::create(*ImageCodec::encodePNG(gradient(3, 2)));
  ASSERT_TRUE(source);
  EXPECT_EQ(source->type(), uti::png);
  EXPECT_EQ(source->count(), 1u);
  EXPECT_EQ(source->properties(0), (ImageProperties{3, 2, std::nullopt}));
  auto image = source->image(0);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), (Size{3, 2}));
}

TEST(SvgRendererTest, RendersAtItsOwnSizeAndLoadsNothingOutside) {
  const std::string svg =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="120" height="40"><rect width="60" height="40" fill="#ff0000"/></svg>)";
  EXPECT_EQ(SvgRenderer::intrinsicSize(svg), (Size{120, 40}));
  auto image = SvgRenderer::render(svg, std::nullopt, 2);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), (Size{120, 40}));
  EXPECT_EQ(image->bitmap()->width, 240);
  EXPECT_EQ(at(*image->bitmap(), 10, 10), red);
  EXPECT_EQ(at(*image->bitmap(), 200, 10), clear);

  EXPECT_EQ(SvgRenderer::intrinsicSize(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 30 20"/>)"),
            (Size{30, 20}));
  EXPECT_EQ(SvgRenderer::intrinsicSize(R"(<svg xmlns="http://www.w3.org/2000/svg"/>)"), SvgRenderer::defaultSize);
  EXPECT_FALSE(SvgRenderer::intrinsicSize("not svg"));
  EXPECT_EQ(SvgRenderer::render("<svg", Size{10, 10}), nullptr);
  EXPECT_EQ(SvgRenderer::render(svg, Size{0, 10}), nullptr);

  // A picture on disk referenced by the document stays out of the rendering.
  auto directory = makeTemporaryDirectory();
  Bytes png = *ImageCodec::encodePNG(solid(4, 4, blue));
  std::ofstream(directory / "outside.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  const std::string referencing =
      R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="4" height="4"><image width="4" height="4" xlink:href="file://)" +
      (directory / "outside.png").string() + R"("/></svg>)";
  auto rendered = SvgRenderer::render(referencing);
  ASSERT_TRUE(rendered);
  EXPECT_EQ(at(*rendered->bitmap(), 2, 2), clear);
  std::filesystem::remove_all(directory);
}
