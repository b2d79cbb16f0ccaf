#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Talvik/ui/chat/ChatViewController.hpp"
#include "platform/ui/controls/Button.hpp"
#include "platform/ui/app/View.hpp"

namespace chatscreen {

// The chat screen as the toolkit's inspection interface sees it, as lines of
// text: the banners, each table row (its cell kind, texts, buttons and form
// fields), any alert, a confirmation card, and the composer. Buttons and form
// fields are numbered from 1 in the order they are shown, so a command can
// name them; the card's buttons go by their titles.
struct ScreenReading {
  struct ShownButton {
    std::string title;
    std::shared_ptr<ui::Button> button;
  };

  static ScreenReading of(talvik::ChatViewController& screen);

  std::vector<std::string> lines;
  std::vector<ShownButton> buttons;
  std::vector<std::shared_ptr<ui::View>> fields;
  std::vector<ShownButton> cardButtons;
};

// The chat screen the client shows in the key window, if it shows one.
std::shared_ptr<talvik::ChatViewController> shownChatScreen();

}  // namespace chatscreen
