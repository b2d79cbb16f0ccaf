/*
 * Carries out the presenter's requests through three hooks that a subclass supplies: the composer,
 * the root view and the presenting call. Web pages are presented as they are, while both kinds of
 * preview go through presentWrapped.
 */
#include "Talvik/ui/kit/ToolkitChatView.hpp"

#include "Talvik/client/Session.hpp"
#include "Talvik/client/SessionState.hpp"
#include "Talvik/ui/kit/AlertHelper.hpp"
#include "Talvik/ui/kit/PreviewScreens.hpp"
#include "platform/ui/screens/NavigationController.hpp"
#include "platform/ui/screens/SafariViewController.hpp"

namespace talvik {

void ToolkitChatView::clearComposer() {
  // The hook may return null, and then there is nothing to clear.
  if (auto input = inputTextView()) input->setText("");
}

void ToolkitChatView::endEditing() {
  if (auto root = rootView()) root->endEditing(true);
}

void ToolkitChatView::presentWebPage(const platform::URL& url) {
  presentViewController(ui::SafariViewController::make(url), true);
}

void ToolkitChatView::presentImagePreview(const ImagePreview& image) {
  presentWrapped(PreviewScreens::shared()->makeImagePreview(image));
}

void ToolkitChatView::presentFilePreview(const Attachment& attachment) {
  // The token is read at each call rather than kept, so a later preview uses the one held at that
  // time.
  if (auto token = session_->sharedState()->chatToken())
    presentWrapped(PreviewScreens::shared()->makeFilePreview(attachment, *token));
}

void ToolkitChatView::showFailureAlert(const std::string& title, const std::optional<std::string>& message) {
  AlertHelper::showOkAlert(title, message);
}

void ToolkitChatView::presentWrapped(const std::shared_ptr<ui::ViewController>& screen) {
  presentViewController(ui::NavigationController::make(screen), true);
}

}  // namespace talvik
