/*
 * Builds a confirmation card, shows it and takes it down again. The constructor loads the content
 * view, finds its outlets by accessibility identifier and styles it; show then fills the card
 * through configure, makes it the current one and fades it in above a dimmed background. The
 * buttons lead to finish, which reports the answer and then calls dismiss, while a background tap
 * goes to dismiss directly. The current card sits in an unlocked static slot, so all of this
 * belongs on the main thread.
 */
#include "Talvik/ui/kit/ConfirmationWindow.hpp"

#include "Talvik/api/appearance/ThemeManager.hpp"
#include "Talvik/ui/kit/ControlActions.hpp"
#include "Talvik/ui/kit/NibUtils.hpp"
#include "Talvik/ui/kit/ViewExtensions.hpp"
#include "platform/ui/app/Application.hpp"
#include "platform/ui/app/Inspector.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"
#include "platform/ui/app/ProgrammingError.hpp"
#include "platform/ui/screens/ViewController.hpp"

namespace talvik {

namespace {

// Owns the card shown last, until dismiss clears the slot or a later show replaces it.
std::shared_ptr<ConfirmationWindow>& currentWindow() {
  static std::shared_ptr<ConfirmationWindow> window;
  return window;
}

// Prepares a view for the interface file. The identifier must match the one connectOutlets looks
// up, and the autoresizing mask is turned off so that it adds no constraints against the stack's.
template <class T>
std::shared_ptr<T> named(const std::shared_ptr<T>& view, const std::string& identifier) {
  view->setAccessibilityIdentifier(identifier);
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  return view;
}

// Takes the first view with the identifier. A missing view, or one of another type, is reported
// and gives null, which applyStyle and configure check for.
template <class T>
std::shared_ptr<T> outlet(ui::View& root, const std::string& identifier) {
  auto found = ui::Inspector::findByAccessibilityIdentifier(root, identifier);
  auto typed = found.empty() ? nullptr : std::dynamic_pointer_cast<T>(found.front());
  if (!typed) ui::ProgrammingError::report("ConfirmationWindow: outlet " + identifier + " is not connected");
  return typed;
}

}  // namespace

std::vector<std::shared_ptr<ui::Object>> ConfirmationWindow::makeInterfaceFile() {
  auto root = ui::View::make();
  root->setAccessibilityIdentifier("default");
  auto icon = named(ui::ImageView::make(), "imageview_icon");
  icon->setContentMode(ui::ContentMode::scaleAspectFit);
  auto title = named(ui::Label::make(), "label_title");
  title->setFont(ui::Font::system(18));
  title->setTextAlignment(ui::TextAlignment::center);
  auto description = named(ui::Label::make(), "label_description");
  description->setFont(ui::Font::preferred(ui::TextStyle::subheadline));
  description->setTextAlignment(ui::TextAlignment::center);
  auto cancel = named(ui::Button::make(ui::ButtonType::custom), "button_cancel");
  auto confirm = named(ui::Button::make(ui::ButtonType::custom), "button_confirm");
  auto buttons = named(ui::StackView::make({cancel, confirm}), "stackview_buttonContainer");
  buttons->setAxis(ui::LayoutAxis::horizontal);
  buttons->setDistribution(ui::StackViewDistribution::fillEqually);
  buttons->setSpacing(12);
  // The order here is the order on screen, from top to bottom. Nothing fixes the card's height, so
  // it follows from the content: margins of 48, gaps of 48, icon 32 and buttons 44 make 172 plus
  // the heights of the two labels.
  auto column = named(ui::StackView::make({icon, title, description, buttons}), "column");
  column->setAxis(ui::LayoutAxis::vertical);
  column->setAlignment(ui::StackViewAlignment::fill);
  column->setSpacing(16);
  root->addSubview(column);
  pinToEdges(*column, *root, {24, 24, 24, 24});
  ui::LayoutConstraint::activate({
      icon->heightAnchor().equalToConstant(32),
      cancel->heightAnchor().equalToConstant(44),
      confirm->heightAnchor().equalToConstant(44),
  });
  return {root};
}

ConfirmationWindow::ConfirmationWindow(ui::Rect frame) : ui::View(frame) {
  setupContentView();
  applyStyle();
}

std::shared_ptr<ConfirmationWindow> ConfirmationWindow::current() { return currentWindow(); }

void ConfirmationWindow::setupContentView() {
  contentView = NibUtils::loadView(xibName, "default", this);
  // Without content the outlets stay null, and configure later returns without doing anything.
  if (!contentView) return;
  connectOutlets();
  addSubview(contentView);
  sendSubviewToBack(*contentView);
  setTranslatesAutoresizingMaskIntoConstraints(false);
  contentView->setTranslatesAutoresizingMaskIntoConstraints(false);
  pinToEdges(*contentView, *this);
  bringSubviewToFront(*contentView);
}

void ConfirmationWindow::connectOutlets() {
  imageview_icon = outlet<ui::ImageView>(*contentView, "imageview_icon");
  label_title = outlet<ui::Label>(*contentView, "label_title");
  label_description = outlet<ui::Label>(*contentView, "label_description");
  button_confirm = outlet<ui::Button>(*contentView, "button_confirm");
  button_cancel = outlet<ui::Button>(*contentView, "button_cancel");
  stackview_buttonContainer = outlet<ui::StackView>(*contentView, "stackview_buttonContainer");
}

void ConfirmationWindow::applyStyle() {
  setBackgroundColor(ui::Color::clear());
  setUserInteractionEnabled(true);
  if (!contentView) return;
  // The card itself stays clear; the white comes from the content view, which clips to its rounded
  // corners.
  contentView->setBackgroundColor(ui::Color::white());
  contentView->setClipsToBounds(true);
  contentView->setUserInteractionEnabled(true);
  contentView->layer()->setCornerRadius(8);
  layoutIfNeeded();
  layer()->setCornerRadius(8);
  if (stackview_buttonContainer) stackview_buttonContainer->setBackgroundColor(ui::Color::clear());
}

// Fills the card and wires its buttons. The theme is read once here, so a later change does not
// recolour the card.
void ConfirmationWindow::configure(std::shared_ptr<ui::Image> icon, const std::string& title,
                                   const std::string& description, const std::string& confirmTitle,
                                   const std::string& cancelTitle) {
  // One missing outlet leaves the whole card unfilled, with no button wired.
  if (!imageview_icon || !label_title || !label_description || !button_confirm || !button_cancel) return;
  imageview_icon->setImage(std::move(icon));
  imageview_icon->setTintColor(ui::Color::gray());
  label_title->setText(title);
  // Keeps the size set in the interface file, 18 there, and changes only the weight.
  label_title->setFont(ui::Font::boldSystem(label_title->font().pointSize));
  label_description->setText(description);
  // Zero means no limit, so a long description wraps and makes the card taller.
  label_description->setNumberOfLines(0);
  button_cancel->setTitle(cancelTitle);
  button_confirm->setTitle(confirmTitle);

  // The card owns its buttons and they own these closures, so a strong capture would keep the card
  // alive for good.
  ui::Weak<ConfirmationWindow> weakSelf(this);
  button_cancel->setBackgroundColor(ui::Color::white());
  button_cancel->setTitleColor(ui::Color::black());
  button_cancel->setClipsToBounds(true);
  button_cancel->layer()->setCornerRadius(8);
  addShadow(*button_cancel);
  setAction(*button_cancel, ui::ControlEvents::touchUpInside, [weakSelf] {
    if (auto self = weakSelf.lock()) self->finish(false);
  });

  auto theme = ThemeManager::shared()->currentTheme();
  button_confirm->setBackgroundColor(theme->buttonBackground());
  button_confirm->setTitleColor(theme->buttonText());
  button_confirm->setClipsToBounds(true);
  button_confirm->layer()->setCornerRadius(8);
  addShadow(*button_confirm);
  setAction(*button_confirm, ui::ControlEvents::touchUpInside, [weakSelf] {
    if (auto self = weakSelf.lock()) self->finish(true);
  });
}

void ConfirmationWindow::show(std::shared_ptr<ui::Image> icon, const std::string& title, const std::string& description,
                              const std::string& confirmTitle, const std::string& cancelTitle, Callback callback) {
  auto presenter = ui::Application::shared().topMostViewController();
  if (!presenter) return;
  auto host = presenter->view();

  // Shared ownership is required: finish gets a shared pointer to the card from the card itself.
  auto window = std::make_shared<ConfirmationWindow>();
  window->callback = std::move(callback);
  window->configure(std::move(icon), title, description, confirmTitle, cancelTitle);
  // A card already on screen is not closed by this; it only stops being the current one.
  currentWindow() = window;
  window->setAlpha(0);

  // The background goes in before the card, so that the card lies above it.
  window->attachBackground(*host);
  host->addSubview(window);
  // The top is left free, so the card grows upwards from the bottom edge as its content needs.
  pinEdges(*window, *host, {Edge::leading, Edge::trailing, Edge::bottom});
  ui::View::animate(0.3, [weakWindow = ui::Weak<ConfirmationWindow>(window)] {
    if (auto shown = weakWindow.lock()) shown->setAlpha(1.0);
  });
}

// A tap on the background closes the card without running the callback, so callers get no answer
// in that case, not even false. The background is held weakly, since the host view owns it.
void ConfirmationWindow::attachBackground(ui::View& host) {
  background_ = addDimmedBackground(host, backgroundIdentifier, [weakSelf = ui::Weak<ConfirmationWindow>(this)] {
    if (auto self = weakSelf.lock()) self->dismiss();
  });
}

void ConfirmationWindow::finish(bool confirmed) {
  auto self = sharedAs<ConfirmationWindow>();  // the callback may replace the current card
  // Calls a copy, so that the running function survives if the handler assigns a new callback. It
  // runs before the fade starts, while the card is still on screen.
  if (auto handler = callback) handler(confirmed);
  dismiss();
}

void ConfirmationWindow::dismiss() {
  ui::Weak<ConfirmationWindow> weakSelf(this);
  ui::View::animate(
      0.3,
      [weakSelf] {
        auto self = weakSelf.lock();
        if (!self) return;
        self->setAlpha(0);
        if (auto background = self->background_.lock()) background->setAlpha(0);
      },
      [weakSelf](bool) {
        auto self = weakSelf.lock();
        if (!self) return;
        if (auto background = self->background_.lock()) background->removeFromSuperview();
        self->removeFromSuperview();
        // Clears the slot only if it still holds this card. If the callback of card A showed card
        // B, the slot holds B when A's fade ends, and B must stay current.
        if (currentWindow() == self) currentWindow().reset();
      });
}

}  // namespace talvik
