/*
 * Builds the small pieces that several screens share: labels, a close button, button columns, and
 * the constraints that place them or a web view. The make functions return views that are not yet
 * in any hierarchy, while the layout functions expect views below the given root, because a
 * constraint needs a common ancestor. addDocumentWebView is the exception and adds its view
 * itself.
 */
#include "Talvik/ui/navigation/ScreenParts.hpp"

#include "Talvik/api/appearance/HexColor.hpp"
#include "Talvik/core/Config.hpp"
#include "Talvik/ui/kit/ControlActions.hpp"
#include "Talvik/ui/kit/FrameworkBundle.hpp"
#include "platform/ui/text/AttributedString.hpp"
#include "platform/ui/controls/BarButtonItem.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"
#include "platform/ui/screens/NavigationItem.hpp"
#include "platform/ui/text/TextAttachment.hpp"

namespace talvik {

std::shared_ptr<ui::Label> makePoweredByLabel() {
  auto logo = ui::TextAttachment::make(frameworkImage("icon_talvik"));
  // Lets the logo grow with the user's text size, as the preferred font set below does for the
  // words beside it.
  logo->setAdjustsImageSizeForAccessibilityContentSizeCategory(true);
  ui::AttributedString text("Powered by ");
  text.append(ui::AttributedString::attachment(logo));

  auto label = ui::Label::make();
  label->setAttributedText(text);
  label->setTextAlignment(ui::TextAlignment::center);
  // Zero means no limit, so the line wraps at large text sizes instead of being cut off.
  label->setNumberOfLines(0);
  label->setFont(ui::Font::preferred(ui::TextStyle::subheadline));
  label->setTextColor(colorFromHexString("#6A778A"));
  return label;
}

std::shared_ptr<ui::Label> makeVersionLabel() {
  auto label = ui::Label::make();
  label->setText("v" + Config::VERSION());
  label->setTextAlignment(ui::TextAlignment::center);
  label->setFont(ui::Font::preferred(ui::TextStyle::caption2));
  label->setTextColor(colorFromHexString("#9BA3B2"));
  return label;
}

void installCloseBarButton(ui::ViewController& screen) {
  // Held weakly because the screen owns the button through its navigation item; a strong capture
  // would keep both alive.
  ui::Weak<ui::ViewController> weakScreen(&screen);
  auto item = ui::BarButtonItem::withPrimaryAction(ui::Action::make([weakScreen](ui::Action&) {
    if (auto self = weakScreen.lock()) self->dismiss(true);
  }));
  item->setTitle("Close");
  item->setImage(ui::Image::systemSymbol("chevron.down"));
  screen.navigationItem()->setRightBarButtonItem(item);
}

std::shared_ptr<ui::StackView> makeButtonColumn(double spacing) {
  auto column = ui::StackView::make();
  column->setAxis(ui::LayoutAxis::vertical);
  column->setSpacing(spacing);
  return column;
}

// Centres the column and keeps it between the safe area and the footer. The gap is added to the
// footer's top, so it must be negative to leave space: -8 ends the column at least 8 points above.
// The width is three quarters of the readable width, 450 for 600. The footer gets only its width
// and horizontal centre here; its vertical place is the caller's to set.
void layOutMenuColumn(ui::View& root, const ui::View& column, const ui::View& footer, double gapToFooter) {
  ui::LayoutConstraint::activate({
      column.topAnchor().greaterThanOrEqualTo(root.safeAreaLayoutGuide()->topAnchor(), 8),
      column.bottomAnchor().lessThanOrEqualTo(footer.topAnchor(), gapToFooter),
      column.widthAnchor().equalTo(root.readableContentGuide()->widthAnchor(), 0.75, 0),
      column.centerYAnchor().equalTo(root.centerYAnchor()),
      column.centerXAnchor().equalTo(root.centerXAnchor()),
  });
  spanWidth(footer, root);
}

void spanWidth(const ui::View& view, const ui::View& root) {
  ui::LayoutConstraint::activate({
      view.widthAnchor().equalTo(root.widthAnchor()),
      view.centerXAnchor().equalTo(root.centerXAnchor()),
  });
}

void addDocumentWebView(ui::View& root, const std::shared_ptr<ui::WebView>& webView) {
  webView->setBackgroundColor(ui::Color::clear());
  webView->setAllowsLinkPreview(false);
  // Has to come before the constraints, which cannot be activated until the web view is below
  // root.
  addConstrainedSubviews(root, {webView});
  // The top stops at the safe area, but the bottom runs to the edge of root, so the page fills the
  // screen's lower end.
  ui::LayoutConstraint::activate({
      webView->topAnchor().equalTo(root.safeAreaLayoutGuide()->topAnchor()),
      webView->bottomAnchor().equalTo(root.bottomAnchor()),
      webView->leadingAnchor().equalTo(root.leadingAnchor()),
      webView->trailingAnchor().equalTo(root.trailingAnchor()),
  });
}

std::shared_ptr<ActionButton> makeRowButton(const std::string& title, std::function<void()> onTap) {
  auto button = ActionButton::make();
  button->setTitle(title);
  setAction(*button, ui::ControlEvents::primaryActionTriggered, std::move(onTap));
  return button;
}

}  // namespace talvik
