/*
 * Runs the upload box of a form through its action sheet and the simulated file and photo pickers.
 * The fixture configures one box, records its three callbacks in members, and keeps the picked
 * files in a directory of its own. A test opens the sheet, takes a source, feeds the picker a
 * result and then checks the callbacks against what the box shows. The pickers are presented on
 * the root controller, so one has to be gone before the next is opened.
 */
#include <filesystem>
#include <fstream>

#include "FormsTestSupport.hpp"
#include "Talvik/model/conversation/FileFormat.hpp"
#include "Talvik/ui/forms/AIFileUpload.hpp"
#include "platform/ui/pickers/DocumentPickerViewController.hpp"
#include "platform/ui/pickers/PhotoPickerViewController.hpp"
#include "tests/platform/foundation/NamedPipe.hpp"
#include "tests/support/Simulator.hpp"

namespace talvik::testing {
namespace {

class FileUploadTest : public FormsTest {
protected:
  // Members are initialised before this body, so the directory path and the box are ready here.
  // The callbacks capture the fixture and add to its lists, which hold what was reported since the
  // test began.
  FileUploadTest() {
    std::filesystem::create_directories(directory);
    upload->configure({"Attach a receipt", true, true});
    upload->fileSelectedCallback = [this](const AIFileUpload::Bytes& data, const std::string& name) {
      reportedFiles.emplace_back(data, name);
    };
    upload->imageSelectedCallback = [this](const std::shared_ptr<ui::Image>& image) { images.push_back(image); };
    upload->selectionClearedCallback = [this] { ++clears; };
    root->view()->addSubview(upload);
  }
  // A test may end with a picker or sheet still open. It is closed and the loop settled while the
  // members that the callbacks write to still exist.
  ~FileUploadTest() override {
    if (root->presentedViewController()) root->dismiss(false);
    settle();
  }

