#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Talvik/model/conversation/AttachmentRequest.hpp"
#include "Talvik/ui/kit/DashedBorderView.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/ui/controls/Button.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/app/View.hpp"
#include "platform/ui/screens/ViewController.hpp"

namespace talvik {

// The file control of a form: a dashed box that offers the camera, the photo
// library and files, previews the chosen photo or names the chosen file, and
// clears the choice with a trash button. A photo and a file exclude each
// other: the box always shows what the form would submit.
class AIFileUpload : public ui::View {
public:
  using Bytes = std::vector<std::uint8_t>;

  struct Input {
    std::optional<std::string> title;
    bool allowCameraAccess = false;
    bool allowPhotoLibraryAccess = false;
  };

  // Larger files are refused with an alert before they are read.
  static constexpr std::uintmax_t maximumFileSize = AttachmentRequest::maximumPayloadSize;
  static constexpr const char* unreadableFileText = "The file could not be read.";
  static constexpr const char* fileTooLargeText = AttachmentRequest::payloadTooLargeText;

  explicit AIFileUpload(ui::Rect frame = {});
  ~AIFileUpload() override;
  std::string typeName() const override { return "AIFileUpload"; }

  void configure(const Input& input);
  const std::optional<Input>& input() const { return input_; }

  void showSourceOptions(const std::shared_ptr<ui::View>& anchor);
  void openCamera(const std::shared_ptr<ui::ViewController>& from);
  void openPhotoLibrary(const std::shared_ptr<ui::ViewController>& from);
  void openDocumentPicker(const std::shared_ptr<ui::ViewController>& from);
  void loadPickedDocument(const std::vector<platform::URL>& urls);
  // Shows the file and reports it; a photo chosen before is dropped.
  void handlePickedFile(Bytes data, const std::string& fileName);
  // Shows the photo and reports it; a file chosen before is dropped.
  void selectImage(std::shared_ptr<ui::Image> image);
  // Redraws the box from the choice on the next turn of the main loop.
  void updateSelectionDisplay();
  // Empties the choice and reports the removal.
  void clearSelection();

  const std::shared_ptr<DashedBorderView>& viewBackground() const { return view_background_; }
  const std::shared_ptr<ui::Label> label_title = ui::Label::make();
  const std::shared_ptr<ui::ImageView> imageView = ui::ImageView::make();
  const std::shared_ptr<ui::Button>& buttonRemove() const { return button_remove_; }

  std::shared_ptr<ui::Image> selectedImage;
  std::optional<std::string> selectedFileName;
  std::optional<Bytes> selectedFileData;

  std::function<void(const Bytes& data, const std::string& fileName)> fileSelectedCallback;
  std::function<void(const std::shared_ptr<ui::Image>&)> imageSelectedCallback;
  std::function<void()> selectionClearedCallback;

private:
  class Pickers;
  friend class Pickers;

  void setupView();
  void showFileError(const std::string& message);
  void refreshDisplay();

  std::optional<Input> input_;
  std::shared_ptr<ui::View> contentView_ = ui::View::make();
  std::shared_ptr<DashedBorderView> view_background_ = std::make_shared<DashedBorderView>();
  std::shared_ptr<ui::Button> button_remove_ = ui::Button::make(ui::ButtonType::custom);
  std::shared_ptr<Pickers> pickers_;
};

}  // namespace talvik
