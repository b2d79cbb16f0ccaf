/*
 * Checks the helpers that turn form answers into something to send, show or log: photos become
 * upload requests, stored option values become readable labels, and answers become lines of a
 * debug dump. The functions are called directly, without a form on screen. Most tests walk a table
 * of inputs and expected results, so a new rule is best added as a new row.
 */
#include <gtest/gtest.h>

#include "Talvik/ui/chat/FormSubmission.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "tests/ui/forms/FormFixtures.hpp"

namespace talvik::testing {
namespace {

// The type decides the format: "public.png" stays PNG and anything else, even a type that is no
// image or none at all, becomes JPEG. The first payload byte proves that the data was really
// encoded that way, since PNG data starts with 0x89 and JPEG data with 0xFF.
TEST(FormSubmission, PhotosAreUploadedAsPngOrElseAlwaysAsJpegUnderAJpegName) {
  struct Case {
    const char* name;
    std::optional<std::string> type;
    std::string filename;
    FileFormat format;
    std::string finalName;
    std::uint8_t firstByte;
  };
  // JPEG uploads gain ".jpg" when the name lacks an ending, so "uuid" becomes "uuid.jpg", while
  // "photo.jpeg" is left alone. A PNG keeps "uuid" without any ending.
  const std::vector<Case> cases{
      {"a PNG photo keeps its format and bare name", "public.png", "uuid", FileFormat::png, "uuid", 0x89},
      {"a JPEG photo", "public.jpeg", "uuid", FileFormat::jpeg, "uuid.jpg", 0xFF},
      {"a HEIF photo is re-encoded", "public.heic", "uuid", FileFormat::jpeg, "uuid.jpg", 0xFF},
      {"a bitmap typed as PDF still travels as JPEG", "com.adobe.pdf", "uuid", FileFormat::jpeg, "uuid.jpg", 0xFF},
      {"a bitmap typed as text too", "public.plain-text", "uuid", FileFormat::jpeg, "uuid.jpg", 0xFF},
      {"no type", std::nullopt, "uuid", FileFormat::jpeg, "uuid.jpg", 0xFF},
      {"a name that already ends in .jpeg", "public.jpeg", "photo.jpeg", FileFormat::jpeg, "photo.jpeg", 0xFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = ui::Image::fromBitmap(ui::Bitmap::make(4, 3), 1, ui::ImageOrientation::up, c.type);
    auto request = FormSubmission::createAttachmentRequest(*image, c.filename);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->format, c.format);
    EXPECT_EQ(request->filename, c.finalName);
    // Must stop the test when the payload is empty, because front() on an empty container is
    // undefined.
    ASSERT_FALSE(request->payload.empty());
    EXPECT_EQ(request->payload.front(), c.firstByte);
  }
}

TEST(FormSubmission, APhotoWithoutPixelsGivesNoUpload) {
  platform::ConsoleCapture console;
  // A placeholder has a size but no bitmap behind it, so there is nothing to encode: the result is
  // empty and the reason goes to the console.
  auto image = ui::Image::placeholder({10, 10});
  EXPECT_FALSE(FormSubmission::createAttachmentRequest(*image, "uuid"));
  auto lines = console.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "🐞 ERROR: image.cgImage is nil"), lines.end());
}

TEST(FormSubmission, ChosenValuesAreShownByTheirOptionLabels) {
  auto form = makeForm({withOptions(field("select", "size"), {{"Large", "l"}, {"Small", "s"}}),
                        withOptions(field("radio", "when"), {{"Today", "today"}}),
                        withOptions(field("checkbox", "extras"), {{"Gift wrap", "wrap"}, {"Card", "card"}}),
                        field("text", "name"), field("select", "bare")});
  struct Case {
    std::string slug;
    std::string text;
    std::string shown;
  };
  // Checkbox text is split at commas and each piece trimmed before the lookup: " wrap\t, ,nothing"
  // gives "wrap", a blank and "nothing", of which only the first has an option. A select differs,
  // as its unmatched "xl" is shown unchanged.
  const std::vector<Case> cases{
      {"size", "l", "Large"},
      {"size", "xl", "xl"},  // no option: shown as sent
      {"when", "today", "Today"},
      {"extras", "wrap,card", "Gift wrap, Card"},
      {"extras", " wrap\t, ,nothing", "Gift wrap"},  // a piece without an option is not shown
      {"extras", "card", "Card"},
      {"name", "l", "l"},     // not a choice field
      {"bare", "l", "l"},     // a choice without options
      {"unknown", "l", "l"},  // no such field
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slug + " " + c.text);
    EXPECT_EQ(FormSubmission::displayText(*form, c.slug, c.text), c.shown);
  }
}

TEST(FormSubmission, EachAnswerIsDescribedForTheDebugDump) {
  // 4 by 3 pixels at scale 2 measure 2.0 by 1.5 points, so the last check shows that the dump
  // gives points and not pixels.
  auto image = ui::Image::fromBitmap(ui::Bitmap::make(4, 3), 2);
  EXPECT_EQ(FormSubmission::describe("name", FormFieldValue::text("Kim")), "🐞   - name: .text(\"Kim\")");
  EXPECT_EQ(FormSubmission::describe("tags", FormFieldValue::multipleText({"x", "y"})),
            "🐞   - tags: .multipleText([\"x\", \"y\"])");
  EXPECT_EQ(FormSubmission::describe("doc", FormFieldValue::fileData({1, 2, 3}, "a.pdf")),
            "🐞   - doc: .fileData(filename: \"a.pdf\", size: 3 bytes)");
  EXPECT_EQ(FormSubmission::describe("photo", FormFieldValue::image(image)),
            "🐞   - photo: .image(size: (2.0, 1.5), scale: 2.0)");
}

}  // namespace
}  // namespace talvik::testing
