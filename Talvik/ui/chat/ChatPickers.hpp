#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Talvik/client/ChatPresenter.hpp"
#include "Talvik/client/ImagePreview.hpp"
#include "Talvik/model/conversation/Attachment.hpp"
#include "Talvik/ui/chat/ChatScreenServices.hpp"
#include "platform/ui/pickers/DocumentPickerViewController.hpp"
#include "platform/ui/pickers/PhotoPickerViewController.hpp"

namespace talvik {

// Camera, photo library and documents into the conversation (offered in the
// attachment sheet), and the links, image and file previews the presenter
// opens. Presents on the chat screen, which it holds weakly; owned by it.
class ChatPickers : public std::enable_shared_from_this<ChatPickers>,
                    public ui::PhotoPickerViewControllerDelegate,
                    public ui::DocumentPickerDelegate {
public:
  struct Environment {
    ChatScreenServices services;
    std::function<std::shared_ptr<ui::ViewController>()> screen;  // null once it is gone
    std::function<std::shared_ptr<ChatPresenter>()> presenter;
  };

  static std::shared_ptr<ChatPickers> make(Environment environment);
  explicit ChatPickers(Environment environment);
  ChatPickers(const ChatPickers&) = delete;
  ChatPickers& operator=(const ChatPickers&) = delete;

  // The sheet of attachment sources, anchored at `anchor`.
  void presentAttachmentOptions(const std::shared_ptr<ui::View>& anchor);
  void presentCamera();
  void presentPhotoLibraryPicker();
  void presentDocumentPicker();
  void didFinishPicking(ui::PhotoPickerViewController& picker,
                        const std::vector<ui::PhotoPickerResult>& results) override;
  void didPickDocuments(ui::DocumentPickerViewController& picker, const std::vector<platform::URL>& urls) override;
  void presentImagePreview(const ImagePreview& preview);
  void presentFilePreview(const Attachment& attachment);
  // In the system's handler for the link, or an alert when there is none.
  void openLink(const platform::URL& url);

private:
  void handlePhotoLibraryImage(const std::shared_ptr<ui::Image>& image,
                               const std::optional<std::string>& suggestedName);
  void present(const std::shared_ptr<ui::ViewController>& controller);

  Environment env_;
};

}  // namespace talvik
