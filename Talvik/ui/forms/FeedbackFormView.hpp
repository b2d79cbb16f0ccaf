#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Talvik/model/settings/PredefinedButtonsData.hpp"
#include "Talvik/ui/forms/ButtonsSelectionView.hpp"
#include "Talvik/ui/forms/EmojiSelectionView.hpp"
#include "Talvik/ui/forms/FeedbackExitView.hpp"
#include "Talvik/ui/forms/TextInputView.hpp"
#include "platform/foundation/RunState.hpp"
#include "platform/system/NotificationCenter.hpp"
#include "platform/ui/controls/Button.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"
#include "platform/ui/controls/PageControl.hpp"
#include "platform/ui/controls/ScrollView.hpp"
#include "platform/ui/app/View.hpp"

namespace talvik {

enum class FeedbackStep { emojiSelection, buttonSelection, textInput };

// The multi-step feedback questionnaire that slides up over a dimmed screen:
// a rating, optionally predefined answers and free text, then thanks. It
// sends nothing itself: every tap on next reports the step it was made on,
// with the answers so far, through onSubmit; closing reports onCancel.
class FeedbackFormView : public ui::View {
public:
  using CancelCallback = std::function<void()>;
  using SubmitCallback =
      std::function<void(FeedbackStep step, const std::optional<EmojiSelection>& emoji,
                         const std::optional<ButtonSelection>& buttons, const std::optional<std::string>& text)>;

  static constexpr const char* backgroundIdentifier = "FeedbackFormBackgroundView";
  static constexpr double height = 300;
  static constexpr double fadeDuration = 0.3;

  // What the questionnaire shows.
  struct Input {
    EmojiSelectionData emojiData;
    TextInputData textInputData;
    std::string exitScreenText;
    bool enablePredefinedButtonsStep = false;
    bool enableFreeFormStep = false;
    // Off: every rating offers the neutral sentiment's buttons.
    bool useSentimentButtons = false;
    std::string nextButtonTitle;
    std::string backButtonTitle;
    std::string submitButtonTitle;
    PredefinedButtonsData predefinedButtonsData;
  };

  FeedbackFormView(Input input, CancelCallback onCancel, SubmitCallback onSubmit);
  std::string typeName() const override { return "FeedbackFormView"; }

  // Builds the overlay and shows it at the bottom of the top-most screen,
  // over a dimmed layer. Nothing happens while an overlay is on screen, or
  // when there is no screen to show it on.
  static void present(Input input, CancelCallback onCancel, SubmitCallback onSubmit);
  // The overlay this run put on screen, until it is closed or its screen
  // leaves the window. One that an ended run left up is taken down by the
  // next present, and its callbacks are no longer called.
  static std::shared_ptr<FeedbackFormView> current();

  void nextButtonTapped();
  void backButtonTapped();
  void closeButtonTapped();
  void keyboardWillShow(const ui::Notification& notification);
  void keyboardWillHide(const ui::Notification& notification);

  const std::vector<std::pair<FeedbackStep, std::shared_ptr<ui::View>>>& steps() const { return steps_; }
  std::size_t currentStepIndex() const { return currentStepIndex_; }
  bool isShowingExitScreen() const { return exitView->superview() != nullptr; }
  const std::optional<EmojiSelection>& selectedEmoji() const { return selectedEmoji_; }
  const std::optional<ButtonSelection>& selectedButton() const { return selectedButton_; }
  const std::optional<std::string>& enteredText() const { return enteredText_; }
  const std::shared_ptr<ui::LayoutConstraint>& bottomConstraint() const { return bottomConstraint_; }

  CancelCallback onCancel;
  SubmitCallback onSubmit;

  const std::shared_ptr<ui::View> contentView = ui::View::make();
  const std::shared_ptr<ui::Button> closeButton = ui::Button::make(ui::ButtonType::custom);
  const std::shared_ptr<ui::ScrollView> scrollView = ui::ScrollView::make();
  const std::shared_ptr<ui::PageControl> pageControl = ui::PageControl::make();
  const std::shared_ptr<ui::Button> backButton = ui::Button::make(ui::ButtonType::system);
  const std::shared_ptr<ui::Button> nextButton = ui::Button::make(ui::ButtonType::system);
  const std::shared_ptr<EmojiSelectionView> emojiSelectionView;
  const std::shared_ptr<ButtonsSelectionView> buttonsSelectionView = std::make_shared<ButtonsSelectionView>();
  const std::shared_ptr<TextInputView> textInputView;
  const std::shared_ptr<FeedbackExitView> exitView;

protected:
  void layoutSubviews() override;

private:
  void buildSteps();
  void styleViews();
  void layoutViews();
  void layoutPager();
  void wireCallbacks();
  void observeKeyboard();
  void stopObservingKeyboard();

  void goToStep();
  void updateNextButtonState();
  bool canLeaveCurrentStep() const;
  void showExitScreen();
  void emojiSelected(const EmojiSelection& selection);
  void buttonsSelected(const std::vector<int>& indices);
  void textChanged(const std::string& text);
  void predefinedButtons(const EmojiSelection& selection);
  void attach(ui::View& host);
  // Takes an overlay whose screen went away off it at once, telling no one.
  void discard();
  void fadeOut();
  void moveBottomEdge(double constant, const ui::Notification& notification);
  // Its callbacks belong to the run that made it: once that ended they would
  // act on the next one.
  bool ofCurrentRun() const;

  Input input_;
  std::vector<std::pair<FeedbackStep, std::shared_ptr<ui::View>>> steps_;
  std::shared_ptr<ui::View> pagerStrip_ = ui::View::make();
  std::size_t currentStepIndex_ = 0;
  std::optional<EmojiSelection> selectedEmoji_;
  std::optional<ButtonSelection> selectedButton_;
  std::optional<std::string> enteredText_;
  std::shared_ptr<ui::LayoutConstraint> bottomConstraint_;
  std::vector<std::shared_ptr<ui::NotificationToken>> keyboardObservers_;
  std::weak_ptr<platform::RunState> run_;
};

}  // namespace talvik
