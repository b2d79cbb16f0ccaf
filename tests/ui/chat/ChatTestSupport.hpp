#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Talvik/client/ChatRow.hpp"
#include "Talvik/client/ChatSection.hpp"
#include "Talvik/ui/chat/ChatSnapshotBuilder.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/NotificationCenter.hpp"
#include "platform/ui/ProgrammingError.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/ViewController.hpp"
#include "platform/ui/Window.hpp"
#include "tests/support/OwnFileLocations.hpp"

namespace talvik::testing {

// Virtual time, captured console lines, and a 300-point-high table of 40-point
// rows inside a visible window; programming errors fail the test, and the
// library's files are in a directory of the test's own.
class ChatTableTest : public ::testing::Test {
protected:
  ChatTableTest() {
    previousHandler_ =
        ui::ProgrammingError::setHandler([this](const std::string& message) { programmingErrors.push_back(message); });
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    root->view()->setFrame(ui::Rect::make(0, 0, 320, 300));
    table->setFrame(ui::Rect::make(0, 0, 320, 300));
    table->setRowHeight(40);
    root->view()->addSubview(table);
    clock.runUntilIdle();
  }

  ~ChatTableTest() override {
    clock.runUntilIdle();
    EXPECT_TRUE(programmingErrors.empty()) << "programming error: " << programmingErrors.front();
    ui::ProgrammingError::setHandler(previousHandler_);
    ui::Application::shared().reset();
    clock.runUntilIdle();
    ui::NotificationCenter::defaultCenter()->removeAllObservers();
  }

  void advance(double seconds) {
    clock.advance(platform::dispatch::seconds(seconds));
    clock.runUntilIdle();
  }

  std::vector<std::string> linesStartingWith(const std::string& start) const {
    std::vector<std::string> found;
    for (const auto& line : console.lines())
      if (line.rfind(start, 0) == 0) found.push_back(line);
    return found;
  }

  OwnFileLocations fileLocations;
  platform::dispatch::VirtualClock clock;
  platform::ConsoleCapture console;
  std::vector<std::string> programmingErrors;
  std::shared_ptr<ui::ViewController> root = ui::ViewController::make();
  std::shared_ptr<ui::Window> window = ui::Window::make();
  std::shared_ptr<ui::TableView> table = ui::TableView::make();

private:
  ui::ProgrammingError::Handler previousHandler_;
};

inline std::shared_ptr<ChatMessage> textMessage(const std::string& id,
                                                ChatMessageSender sender = ChatMessageSender::bot) {
  return ChatMessage::make({.id = id, .text = "text " + id, .sender = sender});
}

}  // namespace talvik::testing
