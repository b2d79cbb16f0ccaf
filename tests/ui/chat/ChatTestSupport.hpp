/*
 * Gives the chat table tests a table view inside the kit's window and a short way to make text
 * messages. The fixture fixes the geometry that the expected scroll offsets are worked out from:
 * with more than 300 points of rows, the bottom offset is the content height less 300.
 */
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
#include "platform/system/NotificationCenter.hpp"
#include "platform/ui/app/Application.hpp"
#include "platform/ui/app/ProgrammingError.hpp"
#include "platform/ui/lists/TableView.hpp"
#include "platform/ui/screens/ViewController.hpp"
#include "platform/ui/app/Window.hpp"
#include "tests/ui/kit/KitTestSupport.hpp"

namespace talvik::testing {

// The kit's key window, virtual time, console and programming-error checks,
// with a 300-point-high table of 40-point rows in the root controller's view.
class ChatTableTest : public KitTest {
protected:
  ChatTableTest() {
    root->view()->setFrame(ui::Rect::make(0, 0, 320, 300));
    table->setFrame(ui::Rect::make(0, 0, 320, 300));
    table->setRowHeight(40);
    root->view()->addSubview(table);
    // Finishes the work that adding the table queued, so a test starts from an idle clock.
    clock.runUntilIdle();
  }

  // Made before the constructor's body runs, so this constructor and those of derived fixtures can
  // use it.
  std::shared_ptr<ui::TableView> table = ui::TableView::make();
};

inline std::shared_ptr<ChatMessage> textMessage(const std::string& id,
                                                ChatMessageSender sender = ChatMessageSender::bot) {
  return ChatMessage::make({.id = id, .text = "text " + id, .sender = sender});
}

}  // namespace talvik::testing
