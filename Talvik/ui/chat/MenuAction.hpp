#pragma once

#include <functional>
#include <string>

#include "platform/ui/screens/AlertController.hpp"

namespace talvik {

// One entry of the chat menu: its label, how it is drawn and what it does.
struct MenuAction {
  std::string title;
  ui::AlertActionStyle style = ui::AlertActionStyle::default_;
  std::function<void()> handler;
};

}  // namespace talvik
