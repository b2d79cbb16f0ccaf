/*
 * Brings photos and documents into the chat and opens previews and links from it. The options
 * sheet starts one of three pickers: the camera answers through a callback, the photo library and
 * document pickers through this object as their delegate. Photos reach the presenter as encoded
 * bytes with a name and a format, documents as the file's contents. Screen and presenter are
 * looked up again when a result arrives, since either may be gone by then, and a result without a
 * presenter is dropped.
 */
#include "Talvik/ui/chat/ChatPickers.hpp"

#include "Talvik/client/SessionState.hpp"
#include "Talvik/core/LogHelper.hpp"
#include "Talvik/core/QueueExecutor.hpp"
#include "Talvik/model/conversation/AttachmentRequest.hpp"
#include "Talvik/model/conversation/FileFormat.hpp"
#include "Talvik/ui/forms/AIPhotoSelection.hpp"
#include "Talvik/ui/kit/AlertHelper.hpp"
#include "Talvik/ui/kit/PickedImage.hpp"
#include "Talvik/ui/kit/PreviewScreens.hpp"
#include "Talvik/ui/kit/AttachmentOptions.hpp"
#include "platform/coding/RawValues.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/FileLocations.hpp"
#include "platform/foundation/UUID.hpp"
#include "platform/ui/app/Application.hpp"
#include "platform/ui/pickers/ImagePickerController.hpp"
#include "platform/ui/pickers/ItemProvider.hpp"
#include "platform/ui/screens/NavigationController.hpp"

