/*
 * Loads the library's images by name and checks both outcomes. A present asset comes back with its
 * size, a bitmap and a record of its name, while a missing one gives null and one message in the
 * fixture's list of programming errors.
 */
#include "Talvik/ui/kit/FrameworkBundle.hpp"
#include "tests/ui/kit/KitTestSupport.hpp"

namespace talvik::testing {
namespace {

using FrameworkBundleTest = KitTest;

TEST_F(FrameworkBundleTest, EveryNamedAssetLoadsAsANamedImageOfItsSize) {
  struct Case {
    const char* name;
    ui::Size size;
  };
  const Case cases[] = {
      {"icon_no_connection", {20, 20}},
      {"icon_attachment", {24, 24}},
      {"icon_send", {24, 24}},
      {"icon_filled_full_screen", {24, 24}},
      {"icon_filled_link", {24, 24}},
      {"icon_link", {20, 20}},
      {"icon_language", {24, 24}},
      {"icon_restart", {24, 24}},
      {"icon_trash", {24, 24}},
      {"icon_download", {24, 24}},
      {"icon_talvik", {16, 16}},
      {"radio-button", {20, 20}},
      {"radio-button-filled", {20, 20}},
      {"checkbox-unchecked", {20, 20}},
      {"checkbox-checked", {20, 20}},
      {"arrow.up.forward", {20, 20}},
      {"xmark", {20, 20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = frameworkImage(c.name);
    // Fatal, because the checks below dereference the image. One missing asset therefore also ends
    // the test for the names after it.
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), c.size);
    EXPECT_TRUE(image->hasBitmap());
    EXPECT_EQ(image->provenance(), (ui::ImageProvenance{ui::ImageProvenance::Kind::namedAsset, c.name}));
    // Loaded by name through the bundle, as the cells and forms do.
    EXPECT_EQ(ui::Image::named(c.name, frameworkBundle()), image);
  }
}

TEST_F(FrameworkBundleTest, AMissingAssetIsAProgrammingErrorNotAnEmptyImage) {
  EXPECT_FALSE(frameworkImage("icon_that_does_not_exist"));
  // Fatal as well, since front() needs an element.
  ASSERT_EQ(programmingErrors.size(), 1u);
  EXPECT_EQ(programmingErrors.front(), "Image \"icon_that_does_not_exist\" is missing from the library's resources");
  // This error was expected. Left in the list, it would fail the test when the fixture is
  // destroyed.
  programmingErrors.clear();
}

}  // namespace
}  // namespace talvik::testing
