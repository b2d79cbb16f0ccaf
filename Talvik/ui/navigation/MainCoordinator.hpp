#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Talvik/client/ChatContext.hpp"
#include "Talvik/core/Error.hpp"
#include "Talvik/model/settings/FeedbackForm.hpp"
#include "Talvik/model/settings/SubmitFeedbackRequest.hpp"
#include "Talvik/ui/forms/FeedbackFormView.hpp"
#include "Talvik/ui/navigation/Coordinator.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/ui/screens/NavigationItem.hpp"

namespace talvik {

// The library's process-wide navigation service: its own navigation
// controller that hosts the web chat, and the feedback questionnaire with
// the submission of its answers. One per run (see platform::RunState). Main thread.
class MainCoordinator : public Coordinator {
public:
  // `chat` is the chat whose language the questionnaire is sent in.
  MainCoordinator(std::shared_ptr<ui::NavigationController> navigationController, ChatContext chat);

  // The run's coordinator, made on first use with the running chat.
  static const std::shared_ptr<MainCoordinator>& shared();
  // The coordinator of `chat`'s run, the one shared() answers while that run
  // is current; made on first use with `chat`. A context without a run (made
  // by hand) gets one of its own.
  static std::shared_ptr<MainCoordinator> of(const ChatContext& chat);
  static std::shared_ptr<ui::ViewController> currentViewController();
  static std::shared_ptr<ui::ViewController> presentedViewController();

  const std::vector<std::shared_ptr<Coordinator>>& childCoordinators() const override { return childCoordinators_; }
  void setChildCoordinators(std::vector<std::shared_ptr<Coordinator>> coordinators) override {
    childCoordinators_ = std::move(coordinators);
  }
  const std::shared_ptr<ui::NavigationController>& navigationController() const override {
    return navigationController_;
  }
  void setNavigationController(std::shared_ptr<ui::NavigationController> controller) override {
    navigationController_ = std::move(controller);
  }
  void start() override {}
  static void showTutorial() {}

  // An absent `animated` means animated; an absent flag otherwise means "do not".
  static void pushViewController(const std::shared_ptr<ui::ViewController>& controller,
                                 std::optional<bool> animated = std::nullopt,
                                 std::optional<bool> removePreviousVCs = std::nullopt,
                                 std::optional<bool> dismissPresentedViewController = std::nullopt,
                                 bool hideNavigationBar = false);
  // The same on this coordinator.
  void performPush(const std::shared_ptr<ui::ViewController>& controller, std::optional<bool> animated = std::nullopt,
                   std::optional<bool> removePreviousVCs = std::nullopt,
                   std::optional<bool> dismissPresentedViewController = std::nullopt, bool hideNavigationBar = false);
  static void present(const std::shared_ptr<ui::ViewController>& controller,
                      std::optional<bool> fullScreen = std::nullopt, std::optional<bool> animated = std::nullopt,
                      std::optional<bool> dismissPresentedViewController = std::nullopt, bool hideNavigationBar = false,
                      std::function<void()> completion = nullptr);
  // Dismisses the controller presented last only while it is still shown
  // modally; forgets it in every case.
  static void dismissPresentedViewController(std::optional<bool> animated = std::nullopt);
  static void popToRootViewController(std::optional<bool> animated = std::nullopt,
                                      std::optional<bool> dismissPresentedViewController = std::nullopt);
  static void popCurrentViewController(std::optional<bool> animated = std::nullopt,
                                       std::optional<bool> dismissPresentedViewController = std::nullopt);

  static void enableLargeTitles();
  static void disableLargeTitles();
  static void setLargeTitleDisplayMode(ui::LargeTitleDisplayMode mode);
  static void setNavigationTintColor(std::optional<ui::Color> color);
  static void setHideBackButtonTitle(bool hide);

  // How one step's submission ended, told on the main queue: no error when
  // the backend took it.
  using StepSentCallback = std::function<void(const std::optional<Error>&)>;

  // Offers the questionnaire of the current language for the trigger and
  // sends one submission for every step the user completes, in this
  // coordinator's chat's language. Shows nothing when the settings have no
  // complete form for it.
  void presentFeedbackForm(TriggerType triggerType, std::function<void()> onCancel = nullptr,
                           FeedbackFormView::SubmitCallback onSubmit = nullptr, StepSentCallback onStepSent = nullptr);
  // How often this coordinator presented the trigger's questionnaire.
  int feedbackShownCount(TriggerType triggerType) const;

  // The same on the run's coordinator.
  static void showFeedbackForm(TriggerType triggerType, std::function<void()> onCancel = nullptr,
                               FeedbackFormView::SubmitCallback onSubmit = nullptr,
                               StepSentCallback onStepSent = nullptr);
  static int handoverFeedbackShownCount();
  static int botFeedbackShownCount();

  // What the overlay shows for a form, nothing when the form is incomplete.
  static std::optional<FeedbackFormView::Input> feedbackInput(const FeedbackForm& form);
  // The submission of one completed step, nothing when the step lacks what
  // it needs: every step the rating, the button step also a button choice.
  // Without a language code, in the run's chat's language.
  static std::optional<SubmitFeedbackRequest> feedbackSubmission(const FeedbackForm& form, FeedbackStep step,
                                                                 const std::optional<EmojiSelection>& emoji,
                                                                 const std::optional<ButtonSelection>& buttons,
                                                                 const std::optional<std::string>& text);
  static std::optional<SubmitFeedbackRequest> feedbackSubmission(const std::string& languageCode,
                                                                 const FeedbackForm& form, FeedbackStep step,
                                                                 const std::optional<EmojiSelection>& emoji,
                                                                 const std::optional<ButtonSelection>& buttons,
                                                                 const std::optional<std::string>& text);

private:
  void dismissPresented(std::optional<bool> animated);
  void pop(bool toRoot, std::optional<bool> animated, std::optional<bool> dismissPresented);
  std::string languageCode() const;

  std::vector<std::shared_ptr<Coordinator>> childCoordinators_;
  std::shared_ptr<ui::NavigationController> navigationController_;
  std::shared_ptr<ui::ViewController> currentViewController_;
  std::shared_ptr<ui::ViewController> presentedViewController_;
  const ChatContext chat_;
  std::atomic<int> handoverFeedbackCount_{0};
  std::atomic<int> botFeedbackCount_{0};
};

}  // namespace talvik
