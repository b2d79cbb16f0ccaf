#pragma once

#include <functional>
#include <memory>

#include "Talvik/ui/kit/ActionButton.hpp"
#include "Talvik/ui/kit/ViewExtensions.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/StackView.hpp"
#include "platform/ui/screens/ViewController.hpp"
#include "platform/ui/screens/WebView.hpp"

namespace talvik {

// Pieces the secondary screens share.

// "Powered by " and the library's logo, the footer of the settings and
// language screens.
std::shared_ptr<ui::Label> makePoweredByLabel();

// "v" and the library version from the configuration, "0.0.0" without one.
std::shared_ptr<ui::Label> makeVersionLabel();

// A "Close" item with the "chevron.down" symbol on the right of the screen's
// navigation bar; it dismisses the screen, animated.
void installCloseBarButton(ui::ViewController& screen);

// The vertical column the rows of a menu screen stand in.
std::shared_ptr<ui::StackView> makeButtonColumn(double spacing);

// Centres a menu screen's column in `root`, three quarters of the readable
// width, clear of the safe area's top and `gapToFooter` from the footer's top;
// the footer spans the screen's width. Where the footer sits is the screen's.
void layOutMenuColumn(ui::View& root, const ui::View& column, const ui::View& footer, double gapToFooter);

// Centres the view across the whole width of `root`.
void spanWidth(const ui::View& view, const ui::View& root);

// Adds a clear web view without link previews that shows a document over the
// whole of `root` below the safe area's top.
void addDocumentWebView(ui::View& root, const std::shared_ptr<ui::WebView>& webView);

// A themed row button of a menu screen with exactly one handler.
std::shared_ptr<ActionButton> makeRowButton(const std::string& title, std::function<void()> onTap);

}  // namespace talvik
