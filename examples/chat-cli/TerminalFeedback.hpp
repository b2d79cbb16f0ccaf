#pragma once

#include <cstddef>
#include <string>

#include "Talvik/model/settings/TriggerType.hpp"
#include "TerminalOutput.hpp"

namespace chatcli {

// The library's feedback questionnaire, answered line by line: it prints the
// step on screen with its choices numbered, and each line the user types
// answers that step through the questionnaire's own controls, which report
// every completed step to the backend. Main queue only.
class TerminalFeedback {
public:
  explicit TerminalFeedback(TerminalOutput& output) : output_(output) {}

  // Shows the questionnaire of the trigger; false when the settings have none.
  bool start(talvik::TriggerType trigger);
  // A questionnaire is on screen and takes the typed lines.
  bool isActive() const;
  void handleLine(const std::string& line);
  // Closes the questionnaire, wherever it stands.
  void close();
  // Answered steps the backend has not yet answered.
  std::size_t stepsOnTheirWay() const { return stepsOnTheirWay_; }
  // Answered steps the backend did not take.
  std::size_t failedSteps() const { return failedSteps_; }

private:
  void showStep();
  void answerRating(const std::string& line);
  void answerButtons(const std::string& line);
  void answerText(const std::string& line);
  void next();

  TerminalOutput& output_;
  std::size_t stepsOnTheirWay_ = 0;
  std::size_t failedSteps_ = 0;
};

}  // namespace chatcli