  std::filesystem::path writeFile(const std::string& name, const std::string& content) {
    const auto path = directory / name;
    // The stream is a temporary, so it is closed at the end of this statement and the content is
    // in the file before the path is handed out.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  // Taps the box and the sheet's action with this title.
  void choose(const std::string& title) {
    ui::Simulator::tap(*upload->viewBackground());
    settle();
    // A failed ASSERT leaves this helper but not the test that called it, so the test goes on and
    // later checks may fail as well.
    ASSERT_TRUE(shownAlert());
    ASSERT_TRUE(ui::Simulator::tapAlertAction(title));
    settle();
  }
  template <class Picker>
  std::shared_ptr<Picker> presented() {
    // Gives null both when nothing is presented and when the presented controller is of another
    // type.
    return std::dynamic_pointer_cast<Picker>(root->presentedViewController());
  }
  void pickFile(const std::filesystem::path& path) {
    choose("Files");
    auto picker = presented<ui::DocumentPickerViewController>();
    ASSERT_TRUE(picker);
    picker->simulatePick({path});
    root->dismiss(false);  // the system's file picker closes itself
    settle();
  }
  void pickPhoto(std::shared_ptr<ui::Image> image) {
    choose("Photo Library");
    auto picker = presented<ui::PhotoPickerViewController>();
    ASSERT_TRUE(picker);
    picker->simulatePick({{ui::ItemProvider::withImage(std::move(image)), std::nullopt}});
    // Nothing is dismissed here, unlike in pickFile: the box closes the photo picker itself, as
    // the test of a picker closed without a choice shows.
    advance(1);
  }
  bool showsFile(const std::string& name) const {
    // The name alone proves little, since the label may keep a text while a photo covers its
    // place. The label must be visible, the picture hidden and the remove button on offer.
    return upload->label_title->text() == name && !upload->label_title->isHidden() && upload->imageView->isHidden() &&
           !upload->buttonRemove()->isHidden();
  }

  const std::filesystem::path directory = fileLocations.files / "picked";
  std::shared_ptr<AIFileUpload> upload = std::make_shared<AIFileUpload>();
  std::vector<std::pair<AIFileUpload::Bytes, std::string>> reportedFiles;
  std::vector<std::shared_ptr<ui::Image>> images;
  int clears = 0;
};

TEST_F(FileUploadTest, SheetOffersTheSourcesAndNothingWithoutPermissions) {
  EXPECT_EQ(upload->label_title->text(), "Attach a receipt");
  ui::Simulator::tap(*upload->viewBackground());
  settle();
  auto sheet = shownAlert();
  ASSERT_TRUE(sheet);
  std::vector<std::string> titles;
  for (const auto& action : sheet->actions()) titles.push_back(action->title());
  // The comparison covers the order of the actions as well as their titles.
  EXPECT_EQ(titles, (std::vector<std::string>{"Camera", "Photo Library", "Files", "Cancel"}));
  ui::Simulator::tapAlertAction("Cancel");
  settle();

  // With both permissions off there is no source to offer, so the same tap opens no sheet.
  upload->configure({std::nullopt, false, false});
  ui::Simulator::tap(*upload->viewBackground());
  settle();
  EXPECT_FALSE(shownAlert());
}

TEST_F(FileUploadTest, PickedFileIsShownAndReported) {
  choose("Files");
  auto picker = presented<ui::DocumentPickerViewController>();
  ASSERT_TRUE(picker);
  // The list is compared exactly, so the repeated image and plain text entries are part of what is
  // expected.
  EXPECT_EQ(picker->contentTypes(),
            (std::vector<ui::UTType>{ui::UTType::image(), ui::UTType::pdf(), ui::UTType::image(),
                                     ui::UTType::plainText(), ui::UTType::plainText()}));
  EXPECT_TRUE(picker->opensAsCopy());
  EXPECT_FALSE(picker->allowsMultipleSelection());
  picker->simulatePick({writeFile("receipt.txt", "total 12")});
  settle();
  ASSERT_EQ(reportedFiles.size(), 1U);
  EXPECT_EQ(reportedFiles[0].second, "receipt.txt");
  EXPECT_EQ(std::string(reportedFiles[0].first.begin(), reportedFiles[0].first.end()), "total 12");
  EXPECT_TRUE(showsFile("receipt.txt"));
}

// The picker offers a file only when the form can upload it, which it tells
// by the name's extension: anything else would be taken here and fail to send.
TEST_F(FileUploadTest, PickerOffersOnlyFilesTheFormCanSend) {
  choose("Files");
  auto picker = presented<ui::DocumentPickerViewController>();
  ASSERT_TRUE(picker);
  for (const auto* name : {"photo.jpg", "photo.JPEG", "scan.Png", "Report.PDF", "notes.TXT", "notes.text", "notes.md",
                           "archive.zip", "anim.gif", "README", "photo.jpg.zip"}) {
    // The last extension counts: "photo.jpg.zip" gives ".zip". "README" gives an empty string,
    // which is tested for below because substr(1) on it would throw.
    const auto extension = std::filesystem::path(name).extension().string();
    // The expected answer is taken from the form's own format lookup and not from a list kept
    // here, so the picker is held to whatever that lookup supports.
    const bool sendable =
        fileFormatForFileExtension(extension.empty() ? "" : extension.substr(1)) != FileFormat::unsupported;
    EXPECT_EQ(picker->offers(name), sendable) << name;
  }
}

TEST_F(FileUploadTest, PhotoAndFileReplaceEachOther) {
  pickFile(writeFile("notes.pdf", "%PDF"));
  // Capturing starts after the file was picked, so the lines belong to the photo alone. They are
  // searched for one by one, and other lines may stand between them.
  LogStreamCapture log;
  auto photo = ui::Image::placeholder({40, 30});
  pickPhoto(photo);
  const std::vector<std::string> lines{"PHPickerViewController didFinishPicking called with 1 results",
                                       "PHPickerViewController - Loading image from item provider",
                                       "Photo library image selected successfully"};
  for (const auto& line : lines) {
    EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), line), log.lines.end()) << line;
  }
  // Shared pointers are compared, so the callback must hand over the very image that was picked
  // and not a copy.
  EXPECT_EQ(images, std::vector<std::shared_ptr<ui::Image>>{photo});
  EXPECT_EQ(upload->selectedFileName, std::nullopt);
  EXPECT_EQ(upload->selectedFileData, std::nullopt);
  EXPECT_EQ(upload->imageView->image(), photo);
  EXPECT_FALSE(upload->imageView->isHidden());
  EXPECT_TRUE(upload->label_title->isHidden());

