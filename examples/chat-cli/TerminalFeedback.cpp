/*
 * Runs the feedback questionnaire from typed lines by working the controls of the library's form
 * view. start() opens the form and prints its first step, handleLine() passes a line to the answer
 * method for the current step, and next() moves on and prints the following step or closes the
 * form after its exit screen. The form view and its current step are looked up anew in each
 * method, so no copy of them can go stale here. A line that does not fit gets a notice and the
 * same step again.
 */
#include "TerminalFeedback.hpp"

#include "ChoiceNumbers.hpp"
#include "RequestProblem.hpp"
#include "Talvik/ui/forms/FeedbackFormView.hpp"
#include "Talvik/ui/navigation/MainCoordinator.hpp"

namespace chatcli {

namespace {

using talvik::FeedbackFormView;
using talvik::FeedbackStep;

std::shared_ptr<FeedbackFormView> shown() { return FeedbackFormView::current(); }

// "2 of 3 (neutral)": a bare number means little without the scale and its sense.
std::string ratingText(const talvik::EmojiItem& item, std::size_t scale) {
  std::string text = item.text;
  // Only a text made wholly of digits gets the scale; an emoji or a word goes without it.
  const bool number = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  if (number) text += " of " + std::to_string(scale);
  if (!item.sentiment.empty()) text += " (" + item.sentiment + ")";
  return text;
}

// Runs the actions attached to the button, as a tap on the screen would.
void press(const std::shared_ptr<ui::Button>& button) { button->sendActions(ui::ControlEvents::touchUpInside); }

}  // namespace

bool TerminalFeedback::start(talvik::TriggerType trigger) {
  // The first callback counts a step out and the second counts it back in, with an error or
  // without. Both use this object, so it has to outlive the steps still on their way.
  talvik::MainCoordinator::showFeedbackForm(
      trigger, nullptr,
      [this](talvik::FeedbackStep, const auto&, const auto&, const auto&) { ++stepsOnTheirWay_; },
      [this](const std::optional<talvik::Error>& error) {
        --stepsOnTheirWay_;
        if (!error) return;
        ++failedSteps_;
        output_.notice("a feedback answer could not be sent: " + requestProblem(*error));
        output_.showPrompt();
      });
  // The form on screen, not a return value, tells whether the questionnaire opened.
  if (!isActive()) return false;
  showStep();
  return true;
}

bool TerminalFeedback::isActive() const {
  auto overlay = shown();
  // The exit screen asks nothing, so a form that has reached it no longer takes typed lines.
  return overlay && !overlay->isShowingExitScreen();
}

void TerminalFeedback::close() {
  if (auto overlay = shown()) overlay->closeButtonTapped();
}

void TerminalFeedback::showStep() {
  auto overlay = shown();
  if (!overlay) return;
  switch (overlay->steps().at(overlay->currentStepIndex()).first) {
    case FeedbackStep::emojiSelection: {
      const auto& data = overlay->emojiSelectionView->data();
      output_.notice("feedback: " + data.title);
      for (std::size_t i = 0; i < data.items.size(); ++i) {
        // Choices are numbered from 1 for the user, while the answer methods use the chosen
        // numbers as indices from 0.
        output_.line("    [" + std::to_string(i + 1) + "] " + ratingText(data.items[i], data.items.size()));
      }
      output_.line("    (type a number)");
      break;
    }
    case FeedbackStep::buttonSelection: {
      const auto& data = overlay->buttonsSelectionView->data();
      output_.notice("feedback: " + (data ? data->title : std::string()));
      // A button step may come without data; then only the heading and the hint are printed.
      if (data) {
        for (std::size_t i = 0; i < data->buttonTitles.size(); ++i) {
          output_.line("    [" + std::to_string(i + 1) + "] " + data->buttonTitles[i]);
        }
      }
      output_.line("    (type one or more numbers)");
      break;
    }
    case FeedbackStep::textInput:
      output_.notice("feedback: " + overlay->textInputView->data().title);
      output_.line("    (type your answer, or an empty line to skip it)");
      break;
  }
  output_.showPrompt();
}

void TerminalFeedback::handleLine(const std::string& line) {
  auto overlay = shown();
  if (!overlay) return;
  switch (overlay->steps().at(overlay->currentStepIndex()).first) {
    case FeedbackStep::emojiSelection: return answerRating(line);
    case FeedbackStep::buttonSelection: return answerButtons(line);
    case FeedbackStep::textInput: return answerText(line);
  }
}

void TerminalFeedback::answerRating(const std::string& line) {
  auto overlay = shown();
  const auto& buttons = overlay->emojiSelectionView->emojiButtons();
  auto chosen = choiceNumbers(line, buttons.size());
  // A rating is a single choice, so a line with several numbers is refused like one with none.
  if (!chosen || chosen->size() != 1) {
    output_.notice("type one of the numbers 1 to " + std::to_string(buttons.size()));
    return showStep();
  }
  press(buttons.at(chosen->front()));
  next();
}

void TerminalFeedback::answerButtons(const std::string& line) {
  auto overlay = shown();
  const auto& buttons = overlay->buttonsSelectionView->buttons();
  auto chosen = choiceNumbers(line, buttons.size());
  if (!chosen || chosen->empty()) {
    output_.notice("type one or more of the numbers 1 to " + std::to_string(buttons.size()));
    return showStep();
  }
  // The buttons are pressed one after another, and only then does next() complete the step with
  // all of them.
  for (auto index : *chosen) press(buttons.at(index));
  next();
}

void TerminalFeedback::answerText(const std::string& line) {
  auto overlay = shown();
  // The text has to be set before the change is reported, so that the form view reads the new
  // answer. An empty line takes the same path and leaves the answer empty.
  overlay->textInputView->textView->setText(line);
  overlay->textInputView->textViewDidChange(*overlay->textInputView->textView);
  next();
}

void TerminalFeedback::next() {
  auto overlay = shown();
  // This either brings up another step or the exit screen, and the check below tells which.
  overlay->nextButtonTapped();
  if (overlay->isShowingExitScreen()) {
    // The closing words are read before the form is closed. The local pointer keeps the view alive
    // through both.
    output_.notice("feedback: " + overlay->exitView->titleLabel->text().value_or(""));
    overlay->closeButtonTapped();
    output_.showPrompt();
    return;
  }
  showStep();
}

}  // namespace chatcli
