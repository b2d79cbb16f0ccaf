/*
 * Gives the cell tests a mock delegate, a message builder and ways to place a cell in a window and
 * look up its constraints. The lookups compare item addresses and consider active constraints
 * only, so they tell what currently holds the layout.
 */
#pragma once

#include <gmock/gmock.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Talvik/client/ChatInteractionDelegate.hpp"
#include "Talvik/model/conversation/ChatMessage.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"
#include "tests/ui/kit/KitTestSupport.hpp"

namespace talvik::testing {

class MockChatInteractionDelegate : public ChatInteractionDelegate {
public:
  MOCK_METHOD(void, didTapButton, (const ChatButton& button, const ChatMessage& message), (override));
  MOCK_METHOD(void, didTapImage, (const ImagePreview& image), (override));
  MOCK_METHOD(void, didTapLink, (const platform::URL& url), (override));
  MOCK_METHOD(void, didTapAttachment, (const AttachmentCellState& state), (override));
};

// The id is always "m1", so two messages made here cannot be told apart by id.
inline std::shared_ptr<ChatMessage> botMessage(std::optional<std::string> text,
                                               std::optional<std::vector<ChatMessageReference>> references = {}) {
  return ChatMessage::make({.id = "m1", .text = std::move(text), .messageReferences = std::move(references)});
}

// Puts a cell into a sized row of the key window and lays it out.
inline void showInWindow(ui::View& cell, ui::Window& window, double width = 375, double height = 200) {
  // The cell must already be owned by a shared_ptr, since sharedAs hands the window a shared
  // reference. The frame is set first so that the layout pass works with the final size.
  cell.setFrame(ui::Rect::make(0, 0, width, height));
  window.addSubview(cell.sharedAs<ui::View>());
  cell.layoutIfNeeded();
}

// The active constraint that ties `first`'s attribute to `second`'s, or null.
inline std::shared_ptr<ui::LayoutConstraint> activeConstraint(const ui::View& first, ui::LayoutAttribute attribute,
                                                              const ui::LayoutItem* second,
                                                              ui::LayoutAttribute secondAttribute) {
  // The first match wins, and direction matters: a constraint written from second to first is not
  // found. With a null second, as for a fixed width, secondAttribute is ignored.
  for (const auto& constraint : first.constraintsAffecting()) {
    if (constraint->isActive() && constraint->firstItem() == &first && constraint->firstAttribute() == attribute &&
        constraint->secondItem() == second && (!second || constraint->secondAttribute() == secondAttribute)) {
      return constraint;
    }
  }
  return nullptr;
}

// The constant of that constraint, or NaN when there is none.
inline double constantOf(const ui::View& first, ui::LayoutAttribute attribute, const ui::LayoutItem* second,
                         ui::LayoutAttribute secondAttribute) {
  auto found = activeConstraint(first, attribute, second, secondAttribute);
  // NaN equals nothing, so EXPECT_EQ fails on a missing constraint, where a 0 could pass for a
  // real constant.
  return found ? found->constant() : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace talvik::testing
