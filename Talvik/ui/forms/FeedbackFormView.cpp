/*
 * Runs a questionnaire as an overlay whose steps are pages in a pager. present() builds a form,
 * attaches it to the top screen and stores it in the slot behind overlayOnScreen(), where it stays
 * until it is closed or discarded. Answers from the pages are kept in the form and decide, through
 * canLeaveCurrentStep(), whether Next is enabled. Next reports the step just answered together
 * with the answers so far, and after the last step the exit screen replaces the pages. The owner's
 * callbacks are skipped once the run the form was made in is no longer the current one.
 */
#include "Talvik/ui/forms/FeedbackFormView.hpp"

#include "Talvik/api/appearance/ThemeManager.hpp"
#include "Talvik/ui/kit/ControlActions.hpp"
#include "Talvik/ui/kit/FrameworkBundle.hpp"
#include "Talvik/ui/kit/ViewExtensions.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/Immortal.hpp"
#include "platform/foundation/RunState.hpp"
#include "platform/ui/app/Application.hpp"
#include "platform/ui/screens/ViewController.hpp"

namespace talvik {

namespace {

// The questionnaire put on screen last, until it is closed. Kept for the
// process, not the run: one that an ended run left up is still on screen.
// Main thread only.
std::shared_ptr<FeedbackFormView>& overlayOnScreen() {
  static platform::Immortal<std::shared_ptr<FeedbackFormView>> overlay;
  return *overlay;
}

std::string describe(const EmojiSelection& selection) {
  return "EmojiSelection(text: \"" + selection.text + "\", sentiment: \"" + selection.sentiment + "\")";
}

// Falls back to a quarter of a second when the notification carries no duration.
double keyboardAnimationDuration(const ui::Notification& notification) {
  const auto* duration = notification.value<double>(ui::notifications::keyboardAnimationDurationKey);
  return duration ? *duration : 0.25;
}

void styleButton(ui::Button& button, const std::string& title) {
  button.setTitle(title);
  button.setClipsToBounds(true);
  button.layer()->setCornerRadius(8);
}

}  // namespace

// The pages are built from parts of input, so input_ must take it over by move only after them.
// Members are initialised in the order of their declaration, not of this list, so moving a
// declaration can break this.
FeedbackFormView::FeedbackFormView(Input input, CancelCallback cancel, SubmitCallback submit)
    : onCancel(std::move(cancel)),
      onSubmit(std::move(submit)),
      emojiSelectionView(std::make_shared<EmojiSelectionView>(input.emojiData)),
      textInputView(std::make_shared<TextInputView>(input.textInputData)),
      exitView(std::make_shared<FeedbackExitView>(FeedbackExitViewInputData{input.exitScreenText})),
      input_(std::move(input)),
      run_(platform::RunState::current()) {
  // The steps come first, because styling counts them for the page control and the pager's layout
  // needs their pages. goToStep() comes last, as it sets the buttons to suit the first step.
  buildSteps();
  styleViews();
  layoutViews();
  observeKeyboard();
  wireCallbacks();
  goToStep();
}

// The rating step is added unconditionally, so the list has at least one entry, and the other two
// depend on their switches. The order here is the order on screen.
void FeedbackFormView::buildSteps() {
  steps_.emplace_back(FeedbackStep::emojiSelection, emojiSelectionView);
  if (input_.enablePredefinedButtonsStep) steps_.emplace_back(FeedbackStep::buttonSelection, buttonsSelectionView);
  if (input_.enableFreeFormStep) steps_.emplace_back(FeedbackStep::textInput, textInputView);
}

void FeedbackFormView::styleViews() {
  setBackgroundColor(ui::Color::white());
  setUserInteractionEnabled(true);
  setTranslatesAutoresizingMaskIntoConstraints(false);
  contentView->layer()->setCornerRadius(8);
  layer()->setCornerRadius(8);

  closeButton->setImage(frameworkImage("xmark"));
  scrollView->setPagingEnabled(true);
  scrollView->setShowsHorizontalScrollIndicator(false);
  // Swiping is off, so that a page can't be reached past the checks in nextButtonTapped().
  scrollView->setScrollEnabled(false);

  styleButton(*backButton, input_.backButtonTitle);
  backButton->setBackgroundColor(ui::Color::white());
  backButton->setTitleColor(ui::Color::black());
  backButton->layer()->setBorderWidth(0.5);
  backButton->layer()->setBorderColor(ui::Color::black());
  backButton->setHidden(true);

  styleButton(*nextButton, input_.nextButtonTitle);
  const auto theme = ThemeManager::shared()->currentTheme();
  nextButton->setBackgroundColor(theme->buttonBackground());
  nextButton->setTitleColor(theme->buttonText());
  nextButton->setEnabled(false);

  pageControl->setNumberOfPages(static_cast<int>(steps_.size()));
  pageControl->setCurrentPage(0);
}

void FeedbackFormView::layoutViews() {
  addConstrainedSubviews(*this, {contentView});
  addConstrainedSubviews(*contentView, {closeButton, scrollView, pageControl, backButton, nextButton});
  pinToEdges(*contentView, *this);
  fixSize(*closeButton, 15, 15);
  fixSize(*backButton, 80, 40);
  fixSize(*nextButton, 80, 40);
  ui::LayoutConstraint::activate({
      closeButton->topAnchor().equalTo(contentView->topAnchor(), 25),
      closeButton->trailingAnchor().equalTo(contentView->trailingAnchor(), -16),
      backButton->leadingAnchor().equalTo(contentView->leadingAnchor(), 16),
      backButton->bottomAnchor().equalTo(contentView->bottomAnchor(), -30),
      nextButton->trailingAnchor().equalTo(contentView->trailingAnchor(), -16),
      nextButton->bottomAnchor().equalTo(contentView->bottomAnchor(), -30),
      pageControl->centerXAnchor().equalTo(contentView->centerXAnchor()),
      pageControl->bottomAnchor().equalTo(contentView->bottomAnchor(), -16),
      scrollView->topAnchor().equalTo(closeButton->bottomAnchor(), 16),
      scrollView->leadingAnchor().equalTo(contentView->leadingAnchor()),
      scrollView->trailingAnchor().equalTo(contentView->trailingAnchor()),
      scrollView->bottomAnchor().equalTo(backButton->topAnchor(), -16),
  });
  layoutPager();
}

// The pages lie side by side in one strip, each as wide as the pager.
void FeedbackFormView::layoutPager() {
  addConstrainedSubviews(*scrollView, {pagerStrip_});
  pinToEdges(*pagerStrip_, *scrollView->contentLayoutGuide());
  // The strip's width is the pager's width times the number of steps: three steps in a pager 390
  // wide make a strip of 1170.
  ui::LayoutConstraint::activate({
      pagerStrip_->heightAnchor().equalTo(scrollView->heightAnchor()),
      pagerStrip_->widthAnchor().equalTo(scrollView->widthAnchor(), static_cast<double>(steps_.size()), 0),
  });
  // Chains the pages from left to right: the first starts at the strip's edge, each later one
  // where the page before it ends. The last page is then tied to the strip's far edge, which
  // closes the chain.
  const ui::View* previous = nullptr;
  for (const auto& [step, page] : steps_) {
    addConstrainedSubviews(*pagerStrip_, {page});
    pinEdges(*page, *pagerStrip_, {Edge::top, Edge::bottom});
    ui::LayoutConstraint::activate({
        page->widthAnchor().equalTo(scrollView->widthAnchor()),
        previous ? page->leadingAnchor().equalTo(previous->trailingAnchor())
                 : page->leadingAnchor().equalTo(pagerStrip_->leadingAnchor()),
    });
    previous = page.get();
  }
  if (previous) previous->trailingAnchor().equalTo(pagerStrip_->trailingAnchor())->setActive(true);
}

void FeedbackFormView::layoutSubviews() {
  // Nothing solves the constraints: the content fills the overlay, which is
  // what the page offsets are measured against.
  contentView->setFrame(bounds());
}

void FeedbackFormView::wireCallbacks() {
  const ui::Weak<FeedbackFormView> weakSelf(this);
  setAction(*backButton, ui::ControlEvents::touchUpInside, [weakSelf] {
    // lock() holds the form for the whole handler, since the owner's callback may drop the last
    // other reference to it.
    if (auto self = weakSelf.lock()) self->backButtonTapped();
  });
  setAction(*nextButton, ui::ControlEvents::touchUpInside, [weakSelf] {
    if (auto self = weakSelf.lock()) self->nextButtonTapped();
  });
  setAction(*closeButton, ui::ControlEvents::touchUpInside, [weakSelf] {
    if (auto self = weakSelf.lock()) self->closeButtonTapped();
  });
  emojiSelectionView->onSelection = [weakSelf](const EmojiSelection& selection) {
    if (auto* self = weakSelf.get()) self->emojiSelected(selection);
  };
  buttonsSelectionView->onSelection = [weakSelf](const std::vector<int>& indices) {
    if (auto* self = weakSelf.get()) self->buttonsSelected(indices);
  };
  textInputView->onTextChanged = [weakSelf](const std::string& text) {
    if (auto* self = weakSelf.get()) self->textChanged(text);
  };
}

void FeedbackFormView::observeKeyboard() {
  const ui::Weak<FeedbackFormView> weakSelf(this);
  auto center = ui::NotificationCenter::defaultCenter();
  // The returned token has to be stored, as the observation lasts only as long as the token does.
  keyboardObservers_.push_back(center->addObserver(ui::notifications::keyboardWillShow, nullptr, nullptr,
                                                   [weakSelf](const ui::Notification& notification) {
                                                     if (auto* self = weakSelf.get())
                                                       self->keyboardWillShow(notification);
                                                   }));
  keyboardObservers_.push_back(center->addObserver(ui::notifications::keyboardWillHide, nullptr, nullptr,
                                                   [weakSelf](const ui::Notification& notification) {
                                                     if (auto* self = weakSelf.get())
                                                       self->keyboardWillHide(notification);
                                                   }));
}

// The observations end with their tokens.
void FeedbackFormView::stopObservingKeyboard() { keyboardObservers_.clear(); }

// Brings the pager, the page control and both buttons in line with currentStepIndex_, so it has to
// be called after each change of the index. With a width of 390, index 2 scrolls to 780.
void FeedbackFormView::goToStep() {
  scrollView->setContentOffset({contentView->bounds().width() * static_cast<double>(currentStepIndex_), 0}, true);
  pageControl->setNumberOfPages(static_cast<int>(steps_.size()));
  pageControl->setCurrentPage(static_cast<int>(currentStepIndex_));
  backButton->setHidden(currentStepIndex_ == 0);
  const bool isLast = currentStepIndex_ + 1 == steps_.size();
  nextButton->setTitle(isLast ? input_.submitButtonTitle : input_.nextButtonTitle);
  updateNextButtonState();
}

// A rating and at least one predefined answer are required on their steps, while free text may
// stay empty.
bool FeedbackFormView::canLeaveCurrentStep() const {
  switch (steps_[currentStepIndex_].first) {
    case FeedbackStep::emojiSelection: return selectedEmoji_.has_value();
    case FeedbackStep::buttonSelection: return selectedButton_.has_value() && !selectedButton_->indices.empty();
    case FeedbackStep::textInput: return true;
  }
  return false;
}

// Called whenever an answer or the step changes, because the state of Next depends on both.
void FeedbackFormView::updateNextButtonState() {
  const bool enabled = canLeaveCurrentStep();
  nextButton->setEnabled(enabled);
  if (enabled) {
    const auto theme = ThemeManager::shared()->currentTheme();
    nextButton->setBackgroundColor(theme->buttonBackground());
    nextButton->setTitleColor(theme->buttonText());
  } else {
    nextButton->setBackgroundColor(ui::Color::lightGray());
    nextButton->setTitleColor(ui::Color::white());
  }
}

void FeedbackFormView::emojiSelected(const EmojiSelection& selection) {
  selectedEmoji_ = selection;
  platform::Console::print("Selected emoji: " + describe(selection));
  // The button page is refilled before the state of Next is worked out, since refilling can clear
  // selectedButton_.
  if (input_.enablePredefinedButtonsStep) predefinedButtons(selection);
  updateNextButtonState();
}

void FeedbackFormView::predefinedButtons(const EmojiSelection& selection) {
  // Without sentiment buttons each rating leads to the neutral set, whatever its own sentiment is.
  const auto key = input_.useSentimentButtons ? SentimentKey::fromRawValue(selection.sentiment)
                                              : SentimentKey(SentimentKeyCase::neutral);
  const auto found = input_.predefinedButtonsData.sentiments.find(key);
  if (found == input_.predefinedButtonsData.sentiments.end()) {
    platform::Console::print("Sentiment '" + std::string(key.rawValue()) + "' not found in predefined buttons.");
    return;
  }
  std::vector<std::string> titles;
  for (const auto& button : found->second.buttons) titles.push_back(button.text);
  // The page's earlier buttons, and so the choice among them, are gone.
  buttonsSelectionView->configure(found->second.title, titles);
  // configure() empties the page's choice without calling onSelection, so the form's copy has to
  // be cleared here.
  selectedButton_.reset();
}

// Rebuilds the stored choice from scratch at each report, keeping indices and titles in matching
// positions. An index without a title is dropped, and an empty result is stored as no choice at
// all.
void FeedbackFormView::buttonsSelected(const std::vector<int>& indices) {
  ButtonSelection selection;
  for (int index : indices) {
    if (auto title = buttonsSelectionView->titleAt(index)) {
      selection.indices.push_back(index);
      selection.titles.push_back(std::move(*title));
    }
  }
  selectedButton_ = selection.indices.empty() ? std::nullopt : std::optional(std::move(selection));
  updateNextButtonState();
}

void FeedbackFormView::textChanged(const std::string& text) {
  enteredText_ = text;
  updateNextButtonState();
}

void FeedbackFormView::nextButtonTapped() {
  // The check for an empty list must come before canLeaveCurrentStep(), which indexes into the
  // list.
  if (steps_.empty() || isShowingExitScreen() || !canLeaveCurrentStep()) return;
  // Remembered before the index moves on, so onSubmit gets the step that was answered and not the
  // one now shown.
  const auto step = steps_[currentStepIndex_].first;
  // With three steps, index 1 advances to 2; at index 2 the sum is 3, which is not below the size,
  // and the exit screen follows.
  if (currentStepIndex_ + 1 < steps_.size()) {
    ++currentStepIndex_;
    goToStep();
  } else {
    showExitScreen();
  }
  auto keepAlive = sharedAs<FeedbackFormView>();  // the callback may close the overlay
  // Called on every step left through Next, not just the last, with whatever has been answered
  // until then. The view has already moved on by this time.
  if (onSubmit && ofCurrentRun()) onSubmit(step, selectedEmoji_, selectedButton_, enteredText_);
}

void FeedbackFormView::backButtonTapped() {
  // The test for 0 guards the decrement below, which would otherwise leave the range of the steps.
  if (currentStepIndex_ == 0 || isShowingExitScreen()) return;
  --currentStepIndex_;
  goToStep();
}

// The close button is left visible: the exit page hangs below it, and it remains the way to
// dismiss the overlay.
void FeedbackFormView::showExitScreen() {
  for (const auto& view : std::vector<std::shared_ptr<ui::View>>{backButton, nextButton, pageControl, scrollView}) {
    view->setHidden(true);
  }
  addConstrainedSubviews(*contentView, {exitView});
  pinEdges(*exitView, *contentView, {Edge::leading, Edge::trailing});
  ui::LayoutConstraint::activate({
      exitView->topAnchor().equalTo(closeButton->bottomAnchor(), 16),
      exitView->bottomAnchor().equalTo(contentView->bottomAnchor(), -16),
  });
}

// The owner is told first and the form is taken down afterwards. A form from an ended run skips
// the callback but still closes.
void FeedbackFormView::closeButtonTapped() {
  // Keeps the form alive through onCancel, which may release it.
  auto self = sharedAs<FeedbackFormView>();
  if (onCancel && ofCurrentRun()) onCancel();
  stopObservingKeyboard();
  // Checked after the callback, which may already have taken the form down; then there is nothing
  // left to fade.
  if (overlayOnScreen() == self || superview()) fadeOut();
}

// Takes the form down at once, without animation or callbacks. It does not touch the shared slot,
// so the callers empty that themselves before calling.
void FeedbackFormView::discard() {
  stopObservingKeyboard();
  // The background is a sibling, found by its identifier, so it must be removed while the form
  // still has a superview. The loop walks a copy because removal changes the list.
  if (auto host = superview()) {
    for (const auto& view : std::vector(host->subviews())) {
      if (view->accessibilityIdentifier() == backgroundIdentifier) view->removeFromSuperview();
    }
  }
  removeFromSuperview();
}

void FeedbackFormView::fadeOut() {
  auto self = sharedAs<FeedbackFormView>();
  auto host = superview();
  // Collected before the animation, so the completion removes exactly the views that were faded
  // and needs no second search.
  std::vector<std::shared_ptr<ui::View>> backgrounds;
  if (host) {
    for (const auto& view : host->subviews()) {
      if (view->accessibilityIdentifier() == backgroundIdentifier) backgrounds.push_back(view);
    }
  }
  ui::View::animate(
      fadeDuration,
      [self, backgrounds] {
        self->setAlpha(0);
        for (const auto& view : backgrounds) view->setAlpha(0);
      },
      [self, backgrounds](bool) {
        self->removeFromSuperview();
        for (const auto& view : backgrounds) view->removeFromSuperview();
        // The slot is cleared only now, so during the fade it still holds this form. The
        // comparison spares another form that may have taken the slot in the meantime.
        if (overlayOnScreen() == self) overlayOnScreen() = nullptr;
      });
}

void FeedbackFormView::keyboardWillShow(const ui::Notification& notification) {
  const auto* endFrame = notification.value<ui::Rect>(ui::notifications::keyboardFrameEndKey);
  auto host = superview();
  if (!endFrame || !host) return;
  // Converts the keyboard's frame into the host's coordinates, in which the bottom constraint
  // works. In a host 800 high with the keyboard's top at 500, the constant becomes -(800 - 500) =
  // -300, which lifts the form by 300.
  const auto keyboard = host->convertRectFrom(*endFrame, nullptr);
  moveBottomEdge(-(host->bounds().height() - keyboard.minY()), notification);
}

void FeedbackFormView::keyboardWillHide(const ui::Notification& notification) { moveBottomEdge(0, notification); }

void FeedbackFormView::moveBottomEdge(double constant, const ui::Notification& notification) {
  auto host = superview();
  // The constraint is created in attach(), so before that there is no edge to move.
  if (!bottomConstraint_ || !host) return;
  bottomConstraint_->setConstant(constant);
  // Changing the constant moves nothing by itself; laying out the host inside the animation is
  // what makes the form travel with the keyboard.
  ui::View::animate(keyboardAnimationDuration(notification), [host] { host->layoutIfNeeded(); });
}

// The run is held weakly, so a form left on screen does not keep an ended run alive.
bool FeedbackFormView::ofCurrentRun() const { return run_.lock() == platform::RunState::current(); }

// Gives the open form of the present run, or null. A form that an ended run left on screen also
// gives null but stays in the slot, where present() finds it.
std::shared_ptr<FeedbackFormView> FeedbackFormView::current() {
  auto& shown = overlayOnScreen();
  // Its screen went away without it being closed (the chat closed under it):
  // it is no longer on screen, and is put away without a word to its owner.
  if (shown && !shown->windowPointer()) std::exchange(shown, nullptr)->discard();
  return shown && shown->ofCurrentRun() ? shown : nullptr;
}

// Does nothing while a form of the present run is open, or when there is no screen to present on.
// Otherwise the new form is attached while fully transparent, put in the slot and faded in.
void FeedbackFormView::present(Input input, CancelCallback onCancel, SubmitCallback onSubmit) {
  if (current()) return;
  // One that an ended run left up goes without a word: two must not stack.
  if (auto& leftUp = overlayOnScreen()) std::exchange(leftUp, nullptr)->discard();
  auto presenter = ui::Application::shared().topMostViewController();
  if (!presenter) return;
  auto overlay = std::make_shared<FeedbackFormView>(std::move(input), std::move(onCancel), std::move(onSubmit));
  overlay->setAlpha(0);
  overlay->attach(*presenter->view());
  overlayOnScreen() = overlay;
  ui::View::animate(fadeDuration, [weak = ui::Weak<FeedbackFormView>(overlay)] {
    if (auto* shown = weak.get()) shown->setAlpha(1);
  });
}

// Adds the background before the form, so that the form lies above it, and fixes the form to the
// host's bottom edge at a set height.
void FeedbackFormView::attach(ui::View& host) {
  auto background = addDimmedBackground(host, backgroundIdentifier, [] {
    // Only the keyboard goes away; the questionnaire stays.
    ui::Application::shared().sendAction("resignFirstResponder");
  });
  host.addSubview(sharedAs<FeedbackFormView>());
  // Kept in a member because the keyboard handlers shift this edge later.
  bottomConstraint_ = bottomAnchor().equalTo(host.bottomAnchor());
  ui::LayoutConstraint::activate({
      leadingAnchor().equalTo(host.leadingAnchor()),
      trailingAnchor().equalTo(host.trailingAnchor()),
      heightAnchor().equalToConstant(height),
      bottomConstraint_,
  });
  // Settles the layout while the form is still transparent, so the fade-in starts with everything
  // in its final place.
  host.layoutIfNeeded();
}

}  // namespace talvik
