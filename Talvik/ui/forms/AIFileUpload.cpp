/*
 * Lets the user attach one photo or one file, kept in selectedImage or in selectedFileName
 * together with selectedFileData. A tap on the box leads through showSourceOptions() to one of
 * three pickers, whose answers return through Pickers or a closure. A photo goes to selectImage()
 * and from there to refreshDisplay(), which draws and reports it; a file goes to
 * handlePickedFile(), which does both itself. Either path empties the fields of the other before
 * it reports, and the closures hold the control weakly because a picker can outlive it.
 */
#include "Talvik/ui/forms/AIFileUpload.hpp"

#include "Talvik/core/LogHelper.hpp"
#include "Talvik/core/QueueExecutor.hpp"
#include "Talvik/model/conversation/FileFormat.hpp"
#include "Talvik/ui/forms/AIPhotoSelection.hpp"
#include "Talvik/ui/forms/ComponentBase.hpp"
#include "Talvik/ui/kit/AIAlert.hpp"
#include "Talvik/ui/kit/AttachmentOptions.hpp"
#include "Talvik/ui/kit/ControlActions.hpp"
#include "Talvik/ui/kit/FrameworkBundle.hpp"
#include "Talvik/ui/kit/PickedImage.hpp"
#include "Talvik/ui/kit/ViewExtensions.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/FileLocations.hpp"
#include "platform/ui/app/Application.hpp"
#include "platform/ui/pickers/DocumentPickerViewController.hpp"
#include "platform/ui/pickers/ImagePickerController.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"
#include "platform/ui/pickers/PhotoPickerViewController.hpp"

namespace talvik {

static_assert(ComponentBase<AIFileUpload>);

namespace {

void log(const std::string& line) { LogHelper::log({line}, nullptr, std::nullopt, ""); }

}  // namespace

// The pickers hold their delegates weakly; this object lives with the
// control and hands their answers to it.
class AIFileUpload::Pickers : public ui::DocumentPickerDelegate, public ui::PhotoPickerViewControllerDelegate {
public:
  explicit Pickers(AIFileUpload& owner) : owner_(&owner) {}

  void didPickDocuments(ui::DocumentPickerViewController&, const std::vector<platform::URL>& urls) override {
    if (auto* upload = owner_.get()) upload->loadPickedDocument(urls);
  }

