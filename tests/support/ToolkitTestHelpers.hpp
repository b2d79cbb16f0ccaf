#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Console.hpp"
#include "platform/ui/screens/AlertController.hpp"
#include "platform/ui/app/Inspector.hpp"
#include "platform/ui/app/ProgrammingError.hpp"

namespace talvik::testing {

// Records the toolkit's programming errors (a missing image, ...) in `errors`
// in place of the handler, which aborts; answers the handler it replaced.
inline ui::ProgrammingError::Handler recordProgrammingErrors(std::vector<std::string>& errors) {
  return ui::ProgrammingError::setHandler([&errors](const std::string& message) { errors.push_back(message); });
}

// Fails the test for any recorded error nobody examined, then puts `previous` back.
inline void expectNoProgrammingErrors(const std::vector<std::string>& errors, ui::ProgrammingError::Handler previous) {
  EXPECT_TRUE(errors.empty()) << "programming error: " << errors.front();
  ui::ProgrammingError::setHandler(std::move(previous));
}

// Console lines that begin with `start`, in order.
inline std::vector<std::string> linesStartingWith(const platform::ConsoleCapture& console, const std::string& start) {
  std::vector<std::string> found;
  for (const auto& line : console.lines()) {
    if (line.rfind(start, 0) == 0) found.push_back(line);
  }
  return found;
}

// The alert or action sheet on top of the key window, if any.
inline std::shared_ptr<ui::AlertController> shownAlert() {
  auto alerts = ui::Inspector::alertsOnScreen();
  return alerts.empty() ? nullptr : alerts.back();
}

}  // namespace talvik::testing