namespace talvik {

namespace {

void log(const std::string& line) { LogHelper::log({line}, nullptr, std::nullopt); }

// The random UUID keeps names apart. The name has no extension, as the format travels beside it.
std::string newName(const std::string& prefix) { return prefix + platform::UUID::make().lowercaseString(); }

void showFailureAlert(std::string title, std::optional<std::string> message = std::nullopt) {
  AlertHelper::showOkAlert(std::move(title), std::move(message));
}

// The data is empty when the image could not be encoded, while the format is set regardless, so
// check the data before using either.
struct EncodedPhoto {
  std::optional<std::vector<std::uint8_t>> data;
  FileFormat format;
};

// PNG and JPEG photos keep their format; anything else becomes JPEG.
EncodedPhoto encodeLibraryPhoto(const ui::Image& image) {
  // The type may be missing. An empty optional equals neither string below, so such an image is
  // converted to JPEG.
  const auto& type = image.typeIdentifier();
  log("ChatViewController photo library - original UTType: " + type.value_or("nil"));
  if (type == "public.png") {
    log("ChatViewController photo library - preserving PNG format");
    return {image.pngData(), FileFormat::png};
  }
  if (type == "public.jpeg") {
    log("ChatViewController photo library - preserving JPEG format");
    // Full quality, because the photo was JPEG already and encoding it again should lose as little
    // as possible.
    return {image.jpegData(1.0), FileFormat::jpeg};
  }
  log("ChatViewController photo library - converting to JPEG (original was: " + type.value_or("unknown") + ")");
  return {image.jpegData(0.8), FileFormat::jpeg};
}

}  // namespace

// Ownership by a shared_ptr is required: the pickers' delegate comes from shared_from_this, which
// throws std::bad_weak_ptr on an object without one.
std::shared_ptr<ChatPickers> ChatPickers::make(Environment environment) {
  return std::make_shared<ChatPickers>(std::move(environment));
}

ChatPickers::ChatPickers(Environment environment) : env_(std::move(environment)) {}

// Once the screen is gone the controller is dropped without a message.
void ChatPickers::present(const std::shared_ptr<ui::ViewController>& controller) {
  if (auto screen = env_.screen()) screen->present(controller, true);
}

void ChatPickers::presentAttachmentOptions(const std::shared_ptr<ui::View>& anchor) {
  auto screen = env_.screen();
  if (!screen) return;
  // Turns a member function into a callback for the sheet. Each callback holds the pickers weakly,
  // so a choice made after they are gone does nothing.
  auto onPickers = [weak = weak_from_this()](void (ChatPickers::*step)()) {
    return [weak, step] {
      if (auto pickers = weak.lock()) ((*pickers).*step)();
    };
  };
  showAttachmentOptions(screen, anchor, true, onPickers(&ChatPickers::presentCamera),
                        onPickers(&ChatPickers::presentPhotoLibraryPicker),
                        onPickers(&ChatPickers::presentDocumentPicker));
}

void ChatPickers::presentCamera() {
  // On a device without a camera the choice ends here, with no alert.
  if (!ui::ImagePickerController::isSourceTypeAvailable(ui::ImagePickerSourceType::camera)) return;
  auto screen = env_.screen();
  if (!screen) return;
  AIPhotoSelection::selectImage(screen, ui::ImagePickerSourceType::camera,
                                [presenter = env_.presenter](std::shared_ptr<ui::Image> image) {
                                  // Looked up when the photo arrives, not when the camera opens. A
                                  // null image gives the presenter nothing.
                                  auto target = presenter();
                                  if (!image || !target) return;
                                  target->didSelectImage(image->jpegData(0.8), newName("camera-"), FileFormat::jpeg);
                                });
}

void ChatPickers::presentPhotoLibraryPicker() {
  auto picker = ui::PhotoPickerViewController::make({ui::PhotoPickerFilter::images, 5});
  picker->setDelegate(std::static_pointer_cast<ui::PhotoPickerViewControllerDelegate>(shared_from_this()));
  present(picker);
}

// Loads the picked image, closes the picker, and only then hands the image on. The picker is
// captured strongly so that it is still there to be dismissed when loading ends, while the pickers
// object is held weakly.
void ChatPickers::didFinishPicking(ui::PhotoPickerViewController& picker,
                                   const std::vector<ui::PhotoPickerResult>& results) {
  const auto provider = pickedImageProvider(picker, results, "ChatViewController PHPickerViewController", log);
  if (!provider) return;
  provider->loadImage(
      [weak = weak_from_this(), shownPicker = picker.sharedAs<ui::PhotoPickerViewController>(),
       suggestedName = provider->suggestedName()](std::shared_ptr<ui::Image> image, std::optional<ui::Error> error) {
        // Dismissing the picker and showing alerts are main-queue work, whichever thread the load
        // completes on.
        runOnMain([weak, shownPicker, suggestedName, image, error] {
          auto finish = [weak, suggestedName, image, error] {
            // A load error is only logged; the user gets an alert just for an image that loaded
            // but could not be encoded.
            if (error) {
              log("ChatViewController PHPickerViewController - Error loading image: " + error->localizedDescription);
              return;
            }
            auto pickers = weak.lock();
            // Checked after the dismissal, so a chat screen closed in the meantime drops the image
            // before any encoding.
            if (!pickers || !image || !pickers->env_.screen()) return;
            pickers->handlePhotoLibraryImage(image, suggestedName);
          };
          if (shownPicker) {
            // The rest runs as the dismissal's completion, so a failure alert does not come up
            // while the picker is still closing.
            shownPicker->dismiss(true, finish);
          } else {
            finish();
          }
        });
      });
}

void ChatPickers::handlePhotoLibraryImage(const std::shared_ptr<ui::Image>& image,
                                          const std::optional<std::string>& suggestedName) {
  log("ChatViewController photo library image selected successfully");
  auto photo = encodeLibraryPhoto(*image);
  // The library's own name wins; without one the result is "photo-" followed by a lowercase UUID.
  const std::string name = suggestedName.value_or(newName("photo-"));
  log("ChatViewController photo library - using filename: " + name);
  if (!photo.data) {
    log("ChatViewController PHPickerViewController - ERROR: Failed to convert image to data");
    showFailureAlert("Failed to process image", "The selected image could not be processed.");
    return;
  }
  log("ChatViewController photo library - uploadData size: " + std::to_string(photo.data->size()) +
      " bytes, format: " + std::string(platform::coding::caseName(photo.format)));
  if (auto presenter = env_.presenter()) presenter->didSelectImage(photo.data, name, photo.format);
}

void ChatPickers::presentDocumentPicker() {
  auto picker = ui::DocumentPickerViewController::make(contentTypes(allFileFormats), true);
  picker->setAllowsMultipleSelection(false);
  picker->setDelegate(std::static_pointer_cast<ui::DocumentPickerDelegate>(shared_from_this()));
  present(picker);
}

// Each file is handled on its own: if the first of two cannot be read, its alert is requested and
// the second is still uploaded.
void ChatPickers::didPickDocuments(ui::DocumentPickerViewController&, const std::vector<platform::URL>& urls) {
  for (const auto& url : urls) {
    // A host's own chooser may hand over anything: a folder, a pipe, a device.
    auto read = platform::readRegularFile<ChatPresenter::Data>(url.path(), AttachmentRequest::maximumPayloadSize);
    if (!read.read()) {
      platform::Console::print("Failed to upload file " + url.lastPathComponent() + ": " + read.description());
      showFailureAlert("Failed to upload file");
      continue;
    }
    if (auto presenter = env_.presenter()) {
      // The format comes from the extension, not the contents: "report.pdf" is looked up as "pdf".
      presenter->uploadFile(read.contents, url.lastPathComponent(), fileFormatForFileExtension(url.pathExtension()));
    }
  }
}

void ChatPickers::presentImagePreview(const ImagePreview& preview) {
  // The preview is presented over the chat rather than pushed, so it gets a navigation controller
  // of its own.
  present(ui::NavigationController::make(env_.services.previews()->makeImagePreview(preview)));
}

// Unlike an image preview, a file preview is built with the conversation's chat token. Without one
// the tap is only logged and no screen opens.
void ChatPickers::presentFilePreview(const Attachment& attachment) {
  auto token = env_.services.state()->chatToken();
  if (!token) {
    log("ChatViewController: Cannot open the file preview of attachment " + attachment.id +
        " - the conversation has no chat token");
    return;
  }
  present(ui::NavigationController::make(env_.services.previews()->makeFilePreview(attachment, *token)));
}

// Asks the system first, so a link that nothing can open brings an alert showing its full address
// instead of a tap without effect.
void ChatPickers::openLink(const platform::URL& url) {
  auto& application = ui::Application::shared();
  if (application.canOpenURL(url)) {
    application.open(url);
    return;
  }
  showFailureAlert("Failed to open link", url.absoluteString());
}

}  // namespace talvik