  // Turns the picker's result into a photo in three steps: load the image, move to the main
  // thread, then dismiss the picker and deliver. When pickedImageProvider() returns nothing, there
  // is no image to load and the method stops there.
  void didFinishPicking(ui::PhotoPickerViewController& picker,
                        const std::vector<ui::PhotoPickerResult>& results) override {
    const auto provider = pickedImageProvider(picker, results, "PHPickerViewController", log);
    if (!provider) return;
    // Copies the weak owner instead of capturing this, so the load can finish after both the
    // control and its Pickers object are gone.
    provider->loadImage([owner = owner_, weakPicker = ui::Weak<ui::PhotoPickerViewController>(&picker)](
                            std::shared_ptr<ui::Image> image, std::optional<ui::Error> error) {
      runOnMain([owner, weakPicker, image, error] {
        // Runs once the picker is dismissed, or directly if it no longer exists. The owner is
        // looked up here and not earlier, because the control may disappear during the load or the
        // dismissal. A failed load logs its error and, having no image, leaves the present choice
        // untouched.
        auto finish = [owner, image, error] {
          if (error) log("PHPickerViewController - Error loading image: " + error->localizedDescription);
          auto* upload = owner.get();
          if (upload && image) {
            log("Photo library image selected successfully");
            upload->selectImage(image);
          } else {
            log("PHPickerViewController - Failed to get image or self reference");
          }
        };
        if (auto* shown = weakPicker.get()) {
          shown->dismiss(true, finish);
        } else {
          finish();
        }
      });
    });
  }

private:
  ui::Weak<AIFileUpload> owner_;
};

// Pickers receives the control while it is still being constructed, which works because its
// constructor merely stores a weak pointer. The body sets up the empty state, with the preview and
// the trash button hidden, the same state refreshDisplay() returns to after a removal.
AIFileUpload::AIFileUpload(ui::Rect frame) : ui::View(frame), pickers_(std::make_shared<Pickers>(*this)) {
  contentView_->setBackgroundColor(ui::Color::clear());
  contentView_->setTag(1);
  contentView_->setClipsToBounds(true);
  contentView_->setUserInteractionEnabled(true);
  contentView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  view_background_->setBackgroundColor(ui::Color::clear());
  view_background_->setTag(1);
  view_background_->layer()->setCornerRadius(12);
  view_background_->setTranslatesAutoresizingMaskIntoConstraints(false);
  label_title->setFont(ui::Font::system(16));
  label_title->setTextColor(ui::Color::black());
  label_title->setTextAlignment(ui::TextAlignment::center);
  label_title->setBackgroundColor(ui::Color::clear());
  label_title->setText("");
  label_title->setTranslatesAutoresizingMaskIntoConstraints(false);
  imageView->setBackgroundColor(ui::Color::rgba(1, 1, 0));
  imageView->setTintColor(ui::Color::black());
  imageView->setContentMode(ui::ContentMode::scaleAspectFill);
  imageView->setClipsToBounds(true);
  imageView->layer()->setCornerRadius(12);
  imageView->setHidden(true);
  imageView->setTranslatesAutoresizingMaskIntoConstraints(false);
  button_remove_->setBackgroundColor(ui::Color::clear());
  if (auto trash = frameworkImage("trash.fill")) {
    // Drawn as a template, the trash icon takes the red tint set below.
    button_remove_->setImage(trash->withRenderingMode(ui::ImageRenderingMode::alwaysTemplate));
  }
  button_remove_->setTintColor(ui::Color::systemRed());
  button_remove_->imageView()->setContentMode(ui::ContentMode::scaleAspectFit);
  button_remove_->setHidden(true);
  button_remove_->setTranslatesAutoresizingMaskIntoConstraints(false);
  setupView();
}

AIFileUpload::~AIFileUpload() = default;

void AIFileUpload::setupView() {
  // The tag 1 given to contentView_ in the constructor marks a finished setup, so a repeated call
  // adds no second set of views, handlers or constraints.
  if (containsSubview(1)) return;
  addSubview(contentView_);
  contentView_->addSubview(view_background_);
  view_background_->addSubview(label_title);
  view_background_->addSubview(imageView);
  view_background_->addSubview(button_remove_);
  const ui::Weak<AIFileUpload> weakSelf(this);
  onTap(*view_background_, [weakSelf] {
    if (auto* self = weakSelf.get()) self->showSourceOptions(self->view_background_);
  });
  setAction(*button_remove_, ui::ControlEvents::touchUpInside, [weakSelf] {
    if (auto* self = weakSelf.get()) self->clearSelection();
  });
  pinToEdges(*contentView_, *this);
  pinToEdges(*view_background_, *contentView_);
  const auto& box = *view_background_;
  // The preview's height follows from the box: 100 points less 16 above and 16 below leaves 68.
  // Its right edge is tied to the trash button, so the two cannot overlap.
  ui::LayoutConstraint::activate({
      view_background_->heightAnchor().equalToConstant(100),
      label_title->centerXAnchor().equalTo(box.centerXAnchor()),
      label_title->centerYAnchor().equalTo(box.centerYAnchor()),
      imageView->centerYAnchor().equalTo(box.centerYAnchor()),
      imageView->leadingAnchor().equalTo(box.leadingAnchor(), 16),
      imageView->topAnchor().equalTo(box.topAnchor(), 16),
      imageView->bottomAnchor().equalTo(box.bottomAnchor(), -16),
      imageView->trailingAnchor().equalTo(button_remove_->leadingAnchor(), -8),
      button_remove_->centerYAnchor().equalTo(box.centerYAnchor()),
      button_remove_->trailingAnchor().equalTo(box.trailingAnchor(), -16),
      button_remove_->heightAnchor().equalToConstant(24),
      button_remove_->widthAnchor().equalTo(button_remove_->heightAnchor()),
  });
  pinToEdges(*label_title, box, {16, 16, 16, 16});
}

// Without a title the label keeps its text. The stored input is needed later as well:
// showSourceOptions() reads the access flags from it, and refreshDisplay() restores the title from
// it.
void AIFileUpload::configure(const Input& input) {
  input_ = input;
  if (input.title) label_title->setText(input.title);
}

void AIFileUpload::showSourceOptions(const std::shared_ptr<ui::View>& anchor) {
  // The menu stays closed until configure() has run with camera or photo library access allowed.
  if (!input_ || (!input_->allowCameraAccess && !input_->allowPhotoLibraryAccess)) return;
  auto presenter = ui::Application::shared().topMostViewController();
  if (!presenter) return;
  const ui::Weak<AIFileUpload> weakSelf(this);
  const std::weak_ptr<ui::ViewController> weakPresenter = presenter;
  // Builds one menu action from a member function. The action holds the control and the presenter
  // weakly and checks both when it is chosen, since either may be gone by then.
  const auto open = [weakSelf, weakPresenter](void (AIFileUpload::*road)(const std::shared_ptr<ui::ViewController>&)) {
    return [weakSelf, weakPresenter, road] {
      auto* self = weakSelf.get();
      auto from = weakPresenter.lock();
      if (self && from) (self->*road)(from);
    };
  };
  showAttachmentOptions(presenter, anchor, true, open(&AIFileUpload::openCamera), open(&AIFileUpload::openPhotoLibrary),
                        open(&AIFileUpload::openDocumentPicker));
}

void AIFileUpload::openCamera(const std::shared_ptr<ui::ViewController>& from) {
  // A device without a camera, such as a simulator, ends here with nothing presented.
  if (!ui::ImagePickerController::isSourceTypeAvailable(ui::ImagePickerSourceType::camera)) return;
  AIPhotoSelection::selectImage(from, ui::ImagePickerSourceType::camera,
                                [weakSelf = ui::Weak<AIFileUpload>(this)](std::shared_ptr<ui::Image> image) {
                                  platform::Console::print("Camera image selected");
                                  runOnMain([weakSelf, image] {
                                    if (auto* self = weakSelf.get()) self->selectImage(image);
                                  });
                                });
}

void AIFileUpload::openPhotoLibrary(const std::shared_ptr<ui::ViewController>& from) {
  // Limits the picker to images and to a single choice, in line with the one photo the control can
  // hold.
  auto picker = ui::PhotoPickerViewController::make({ui::PhotoPickerFilter::images, 1});
  // The picker does not keep its delegate alive; pickers_ does, for as long as the control exists.
  picker->setDelegate(std::static_pointer_cast<ui::PhotoPickerViewControllerDelegate>(pickers_));
  from->present(picker, true);
}

void AIFileUpload::openDocumentPicker(const std::shared_ptr<ui::ViewController>& from) {
  auto picker = ui::DocumentPickerViewController::make(contentTypes(allFileFormats), true);
  picker->setAllowsMultipleSelection(false);
  picker->setDelegate(std::static_pointer_cast<ui::DocumentPickerDelegate>(pickers_));
  from->present(picker, true);
}

// Reads the first file and passes its bytes on to handlePickedFile(). An empty list changes
// nothing, and a failed read shows an alert and leaves the earlier choice in place.
void AIFileUpload::loadPickedDocument(const std::vector<platform::URL>& urls) {
  if (urls.empty()) return;
  const auto& url = urls.front();
  auto read = platform::readRegularFile<Bytes>(url.path(), maximumFileSize);
  if (!read.read()) {
    platform::Console::print("Failed to load file: " + read.description());
    // Size gets its own message because the user can act on it by choosing a smaller file; other
    // failures share the general text.
    const bool tooLarge = read.outcome == platform::FileReadStatus::Outcome::tooLarge;
    showFileError(tooLarge ? fileTooLargeText : unreadableFileText);
    return;
  }
  // The name is copied and the bytes are moved into the closure, because the url refers to the
  // caller's list, which need not outlive this call. The closure is mutable so that the bytes can
  // be moved on again without a copy.
  runOnMain([weakSelf = ui::Weak<AIFileUpload>(this), data = std::move(read.contents),
             name = url.lastPathComponent()]() mutable {
    if (auto* self = weakSelf.get()) self->handlePickedFile(std::move(data), name);
  });
}

void AIFileUpload::showFileError(const std::string& message) {
  AIAlert::displayNativeMessage(message, "Error", ui::AlertControllerStyle::alert, {AIAlert::AlertButton::okay()});
}

// Draws the file directly instead of going through refreshDisplay(), which leaves the box alone
// while a file name is set. The callback comes last, so a listener finds the fields and the box
// already up to date. It receives a reference to selectedFileData and must copy the bytes if it
// wants to keep them.
void AIFileUpload::handlePickedFile(Bytes data, const std::string& fileName) {
  selectedImage = nullptr;
  selectedFileData = std::move(data);
  selectedFileName = fileName;
  label_title->setText(fileName);
  label_title->setHidden(false);
  imageView->setImage(nullptr);
  imageView->setHidden(true);
  button_remove_->setHidden(false);
  if (fileSelectedCallback) fileSelectedCallback(*selectedFileData, fileName);
}

// The file fields have to be empty before the redraw: the form holds either a photo or a file.
// Reporting is left to refreshDisplay().
void AIFileUpload::selectImage(std::shared_ptr<ui::Image> image) {
  selectedImage = std::move(image);
  selectedFileData.reset();
  selectedFileName.reset();
  updateSelectionDisplay();
}

void AIFileUpload::updateSelectionDisplay() {
  runOnMain([weakSelf = ui::Weak<AIFileUpload>(this)] {
    if (auto* self = weakSelf.get()) self->refreshDisplay();
  });
}

// Draws whatever the fields hold when it runs, not what they held when it was requested. If a
// photo is removed before its redraw comes, the box is drawn empty and that photo is not reported
// from here.
void AIFileUpload::refreshDisplay() {
  if (selectedImage) {
    platform::Console::print("Updating UI with selected image");
    // The photo is reported on each redraw that finds one, so a further call of
    // updateSelectionDisplay() reports the same photo again.
    if (imageSelectedCallback) imageSelectedCallback(selectedImage);
    imageView->setImage(selectedImage);
    label_title->setHidden(true);
    imageView->setHidden(false);
    button_remove_->setHidden(false);
    return;
  }
  // A redraw requested for a photo can run after a file has replaced it; without this return it
  // would wipe the file's name and hide the trash button.
  if (selectedFileName) return;  // a file is shown by handlePickedFile
  platform::Console::print("Clearing selected image from UI");
  imageView->setImage(nullptr);
  // The label may still hold the name of a removed file, so the configured title is put back, or
  // an empty text if there is none.
  label_title->setText(input_ && input_->title ? *input_->title : "");
  label_title->setHidden(false);
  imageView->setHidden(true);
  button_remove_->setHidden(true);
}

// All three fields are emptied before the redraw and the callback, so a listener that reads the
// control sees no choice. The redraw is requested through updateSelectionDisplay(), so the
// listener should not count on the box being redrawn already.
void AIFileUpload::clearSelection() {
  selectedImage = nullptr;
  selectedFileData.reset();
  selectedFileName.reset();
  updateSelectionDisplay();
  if (selectionClearedCallback) selectionClearedCallback();
}

}  // namespace talvik
