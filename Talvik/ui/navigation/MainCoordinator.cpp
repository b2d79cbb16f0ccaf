/*
 * Keeps one navigation controller for a run and takes the feedback questionnaire from the settings
 * lookup to the sending of its answered steps. The static navigation and bar title calls fetch the
 * run's coordinator through shared(), so they act on the same stack and the same record of the
 * current and presented controllers. For feedback, the form found in the configuration becomes the
 * input of the overlay, and the submit closure turns a completed step into a request for ChatAPI.
 * That closure holds what it needs itself and does not go back to the coordinator.
 */
#include "Talvik/ui/navigation/MainCoordinator.hpp"

#include <sstream>

#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/api/ConfigService.hpp"
#include "Talvik/client/Session.hpp"
#include "Talvik/client/SessionState.hpp"
#include "Talvik/client/TalvikRuntime.hpp"
#include "Talvik/core/Promise.hpp"
#include "Talvik/ui/kit/ViewControllerExtensions.hpp"
#include "platform/dispatch/Queue.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/RunState.hpp"
#include "platform/ui/app/Application.hpp"
#include "platform/ui/controls/BarButtonItem.hpp"

namespace talvik {

namespace {

// The slot of one run. It stays empty until shared() or of() first needs a coordinator, and then
// owns it for as long as the run's state lives.
struct Shared {
  std::shared_ptr<MainCoordinator> coordinator;
};

Shared& perRun() { return platform::RunState::ofCurrent<Shared>(); }

// The chat matters only for the call that fills the slot: a later call with another chat gets the
// existing coordinator, which still sends feedback in the first chat's language. The returned
// reference points into the slot, so it must not outlive the run's state.
const std::shared_ptr<MainCoordinator>& coordinatorIn(Shared& run, const ChatContext& chat) {
  if (!run.coordinator) run.coordinator = std::make_shared<MainCoordinator>(ui::NavigationController::make(), chat);
  return run.coordinator;
}

// Lists as the debug lines print them: [0, 2] and ["A", "B"].
std::string printedList(const std::vector<int>& values) {
  std::ostringstream text;
  text << "[";
  // The separator goes before every value but the first, so an empty list prints as [] and the
  // values 0 and 2 as [0, 2].
  for (std::size_t i = 0; i < values.size(); ++i) text << (i ? ", " : "") << values[i];
  text << "]";
  return text.str();
}

std::string printedList(const std::vector<std::string>& values) {
  std::string text = "[";
  for (std::size_t i = 0; i < values.size(); ++i) text += (i ? ", \"" : "\"") + values[i] + "\"";
  return text + "]";
}

// Each part has its own check because a step may carry any mix of answers: one call prints between
// zero and three lines.
void printSelections(const std::optional<EmojiSelection>& emoji, const std::optional<ButtonSelection>& buttons,
                     const std::optional<std::string>& text) {
  if (emoji) platform::Console::print("Emoji Selected: " + emoji->text + ", Sentiment: " + emoji->sentiment);
  if (buttons) {
    platform::Console::print("Buttons Selected at indices: " + printedList(buttons->indices) +
                             ", Titles: " + printedList(buttons->titles));
  }
  if (text) platform::Console::print("Text Input: " + *text);
}

// Falls back to "en" in two cases: when there is no session, and when the session's state has no
// language yet.
std::string languageCodeOf(const std::shared_ptr<Session>& session) {
  auto code = session ? session->sharedState()->languageCode() : std::nullopt;
  return code.value_or("en");
}

// A missing configuration and missing feedback settings end the same way as a trigger without a
// form, so the caller has a single empty case to handle.
std::optional<FeedbackForm> feedbackFormFor(TriggerType triggerType) {
  auto config = ConfigService::config();
  if (!config || !config->settings.feedbackSettings) return std::nullopt;
  return FeedbackForm::find(triggerType, std::nullopt, *config->settings.feedbackSettings);
}

}  // namespace

MainCoordinator::MainCoordinator(std::shared_ptr<ui::NavigationController> navigationController, ChatContext chat)
    : navigationController_(std::move(navigationController)), chat_(std::move(chat)) {}

const std::shared_ptr<MainCoordinator>& MainCoordinator::shared() {
  auto& run = perRun();
  // The slot is looked at before the runtime is asked for its chat, so the running chat is needed
  // only while the run has no coordinator.
  if (run.coordinator) return run.coordinator;
  return coordinatorIn(run, TalvikRuntime::current()->chatContext());
}

std::shared_ptr<MainCoordinator> MainCoordinator::of(const ChatContext& chat) {
  auto run = chat.run.lock();
  // Nothing stores this coordinator: the caller owns it, and a second call with the same context
  // makes another one, with its own stack and with counters starting at zero.
  if (!run) return std::make_shared<MainCoordinator>(ui::NavigationController::make(), chat);
  return coordinatorIn(run->get<Shared>(), chat);
}

// Answers what performPush or pop recorded last; the navigation controller itself is not asked.
std::shared_ptr<ui::ViewController> MainCoordinator::currentViewController() {
  return shared()->currentViewController_;
}
// Null before the first present() and after a dismissal made through the coordinator.
std::shared_ptr<ui::ViewController> MainCoordinator::presentedViewController() {
  return shared()->presentedViewController_;
}

// Navigation -----------------------------------------------------------------------------------

void MainCoordinator::pushViewController(const std::shared_ptr<ui::ViewController>& controller,
                                         std::optional<bool> animated, std::optional<bool> removePreviousVCs,
                                         std::optional<bool> dismissPresentedViewController, bool hideNavigationBar) {
  shared()->performPush(controller, animated, removePreviousVCs, dismissPresentedViewController, hideNavigationBar);
}

void MainCoordinator::performPush(const std::shared_ptr<ui::ViewController>& controller, std::optional<bool> animated,
                                  std::optional<bool> removePreviousVCs,
                                  std::optional<bool> dismissPresentedViewController, bool hideNavigationBar) {
  bool removePrevious = removePreviousVCs.value_or(false);
  // Replacing the stack also dismisses the presented controller, even when the caller passed false
  // for that flag. The dismissal gets no animation choice and so is animated, whatever `animated`
  // says.
  if (removePrevious || dismissPresentedViewController.value_or(false)) dismissPresented(std::nullopt);
  currentViewController_ = controller;
  auto& navigation = *navigationController_;
  navigation.setNavigationBarHidden(hideNavigationBar, animated.value_or(true));
  if (removePrevious) {
    // The old stack is emptied before the new controller goes in, so it starts from an empty stack
    // even if it was already part of the old one. Neither step is animated; on this path
    // `animated` affects only the navigation bar.
    navigation.setViewControllers({}, false);
    navigation.setViewControllers({controller}, false);
  } else {
    navigation.pushViewController(controller, animated.value_or(true));
  }
}

void MainCoordinator::present(const std::shared_ptr<ui::ViewController>& controller, std::optional<bool> fullScreen,
                              std::optional<bool> animated, std::optional<bool> dismissPresentedViewController,
                              bool hideNavigationBar, std::function<void()> completion) {
  auto& self = *shared();
  if (dismissPresentedViewController.value_or(false)) self.dismissPresented(std::nullopt);
  // Recorded after the dismissal above, which takes its target from this field: the other way
  // round it would pick the new controller and leave the old one on screen.
  self.presentedViewController_ = controller;
  // The style has to be set before the controller is presented. An absent or false flag leaves the
  // style the controller already has, rather than forcing a non-full-screen one.
  if (fullScreen.value_or(false)) controller->setModalPresentationStyle(ui::ModalPresentationStyle::fullScreen);
  // This is the bar of the coordinator's own navigation controller, which does the presenting, not
  // a bar inside the presented controller.
  self.navigationController_->setNavigationBarHidden(hideNavigationBar, animated.value_or(true));
  self.navigationController_->present(controller, animated.value_or(true), std::move(completion));
}

void MainCoordinator::dismissPresentedViewController(std::optional<bool> animated) {
  shared()->dismissPresented(animated);
}

void MainCoordinator::dismissPresented(std::optional<bool> animated) {
  // The field is cleared before the check, so a controller that is no longer modal is forgotten
  // too, and a second call finds null and does nothing.
  auto presented = std::exchange(presentedViewController_, nullptr);
  if (presented && isModal(*presented)) presented->dismiss(animated.value_or(true));
}

void MainCoordinator::popToRootViewController(std::optional<bool> animated,
                                              std::optional<bool> dismissPresentedViewController) {
  shared()->pop(true, animated, dismissPresentedViewController);
}

void MainCoordinator::popCurrentViewController(std::optional<bool> animated,
                                               std::optional<bool> dismissPresentedViewController) {
  shared()->pop(false, animated, dismissPresentedViewController);
}

void MainCoordinator::pop(bool toRoot, std::optional<bool> animated, std::optional<bool> dismissPresented) {
  // The parameter hides the method of the same name, hence `this->`. As in performPush, this
  // dismissal is animated even when the pop is not.
  if (dismissPresented.value_or(false)) this->dismissPresented(std::nullopt);
  if (toRoot) {
    navigationController_->popToRootViewController(animated.value_or(true));
  } else {
    navigationController_->popViewController(animated.value_or(true));
  }
  // Only the navigation controller knows what the pop uncovered, so the record is read back from
  // it, and only after the pop: before it, the top would still be the controller that is leaving.
  currentViewController_ = navigationController_->topViewController();
}

// Bar styling ------------------------------------------------------------------------------------

void MainCoordinator::enableLargeTitles() {
  shared()->navigationController_->navigationBar()->setPrefersLargeTitles(true);
}

void MainCoordinator::disableLargeTitles() {
  shared()->navigationController_->navigationBar()->setPrefersLargeTitles(false);
}

void MainCoordinator::setLargeTitleDisplayMode(ui::LargeTitleDisplayMode mode) {
  shared()->navigationController_->navigationItem()->setLargeTitleDisplayMode(mode);
}

void MainCoordinator::setNavigationTintColor(std::optional<ui::Color> color) {
  shared()->navigationController_->navigationBar()->setTintColor(std::move(color));
}

// Moves the title 1000 points to the left, out of sight, while the back arrow stays; a zero offset
// brings it back. The setting is made on BarButtonItem as a whole, so it is not limited to this
// coordinator's bar.
void MainCoordinator::setHideBackButtonTitle(bool hide) {
  ui::BarButtonItem::setBackButtonTitlePositionAdjustment(hide ? ui::Point{-1000.0, 0.0} : ui::Point{0.0, 0.0});
}

// Feedback -----------------------------------------------------------------------------------------

int MainCoordinator::handoverFeedbackShownCount() {
  return shared()->feedbackShownCount(TriggerType::handoverConversation);
}
int MainCoordinator::botFeedbackShownCount() { return shared()->feedbackShownCount(TriggerType::botConversation); }

// Any trigger other than handoverConversation is read from the bot counter. presentFeedbackForm
// picks the counter to raise by the same test, so the two must change together.
int MainCoordinator::feedbackShownCount(TriggerType triggerType) const {
  return triggerType == TriggerType::handoverConversation ? handoverFeedbackCount_.load() : botFeedbackCount_.load();
}

// All three sections must be present, even one whose enableStep is off: the flags are passed on to
// the overlay and do not excuse a missing section.
std::optional<FeedbackFormView::Input> MainCoordinator::feedbackInput(const FeedbackForm& form) {
  if (!form.ratingScale || !form.predefinedButtons || !form.freeForm) return std::nullopt;
  FeedbackFormView::Input input;
  input.emojiData.title = form.ratingScale->title;
  for (const auto& label : form.ratingScale->editLabels) {
    // A label with an empty or unparsable image address is left out and the rest keep their order:
    // five labels of which one has no image give four items. The form is still shown, even if no
    // item remains.
    auto imageURL = label.image.empty() ? std::nullopt : platform::URL::parse(label.image);
    if (!imageURL) continue;
    input.emojiData.items.push_back(EmojiItem{*imageURL, label.rating, label.sentiment, label.showRating});
  }
  input.predefinedButtonsData = PredefinedButtonsData::from(*form.predefinedButtons);
  input.textInputData.title = form.freeForm->title;
  input.enablePredefinedButtonsStep = form.predefinedButtons->enableStep;
  input.enableFreeFormStep = form.freeForm->enableStep;
  input.useSentimentButtons = form.predefinedButtons->useSentimentButtons;
  input.nextButtonTitle = form.nextButton;
  input.backButtonTitle = form.backButton;
  input.submitButtonTitle = form.sendButton;
  input.exitScreenText = form.thanksText;
  return input;
}

std::string MainCoordinator::languageCode() const { return languageCodeOf(chat_.session); }

std::optional<SubmitFeedbackRequest> MainCoordinator::feedbackSubmission(const FeedbackForm& form, FeedbackStep step,
                                                                         const std::optional<EmojiSelection>& emoji,
                                                                         const std::optional<ButtonSelection>& buttons,
                                                                         const std::optional<std::string>& text) {
  return feedbackSubmission(shared()->languageCode(), form, step, emoji, buttons, text);
}

// The text step needs only the rating: its answer is the typed text, which
// must reach the backend whether or not buttons were chosen on the way.
std::optional<SubmitFeedbackRequest> MainCoordinator::feedbackSubmission(const std::string& languageCode,
                                                                         const FeedbackForm& form, FeedbackStep step,
                                                                         const std::optional<EmojiSelection>& emoji,
                                                                         const std::optional<ButtonSelection>& buttons,
                                                                         const std::optional<std::string>& text) {
  // The rating is required at each step because every submission repeats it, together with the
  // rating system taken from the scale.
  if (!emoji || !form.ratingScale) return std::nullopt;
  if (step == FeedbackStep::buttonSelection && !buttons) return std::nullopt;
  SubmitFeedbackFeedbackRequest feedback;
  feedback.language_code = languageCode;
  feedback.rating_system = form.ratingScale->ratingSystem;
  feedback.trigger_type = form.triggerType;
  feedback.index = 1;
  feedback.rating = emoji->text;
  feedback.sentiment = emoji->sentiment;
  feedback.formTitle = form.formTitle;
  // The emoji step leaves the titles out even if a choice was passed in. The button step has them
  // for certain after the check above, and the text step adds them only if there was a choice.
  if (step != FeedbackStep::emojiSelection && buttons) feedback.buttons_chosen = buttons->titles;
  // Missing text is sent as an empty string, so a text step always fills this field. With the
  // rating "5", no buttons and the text "Thanks", the request holds the rating and the text, and
  // buttons_chosen stays untouched.
  if (step == FeedbackStep::textInput) feedback.freeform_text = text.value_or("");
  return SubmitFeedbackRequest{feedback};
}

void MainCoordinator::showFeedbackForm(TriggerType triggerType, std::function<void()> onCancel,
                                       FeedbackFormView::SubmitCallback onSubmit, StepSentCallback onStepSent) {
  shared()->presentFeedbackForm(triggerType, std::move(onCancel), std::move(onSubmit), std::move(onStepSent));
}

void MainCoordinator::presentFeedbackForm(TriggerType triggerType, std::function<void()> onCancel,
                                          FeedbackFormView::SubmitCallback onSubmit, StepSentCallback onStepSent) {
  auto form = feedbackFormFor(triggerType);
  auto input = form ? feedbackInput(*form) : std::nullopt;
  // This check comes before anything visible happens: without a usable form the keyboard stays,
  // the counter is not raised and none of the three callbacks is called.
  if (!input) {
    platform::Console::print("Unable to retrieve feedback form data.");
    return;
  }
  // The action names no target, so it reaches whichever view has the focus, and the keyboard
  // closes before the form appears.
  ui::Application::shared().sendAction("resignFirstResponder");
  // Counts the form being offered, not answered, so a questionnaire that is cancelled later counts
  // as well.
  ++(triggerType == TriggerType::handoverConversation ? handoverFeedbackCount_ : botFeedbackCount_);

  auto cancel = [onCancel = std::move(onCancel)] {
    platform::Console::print("Feedback form was cancelled.");
    if (onCancel) onCancel();
  };
  // The language is read when a step is sent: the user may have changed it
  // while the questionnaire was open.
  auto submit = [form = *form, session = std::weak_ptr<Session>(chat_.session), onSubmit = std::move(onSubmit),
                 onStepSent = std::move(onStepSent)](FeedbackStep step, const std::optional<EmojiSelection>& emoji,
                                                     const std::optional<ButtonSelection>& buttons,
                                                     const std::optional<std::string>& text) {
    printSelections(emoji, buttons, text);
    // The closure holds the session weakly, so an open form does not keep it alive; once it is
    // gone the language is "en". Passing the language picks the overload that does not go through
    // shared(), which could belong to another run by then.
    auto request = feedbackSubmission(languageCodeOf(session.lock()), form, step, emoji, buttons, text);
    // A step that lacks its answers ends here: nothing is sent, and neither onStepSent nor
    // onSubmit hears of it.
    if (!request) return;
    // The empty handler drops the error, and no retry follows; a failure is reported only through
    // onStepSent, if the caller gave one.
    auto sent = ChatAPI::submitFeedback(*request).whenRejected(promisesQueue(), [](const Error&) {});
    if (onStepSent) {
      const auto main = platform::dispatch::Queue::main();
      // Each handler keeps its own copy of the callback, since the answer may arrive after the
      // form and this closure are gone.
      sent.whenFulfilled(main, [onStepSent] { onStepSent(std::nullopt); });
      sent.whenRejected(main, [onStepSent](const Error& error) { onStepSent(error); });
    }
    // Called once the request has been handed over, without waiting for the backend, so it says
    // nothing about success; that is what onStepSent reports.
    if (onSubmit) onSubmit(step, emoji, buttons, text);
  };
  FeedbackFormView::present(std::move(*input), std::move(cancel), std::move(submit));
}

}  // namespace talvik
