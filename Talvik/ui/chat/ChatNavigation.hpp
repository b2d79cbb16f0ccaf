#pragma once

#include <functional>
#include <memory>

#include "Talvik/model/settings/TriggerType.hpp"
#include "platform/ui/screens/ViewController.hpp"

namespace talvik {

// The screens the chat opens that live above it: settings and the feedback
// questionnaire. The navigation layer installs the real ones; without one
// the requests are ignored (headless hosts, tests install a recorder).
// Called on the main queue.
class ChatNavigation {
public:
  virtual ~ChatNavigation() = default;

  // Pushes the settings screen onto the chat screen's navigation controller.
  virtual void showSettings(const std::shared_ptr<ui::ViewController>& chatScreen) = 0;
  // Presents the feedback questionnaire of the current language for the
  // trigger; shows nothing when the settings have none.
  virtual void showFeedbackForm(TriggerType trigger, std::function<void()> firstHandler,
                                std::function<void()> secondHandler) = 0;
  // How many times the questionnaire of the trigger has been presented.
  virtual int feedbackPresentationCount(TriggerType trigger) const = 0;

  // Null when nothing is installed.
  static std::shared_ptr<ChatNavigation> shared();
  static void setShared(std::shared_ptr<ChatNavigation> navigation);
};

}  // namespace talvik
