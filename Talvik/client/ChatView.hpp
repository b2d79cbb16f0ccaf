#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Talvik/client/HandoverState.hpp"
#include "Talvik/client/ImagePreview.hpp"
#include "Talvik/client/MessageOperation.hpp"
#include "Talvik/model/conversation/Attachment.hpp"
#include "Talvik/model/settings/MaintenanceAlert.hpp"
#include "platform/foundation/URL.hpp"

namespace talvik {

// The chat screen as its presenter sees it. The chat screen implements it;
// every operation is called on the main thread.
class ChatView {
public:
  virtual ~ChatView() = default;

  // Empties the composer.
  virtual void clearComposer() = 0;
  // Ends editing anywhere on the screen, which hides the keyboard.
  virtual void endEditing() = 0;

  // Shows the typing row for a while, scrolling to it when asked.
  virtual void showTypingIndicator(bool scrollToBottom) = 0;
  // Removes the typing row and schedules a table update with the session's messages.
  virtual void hideTypingIndicator() = 0;
  // Schedules a table update with the session's messages, keeping the table
  // at the bottom when it was there.
  virtual void refreshMessages() = 0;
  virtual void scheduleDataSourceUpdate(const MessageList& messages) = 0;
  // Brings the table to its last row; a table update on its way lands first,
  // so the two make one scroll.
  virtual void scrollToBottom(bool animated) = 0;
  // Opens the URL through the application when it can be opened.
  virtual void openLink(const platform::URL& url) = 0;
  // Offers the attachment sources (camera, photos, files).
  virtual void didPressAttachmentButton() = 0;

  // Banners. A maintenance model, when given, replaces the banner's content.
  virtual void setMaintenanceModeVisible(bool visible, std::shared_ptr<const MaintenanceAlert> model) = 0;
  virtual void setNoInternetViewVisible(bool visible) = 0;
  virtual void updateHandoverState(HandoverState state, std::optional<std::string> agentName) = 0;

  // Screens shown over the chat.
  virtual void presentWebPage(const platform::URL& url) = 0;
  virtual void presentImagePreview(const ImagePreview& image) = 0;
  // The file is loaded with the chat token.
  virtual void presentFilePreview(const Attachment& attachment) = 0;
  // An alert with one "OK" button over whatever the application shows.
  virtual void showFailureAlert(const std::string& title, const std::optional<std::string>& message) = 0;
};

}  // namespace talvik
