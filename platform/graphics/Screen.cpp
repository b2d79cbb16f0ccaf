#include "platform/graphics/Screen.hpp"

namespace ui {

Screen& Screen::main() {
  static Screen* screen = new Screen();  // lives as long as the process
  return *screen;
}

void Screen::reset() {
  bounds_ = Rect::make(0, 0, 390, 844);
  scale_ = 3;
  maximumFramesPerSecond_ = 60;
  traits_ = {};
}

}  // namespace ui
