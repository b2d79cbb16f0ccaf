#pragma once

#include <string>

namespace ui {
class Slider;
class View;
}  // namespace ui

namespace chatscreen {

// What a user's hands do to the screen, through the toolkit's public
// interface; each answers whether something took it. Hidden or disabled views
// take nothing.
bool tap(ui::View& view);
// Types into a text field or text view, which takes the focus first.
bool type(ui::View& editor, const std::string& text);
// Replaces all the text of a text field or text view.
bool retype(ui::View& editor, const std::string& text);
// Drags the slider's thumb to `value`, which must lie on its track.
bool drag(ui::Slider& slider, float value);
// Taps the action of the top-most alert on screen that has one of this title.
bool tapAlertAction(const std::string& title);

}  // namespace chatscreen
