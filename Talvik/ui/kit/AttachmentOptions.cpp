/*
 * Builds an attachment sheet from the client's options and the caller's arguments, then queues its
 * presentation. Rows are added in a fixed order, each with its own callback, while cancel has
 * none. Only the presentation waits for the main loop; the options are read during the call.
 */
#include "Talvik/ui/kit/AttachmentOptions.hpp"

#include "Talvik/api/appearance/LocalizationKey.hpp"
#include "Talvik/client/TalvikChatClient.hpp"
#include "Talvik/core/QueueExecutor.hpp"
#include "platform/ui/screens/AlertController.hpp"
#include "platform/ui/app/Application.hpp"

namespace talvik {

namespace {

// Adapts a plain callback to the toolkit's handler type. An empty callback makes a row that just
// closes the sheet, where calling it would throw.
ui::AlertAction::Handler running(std::function<void()> handler) {
  return [handler = std::move(handler)](ui::AlertAction&) {
    if (handler) handler();
  };
}

}  // namespace

void showAttachmentOptions(const std::shared_ptr<ui::ViewController>& from, const std::shared_ptr<ui::View>& sourceView,
                           bool allowFiles, std::function<void()> onCamera, std::function<void()> onPhotoLibrary,
                           std::function<void()> onFiles) {
  ui::Application::shared().sendAction("resignFirstResponder");
  auto sheet = ui::AlertController::make(std::nullopt, localizedText(LocalizationKey::uploadFileSubtext),
                                         ui::AlertControllerStyle::actionSheet);
  if (sourceView) {
    if (auto popover = sheet->popoverPresentationController()) {
      popover->setSourceView(sourceView);
      // The bounds are in sourceView's own coordinates, so the anchor covers all of it.
      popover->setSourceRect(sourceView->bounds());
    }
  }
  // Without a started client its default options apply.
  const auto config = TalvikChatClient::config();
  // With both options off and allowFiles false, the sheet offers cancel alone.
  if (config.allowCameraAccess) {
    sheet->addAction(ui::AlertAction::make("Camera", ui::AlertActionStyle::default_, running(std::move(onCamera))));
  }
  if (config.allowPhotoLibraryAccess) {
    sheet->addAction(ui::AlertAction::make(localizedText(LocalizationKey::photoSelectorButton),
                                           ui::AlertActionStyle::default_, running(std::move(onPhotoLibrary))));
  }
  if (allowFiles) {
    sheet->addAction(ui::AlertAction::make(localizedText(LocalizationKey::fileSelectorButton),
                                           ui::AlertActionStyle::default_, running(std::move(onFiles))));
  }
  sheet->addAction(ui::AlertAction::make(localizedText(LocalizationKey::cancelButton), ui::AlertActionStyle::cancel));
  // The closure owns the sheet, which has no other owner once this function returns, but not the
  // presenter: if that is gone by then, nothing is shown.
  runOnMain([weakFrom = std::weak_ptr(from), sheet] {
    if (auto presenter = weakFrom.lock()) presenter->present(sheet, true);
  });
}

}  // namespace talvik
