#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Talvik/client/HandoverState.hpp"
#include "Talvik/client/MessageOperation.hpp"
#include "Talvik/model/settings/MaintenanceAlert.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/ui/TextView.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/ViewController.hpp"

namespace talvik {

// The chat screen as its presenter sees it. The chat screen implements it;
// every operation is called on the main thread.
class ChatView {
public:
  virtual ~ChatView() = default;

  // The composer.
  virtual std::shared_ptr<ui::TextView> inputTextView() = 0;

  // Shows the typing row for a while, scrolling to it when asked.
  virtual void showTypingIndicator(bool scrollToBottom) = 0;
  // Removes the typing row and schedules a table update with the session's messages.
  virtual void hideTypingIndicator() = 0;
  // Schedules a table update with the session's messages, keeping the table
  // at the bottom when it was there.
  virtual void refreshMessages() = 0;
  virtual void scheduleDataSourceUpdate(const MessageList& messages) = 0;
  virtual void scrollToBottom(bool animated) = 0;
  // Opens the URL through the application when it can be opened.
  virtual void openLink(const platform::URL& url) = 0;
  // Offers the attachment sources (camera, photos, files).
  virtual void didPressAttachmentButton() = 0;

  // Banners. A maintenance model, when given, replaces the banner's content.
  virtual void setMaintenanceModeVisible(bool visible, std::shared_ptr<const MaintenanceAlert> model) = 0;
  virtual void setNoInternetViewVisible(bool visible) = 0;
  virtual void updateHandoverState(HandoverState state, std::optional<std::string> agentName) = 0;

  // As a view controller: its root view, and presenting another controller
  // over it (a view controller answers with view() and present()).
  virtual std::shared_ptr<ui::View> rootView() = 0;
  virtual void presentViewController(const std::shared_ptr<ui::ViewController>& controller, bool animated) = 0;
};

}  // namespace talvik