  // The other direction: a file now pushes out the photo. The count of two below is notes.pdf and
  // later.txt.
  pickFile(writeFile("later.txt", "x"));
  EXPECT_EQ(upload->selectedImage, nullptr);
  EXPECT_TRUE(showsFile("later.txt"));
  EXPECT_EQ(reportedFiles.size(), 2U);
}

TEST_F(FileUploadTest, TrashClearsTheChoiceAndSaysSo) {
  pickPhoto(ui::Image::placeholder({10, 10}));
  ui::Simulator::tap(*upload->buttonRemove());
  settle();
  EXPECT_EQ(clears, 1);
  EXPECT_EQ(upload->selectedImage, nullptr);
  EXPECT_EQ(upload->label_title->text(), "Attach a receipt");
  EXPECT_TRUE(upload->buttonRemove()->isHidden());
  EXPECT_TRUE(upload->imageView->isHidden());
  EXPECT_TRUE(console.contains("Clearing selected image from UI"));
}

// Whatever location is picked, what is no readable file within the limit is
// refused with an alert, and the earlier choice stays.
TEST_F(FileUploadTest, UnreadableOrOversizedFilesAreRefusedWithAnAlert) {
  pickFile(writeFile("kept.txt", "kept"));
  const auto large = directory / "large.bin";
  { std::ofstream(large, std::ios::binary) << ""; }
  // Growing an empty file reaches the size without writing the content. One byte over is the
  // smallest size that must be refused.
  std::filesystem::resize_file(large, AIFileUpload::maximumFileSize + 1);
  // Its name ends in .pdf, so the extension cannot give the folder away.
  std::filesystem::create_directory(directory / "folder.pdf");
  // Opening a pipe for reading normally waits for a writer, and there is none here, so the box has
  // to refuse it without getting stuck.
  const test::NamedPipe pipe(directory / "pipe.txt");
  ASSERT_TRUE(pipe.created());

  const struct {
    std::filesystem::path file;
    const char* message;
  } cases[] = {
      {directory / "missing.txt", AIFileUpload::unreadableFileText},
      {directory / "folder.pdf", AIFileUpload::unreadableFileText},
      {directory / "pipe.txt", AIFileUpload::unreadableFileText},
      // Says it holds nothing, and its read fails.
      {"/proc/self/mem", AIFileUpload::unreadableFileText},
      {large, AIFileUpload::fileTooLargeText},
  };
  std::size_t refusals = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.string());
    // Goes straight to the loading step, because the picker is not needed to hand over such
    // locations.
    upload->loadPickedDocument({*platform::URL::parse("file://" + c.file.string())});
    settle();
    auto alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Error");
    EXPECT_EQ(alert->message(), c.message);
    // The log is not emptied between cases, so the expected count rises by one each time, from 1
    // to 5.
    EXPECT_EQ(linesStartingWith("Failed to load file: ").size(), ++refusals);
    // The alert must be gone before the next case, or that case would find this one.
    ui::Simulator::tapAlertAction("Okay");
    settle();
  }
  EXPECT_EQ(reportedFiles.size(), 1U);
  EXPECT_TRUE(showsFile("kept.txt"));
}

TEST_F(FileUploadTest, PhotoPickerClosedWithoutChoiceChangesNothing) {
  // Capturing starts before the sheet is opened and the whole log is compared, so opening the
  // photo picker must log nothing itself.
  LogStreamCapture log;
  choose("Photo Library");
  auto picker = presented<ui::PhotoPickerViewController>();
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->configuration(), (ui::PhotoPickerConfiguration{ui::PhotoPickerFilter::images, 1}));
  // An empty result is how the picker says that it was closed without a choice.
  picker->simulatePick({});
  settle();
  EXPECT_EQ(log.lines, (std::vector<std::string>{"PHPickerViewController didFinishPicking called with 0 results",
                                                 "PHPickerViewController cancelled - no results"}));
  EXPECT_FALSE(root->presentedViewController());
  EXPECT_TRUE(images.empty());
}

}  // namespace
}  // namespace talvik::testing
