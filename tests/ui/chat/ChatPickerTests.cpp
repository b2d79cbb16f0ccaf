/*
 * Opens the chat screen's photo, camera and document pickers and its file preview, simulates what
 * the user picks, and follows the result to the backend or to an alert. A pick passes from the
 * picker to the screen and on to the presenter's upload, which shows up as an attachment/create
 * request; the tests read name and MIME type from there. Refused picks are recognised by their log
 * line or by the upload alert. Picking and uploading are asynchronous, so virtual time must be
 * advanced between an action and its check.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "ChatScreenTestSupport.hpp"
#include "Talvik/api/appearance/LocalizationKey.hpp"
#include "Talvik/model/conversation/AttachmentRequest.hpp"
#include "Talvik/ui/forms/AIPhotoSelection.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/ui/pickers/ItemProvider.hpp"
#include "platform/ui/pickers/PermissionProvider.hpp"
#include "tests/platform/foundation/NamedPipe.hpp"

namespace talvik::testing {
namespace {

class ChatPickerTest : public ChatScreenTest {
protected:
  ChatPickerTest() {
    Session::bot().send(Bot{"Ava", std::nullopt, 0, false});
    showScreen();
    Session::connectionState().send(ChatConnectionState::connected);
    settle();
  }

  // Camera availability and the shared photo selection live outside the fixture and would carry
  // over into the next test. This body runs before the base destructor closes the screen.
  ~ChatPickerTest() override {
    ui::ImagePickerController::resetAvailability();
    AIPhotoSelection::shared()->image_callback = nullptr;
  }

  // Gives null both when nothing is presented and when the presented controller is of another
  // type, so callers assert on the result before they use it.
  template <class Picker>
  std::shared_ptr<Picker> presented() const {
    return std::dynamic_pointer_cast<Picker>(navigationController->presentedViewController());
  }

  // The files announced to the backend, as (name, MIME type).
  std::vector<std::pair<std::string, std::string>> announcedFiles() const {
    // Flattens the requests in call order, since one request can announce several files. The list
    // covers the whole test, so tests that loop over cases compare against an earlier size.
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& call : requestsTo("attachment/create")) {
      const auto body = bodyOf(call);
      for (const auto& file : body["attachments"]) files.emplace_back(file["name"], file["type"]);
    }
    return files;
  }

  std::shared_ptr<ui::DocumentPickerViewController> documentPicker() {
    screen->presentDocumentPicker();
    settle();
    return presented<ui::DocumentPickerViewController>();
  }
  std::filesystem::path pickedFolder() const {
    const auto folder = std::filesystem::path(fileLocations.files) / "picked";
    std::filesystem::create_directories(folder);
    return folder;
  }
  static platform::URL fileURL(const std::filesystem::path& path) {
    return *platform::URL::parse("file://" + path.string());
  }
  // Taps each "Failed to upload file" alert away; how many there were.
  int dismissUploadFailures() {
    int count = 0;
    // The alerts are read anew after each tap, because dismissing one changes what is on screen.
    // An unexpected alert, or a tap that does not land, ends the loop, so the count falls short
    // instead of the test hanging.
    for (auto alerts = ui::Inspector::alertsOnScreen(); !alerts.empty(); alerts = ui::Inspector::alertsOnScreen()) {
      if (alerts.back()->title() != "Failed to upload file" || alerts.back()->message()) break;
      if (!ui::Simulator::tapAlertAction("OK")) break;
      advance(0.5);
      ++count;
    }
    return count;
  }

  // The type string travels with the image as its original format; nullopt stands for a photo
  // whose format is not known. The pixels themselves do not matter to these tests.
  static std::shared_ptr<ui::Image> photo(std::optional<std::string> type) {
    return ui::Image::fromBitmap(ui::Bitmap::make(6, 4), 1, ui::ImageOrientation::up, std::move(type));
  }
};

TEST_F(ChatPickerTest, APickedLibraryPhotoIsUploadedInItsFormatOrAsJpeg) {
  struct Case {
    const char* name;
    std::optional<std::string> type;
    std::optional<std::string> suggestedName;
    std::string uploadedName;  // a prefix when it ends in '-'
    std::string mimeType;
    std::string logLine;
  };
  // PNG and JPEG keep both format and suggested name. The other two rows have no suggested name,
  // so the screen makes one up that starts with "photo-", and the log tells the type it converted
  // from.
  const std::vector<Case> cases{
      {"a PNG keeps its format", "public.png", "cat.png", "cat.png", "image/png",
       "ChatViewController photo library - preserving PNG format"},
      {"a JPEG keeps its format", "public.jpeg", "dog.jpg", "dog.jpg", "image/jpeg",
       "ChatViewController photo library - preserving JPEG format"},
      {"a HEIC photo becomes JPEG", "public.heic", std::nullopt, "photo-", "image/jpeg",
       "ChatViewController photo library - converting to JPEG (original was: public.heic)"},
      {"a photo of no known type", std::nullopt, std::nullopt, "photo-", "image/jpeg",
       "ChatViewController photo library - converting to JPEG (original was: unknown)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    screen->presentPhotoLibraryPicker();
    settle();
    auto picker = presented<ui::PhotoPickerViewController>();
    ASSERT_TRUE(picker);
    // The picker lets the user choose up to five images, yet the screen takes just the first, as
    // the two picks below show.
    EXPECT_EQ(picker->configuration(), (ui::PhotoPickerConfiguration{ui::PhotoPickerFilter::images, 5}));
    const auto before = announcedFiles().size();
    // Drops the lines of earlier cases, so the log check at the end can be met by this pick alone.
    clearStreamedLines();
    // The second pick is a valid PNG under a name of its own, so uploading it as well would raise
    // the announced count by two and fail the check.
    picker->simulatePick({{ui::ItemProvider::withImage(photo(c.type), c.suggestedName), std::nullopt},
                          {ui::ItemProvider::withImage(photo("public.png"), "second.png"), std::nullopt}});
    advance(1.0);

    EXPECT_FALSE(navigationController->presentedViewController()) << "the picker is dismissed";
    const auto files = announcedFiles();
    ASSERT_EQ(files.size(), before + 1) << "only the first pick is uploaded";
    EXPECT_TRUE(files.back().first.starts_with(c.uploadedName)) << files.back().first;
    EXPECT_EQ(files.back().second, c.mimeType);
    EXPECT_TRUE(streamedLine(c.logLine));
  }
}

TEST_F(ChatPickerTest, ACancelledOrFailedPhotoPickUploadsNothing) {
  struct Case {
    const char* name;
    std::vector<ui::PhotoPickerResult> results;
    const char* logLine;
  };
  // An empty result list is how the picker reports a cancel. The other rows fail at two later
  // points: the item offers no image at all, or it offers one and loading it ends in an error.
  const std::vector<Case> cases{
      {"cancelled", {}, "ChatViewController PHPickerViewController cancelled - no results"},
      {"not an image",
       {{ui::ItemProvider::withoutImage(), std::nullopt}},
       "ChatViewController PHPickerViewController - Cannot load as UIImage"},
      {"loading fails",
       {{ui::ItemProvider::failing(ui::Error{"Photos", 3, "gone"}), std::nullopt}},
       "ChatViewController PHPickerViewController - Error loading image: gone"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    screen->presentPhotoLibraryPicker();
    settle();
    presented<ui::PhotoPickerViewController>()->simulatePick(c.results);
    advance(1.0);
    EXPECT_FALSE(navigationController->presentedViewController());
    EXPECT_TRUE(streamedLine(c.logLine));
  }
  // Checked after the loop, so it covers all three cases: these failures are logged, and neither
  // an upload nor an alert follows.
  EXPECT_TRUE(announcedFiles().empty());
  EXPECT_TRUE(ui::Inspector::alertsOnScreen().empty());
}

TEST_F(ChatPickerTest, ACameraPictureIsUploadedAsJpegUnderACameraName) {
  // With no camera available the call must present nothing. This first attempt relies on
  // availability still being at its default, which is why the fixture's destructor resets it.
  screen->presentCamera();
  settle();
  EXPECT_FALSE(navigationController->presentedViewController()) << "no camera on this device";

  // Availability and permission are separate settings; both are in place before the second
  // attempt, so no permission question stands between the call and the picker.
  ui::ImagePickerController::setSourceTypeAvailable(ui::ImagePickerSourceType::camera, true);
  ui::PermissionProvider::shared().setCameraStatus(ui::AuthorizationStatus::authorized);
  screen->presentCamera();
  settle();
  auto picker = presented<ui::ImagePickerController>();
  ASSERT_TRUE(picker);
  ui::ImagePickerInfo info;
  // The picture is marked as PNG, yet the upload must come out as image/jpeg with a .jpg name:
  // unlike a library photo, a camera picture does not keep its format.
  info.originalImage = photo("public.png");
  picker->simulatePick(info);
  advance(1.0);
  const auto files = announcedFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files.front().first.starts_with("camera-")) << files.front().first;
  EXPECT_TRUE(files.front().first.ends_with(".jpg")) << files.front().first;
  EXPECT_EQ(files.front().second, "image/jpeg");
}

TEST_F(ChatPickerTest, TheAttachmentSheetOpensThePickerOfTheChosenSource) {
  struct Case {
    LocalizationKey option;
    std::function<bool()> pickerShown;
  };
  // The checks are stored as functions because the picker does not exist until the option has been
  // tapped.
  const std::vector<Case> cases{
      {LocalizationKey::photoSelectorButton, [this] { return presented<ui::PhotoPickerViewController>() != nullptr; }},
      {LocalizationKey::fileSelectorButton,
       [this] { return presented<ui::DocumentPickerViewController>() != nullptr; }},
  };
  for (const auto& c : cases) {
    const std::string option(defaultText(c.option));
    SCOPED_TRACE(option);
    screen->didPressAttachmentButton();
    settle();
    auto sheets = ui::Inspector::alertsOnScreen();
    ASSERT_EQ(sheets.size(), 1u);
    // The option is found by the default text of its localization key, which is also the title the
    // sheet shows.
    ASSERT_TRUE(sheets.front()->tapAction(option));
    settle();
    EXPECT_TRUE(c.pickerShown());
    // Closes the picker without animation, so that the next round finds the attachment sheet as
    // the one alert on screen.
    navigationController->dismiss(false);
    settle();
  }
}

TEST_F(ChatPickerTest, PickedDocumentsAreUploadedByTheirExtensionAndAnUnreadableOneIsReported) {
  screen->presentDocumentPicker();
  settle();
  auto picker = presented<ui::DocumentPickerViewController>();
  ASSERT_TRUE(picker);
  // The comparison includes order and repeats: image and plain text each occur twice in the
  // expected list.
  EXPECT_EQ(picker->contentTypes(),
            (std::vector<ui::UTType>{ui::UTType::image(), ui::UTType::pdf(), ui::UTType::image(),
                                     ui::UTType::plainText(), ui::UTType::plainText()}));
  EXPECT_TRUE(picker->opensAsCopy());
  EXPECT_FALSE(picker->allowsMultipleSelection());

  const auto folder = std::filesystem::path(fileLocations.files) / "picked";
  std::filesystem::create_directories(folder);
  // The capital extension shows that the format lookup ignores case: REPORT.PDF must be announced
  // as application/pdf. Each stream is a temporary that closes at the end of its statement, so the
  // contents are on disk before the screen reads them.
  std::ofstream(folder / "REPORT.PDF") << "%PDF-1.4";
  std::ofstream(folder / "notes.xyz") << "notes";
  auto fileURL = [&folder](const std::string& name) {
    return *platform::URL::parse("file://" + (folder / name).string());
  };
  // The file in the middle was never created. It accounts for the single alert, while notes.xyz is
  // read in full (5 bytes) and turned down later, by the upload, without an alert.
  screen->didPickDocuments(*picker, {fileURL("REPORT.PDF"), fileURL("missing.txt"), fileURL("notes.xyz")});
  advance(1.0);
  EXPECT_EQ(announcedFiles(), (std::vector<std::pair<std::string, std::string>>{{"REPORT.PDF", "application/pdf"}}));
  // The upload refuses a file no format knows; the screen hands it on as such.
  EXPECT_TRUE(
      streamedLine("ChatPresenter.uploadFile called with data: 5 bytes, filename: notes.xyz, format: unsupported"));
  auto alerts = ui::Inspector::alertsOnScreen();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts.front()->title(), "Failed to upload file");
  EXPECT_FALSE(alerts.front()->message());
  ui::Simulator::tapAlertAction("OK");
  advance(0.5);
}

// A host's own file chooser may hand over any location. Each that is no
// readable file within the upload limit gets the alert, and the documents
// after it are still uploaded.
TEST_F(ChatPickerTest, LocationsThatAreNoReadableFileAreReportedAndTheNextDocumentsGoOn) {
  auto picker = documentPicker();
  ASSERT_TRUE(picker);
  const auto folder = pickedFolder();
  std::ofstream(folder / "first.txt") << "first";
  std::ofstream(folder / "last.txt") << "last";
  std::ofstream(folder / "huge.pdf").close();
  // One byte above the limit, the smallest size that must be refused. Resizing sets the length
  // without writing the data.
  std::filesystem::resize_file(folder / "huge.pdf", AttachmentRequest::maximumPayloadSize + 1);  // sparse
  // The link has an ordinary name and leads to a character device, so a check that looked at the
  // name or at the link itself would miss it.
  std::filesystem::create_symlink("/dev/null", folder / "device.txt");
  std::filesystem::create_directory(folder / "folder.pdf");

  // The two good files sit among four bad ones, so a loop that stopped at a failure would lose
  // first.txt or last.txt. On Linux /proc/self/mem presents itself as a regular file but fails
  // when read from its start, which exercises the read error rather than the file type check.
  screen->didPickDocuments(
      *picker, {fileURL(folder / "folder.pdf"), fileURL(folder / "first.txt"), fileURL(folder / "device.txt"),
                fileURL("/proc/self/mem"), fileURL(folder / "huge.pdf"), fileURL(folder / "last.txt")});
  settle();
  EXPECT_EQ(dismissUploadFailures(), 4);
  // Each refusal says why on the console.
  for (const char* line :
       {"Failed to upload file folder.pdf: not a regular file", "Failed to upload file device.txt: not a regular file",
        "Failed to upload file mem: Input/output error",
        "Failed to upload file huge.pdf: larger than 26214400 bytes"}) {
    EXPECT_EQ(consoleCount(line), 1) << line;
  }
  // The uploads are given time after the alerts are gone; both text files must then be announced,
  // in the order they were picked.
  advance(2.0);
  EXPECT_EQ(announcedFiles(),
            (std::vector<std::pair<std::string, std::string>>{{"first.txt", "text/*"}, {"last.txt", "text/*"}}));
}

TEST_F(ChatPickerTest, APickedNamedPipeIsReportedWithoutWaitingForAWriter) {
  auto picker = documentPicker();
  ASSERT_TRUE(picker);
  // Opening a pipe for reading normally blocks until someone opens it for writing. Nobody does
  // here, so a plain open would hang the test instead of producing the alert.
  const test::NamedPipe pipe(pickedFolder() / "pipe.txt");
  ASSERT_TRUE(pipe.created());
  screen->didPickDocuments(*picker, {fileURL(pickedFolder() / "pipe.txt")});
  settle();
  EXPECT_EQ(dismissUploadFailures(), 1);
  advance(1.0);
  EXPECT_TRUE(announcedFiles().empty());
}

TEST_F(ChatPickerTest, AFilePreviewNeedsTheChatToken) {
  const Attachment pdf{"a-1", "terms.pdf", FileFormat::pdf};
  // A preview without a token must present nothing and leave a log line that names the attachment.
  Session::setChatToken(std::nullopt);
  screen->presentFilePreview(pdf);
  settle();
  EXPECT_FALSE(navigationController->presentedViewController());
  EXPECT_TRUE(
      streamedLine("ChatViewController: Cannot open the file preview of attachment a-1 - the conversation "
                   "has no chat token"));

  Session::setChatToken("chat-token");
  screen->presentFilePreview(pdf);
  advance(0.5);
  // The preview comes wrapped in a navigation controller of its own, so the presented controller
  // is the wrapper and the preview is its top screen.
  auto wrapper = presented<ui::NavigationController>();
  ASSERT_TRUE(wrapper);
  auto preview = std::dynamic_pointer_cast<FilePreviewPlaceholder>(wrapper->topViewController());
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->token(), "chat-token");
}

}  // namespace
}  // namespace talvik::testing
