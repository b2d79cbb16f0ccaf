/*
 * Shows a wheel of text rows in a card over a dimmed layer and reports the choice through
 * callbacks. show creates a selector, sets its callbacks, fills it through configure, stores it as
 * the current one and presents it. The picker gets its rows from Wheel, which reads values_ and
 * passes settled rows back to wheelSettled. Select and Cancel call their callback first and then
 * dismiss, which fades the card out and clears the current selector if it is still this one.
 */
#include "Talvik/ui/forms/AISelector.hpp"

#include "Talvik/api/appearance/ThemeManager.hpp"
#include "Talvik/ui/forms/AIDropdown.hpp"
#include "Talvik/ui/forms/ComponentBase.hpp"
#include "Talvik/ui/kit/ControlActions.hpp"
#include "Talvik/ui/kit/ViewExtensions.hpp"
#include "platform/ui/app/Application.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"
#include "platform/ui/screens/ViewController.hpp"

namespace talvik {

static_assert(ComponentBase<AISelector>);

namespace {

// Starts out null and owns the selector it holds. It is returned by reference so that show and
// dismiss can replace the pointer itself.
std::shared_ptr<AISelector>& currentSelector() {
  static std::shared_ptr<AISelector> selector;
  return selector;
}

ui::Color orBlack(const ThemeColor& color) { return color.value_or(ui::Color::black()); }

}  // namespace

// The picker holds its data source and delegate weakly; this one lives with
// the selector and answers for it.
class AISelector::Wheel : public ui::PickerViewDataSource, public ui::PickerViewDelegate {
public:
  explicit Wheel(AISelector& owner) : owner_(&owner) {}

  int numberOfComponents(ui::PickerView&) override { return 1; }
  // Once the selector is gone the wheel reports no rows, and attributedTitle gives no title.
  int numberOfRows(ui::PickerView&, int) override {
    auto* selector = owner_.get();
    return selector ? static_cast<int>(selector->values_.size()) : 0;
  }
  std::optional<ui::AttributedString> attributedTitle(ui::PickerView&, int row, int) override {
    auto* selector = owner_.get();
    if (!selector || row < 0 || row >= static_cast<int>(selector->values_.size())) return std::nullopt;
    const auto color = orBlack(ThemeManager::shared()->currentTheme()->inputText());
    return ui::AttributedString(
        selector->values_[static_cast<std::size_t>(row)],
        {{ui::AttributeKey::font, ui::Font::system(16)}, {ui::AttributeKey::foregroundColor, color}});
  }
  void didSelectRow(ui::PickerView&, int row, int) override {
    if (auto* selector = owner_.get()) selector->wheelSettled(row);
  }

private:
  ui::Weak<AISelector> owner_;
};

AISelector::AISelector(ui::Rect frame)
    : ui::View(frame), title(AIDropdown::makeTextLabel()), wheel_(std::make_shared<Wheel>(*this)) {
  contentView_->setTag(1);
  contentView_->layer()->setCornerRadius(18);
  pickerView->setBackgroundColor(ui::Color::clear());
  cancelButton->setBackgroundColor(ui::Color::clear());
  cancelButton->setTitle("Cancel");
  saveButton->setTitle("Select");
  setupView();
}

AISelector::~AISelector() = default;

std::shared_ptr<AISelector> AISelector::current() { return currentSelector(); }

void AISelector::setupView() {
  if (!fillWithContent(*this, contentView_)) return;
  setBackgroundColor(ui::Color::clear());
  contentView_->setClipsToBounds(true);
  // Taps on the card must not reach the dimmed background.
  onTap(*this, [] {});
  addConstrainedSubviews(*contentView_, {title, pickerView, cancelButton, saveButton});
  pickerView->setDelegate(std::static_pointer_cast<ui::PickerViewDelegate>(wheel_));
  pickerView->setDataSource(std::static_pointer_cast<ui::PickerViewDataSource>(wheel_));
  // The buttons belong to the selector, so a strong reference in their actions would form a cycle
  // and keep it alive.
  const ui::Weak<AISelector> weakSelf(this);
  setAction(*cancelButton, ui::ControlEvents::touchUpInside, [weakSelf] {
    if (auto* self = weakSelf.get()) self->cancelTapped();
  });
  setAction(*saveButton, ui::ControlEvents::touchUpInside, [weakSelf] {
    if (auto* self = weakSelf.get()) self->selectTapped();
  });
  // The chain from title to picker to saveButton is pinned at both ends, so the content sets the
  // card's height: four gaps of 10 make 40 points plus the heights of those three views.
  ui::LayoutConstraint::activate({
      title->topAnchor().equalTo(contentView_->topAnchor(), 10),
      title->leadingAnchor().equalTo(contentView_->leadingAnchor(), 20),
      title->trailingAnchor().equalTo(contentView_->trailingAnchor(), -20),
      pickerView->topAnchor().equalTo(title->bottomAnchor(), 10),
      pickerView->leadingAnchor().equalTo(contentView_->leadingAnchor()),
      pickerView->trailingAnchor().equalTo(contentView_->trailingAnchor()),
      saveButton->topAnchor().equalTo(pickerView->bottomAnchor(), 10),
      saveButton->trailingAnchor().equalTo(contentView_->trailingAnchor(), -20),
      saveButton->bottomAnchor().equalTo(contentView_->bottomAnchor(), -10),
      cancelButton->centerYAnchor().equalTo(saveButton->centerYAnchor()),
      cancelButton->trailingAnchor().equalTo(saveButton->leadingAnchor(), -8),
  });
  applyTheme();
}

void AISelector::applyTheme() {
  const auto theme = ThemeManager::shared()->currentTheme();
  contentView_->setBackgroundColor(theme->inputBackground());
  title->setTextColor(orBlack(theme->inputText()));
  pickerView->setTintColor(theme->inputCursor());
  cancelButton->setTitleColor(orBlack(theme->inputText()));
  saveButton->setBackgroundColor(theme->buttonBackground());
  saveButton->setTitleColor(orBlack(theme->buttonText()));
  // Row titles carry the text colour they were built with, so the rows are reloaded to pick up the
  // new theme.
  if (pickerView->numberOfComponents() > 0) pickerView->reloadAllComponents();
}

void AISelector::traitCollectionDidChange(const ui::TraitCollection& previous) {
  ui::View::traitCollectionDidChange(previous);
  // Other trait changes leave the colours alone; only a switch of interface style applies the
  // theme again.
  if (previous.userInterfaceStyle != traitCollection().userInterfaceStyle) applyTheme();
}

void AISelector::configure(const Input& input) {
  // The order matters: Wheel answers from values_, so the values are set before the reload, and
  // the row is selected once the wheel knows its rows. selectedRow_ is kept from before, which is
  // 0 for a new selector.
  values_ = input.values;
  pickerView->reloadAllComponents();
  pickerView->selectRow(selectedRow_, 0, false);
  title->setText(input.title);
}

void AISelector::show(const std::string& title, const std::vector<std::string>& values, ValueCallback saveCallback,
                      std::function<void()> cancelCallback, ValueCallback valueChangedCallback) {
  auto selector = std::make_shared<AISelector>();
  selector->saveCallback = std::move(saveCallback);
  selector->cancelCallback = std::move(cancelCallback);
  selector->valueChangedCallback = std::move(valueChangedCallback);
  selector->configure({title, values});
  // This global reference keeps the selector reachable through current() until dismiss clears it.
  currentSelector() = selector;
  selector->present();
}

void AISelector::present() {
  // Starts transparent so that the animation at the end can fade the card in.
  setAlpha(0);
  auto presenter = ui::Application::shared().topMostViewController();
  if (!presenter) return;
  auto host = presenter->view();
  // A tap on the dimmed layer dismisses without calling cancelCallback.
  auto background = addDimmedBackground(*host, backgroundIdentifier, [weakSelf = ui::Weak<AISelector>(this)] {
    if (auto self = weakSelf.lock()) self->dismiss();
  });
  background->addSubview(sharedAs<AISelector>());
  // The card is centred and 40 points narrower than the layer: on a layer 390 wide it is 350, with
  // 20 free on each side.
  ui::LayoutConstraint::activate({
      centerXAnchor().equalTo(background->centerXAnchor()),
      centerYAnchor().equalTo(background->centerYAnchor()),
      widthAnchor().equalTo(background->widthAnchor(), 1, -40),
  });
  ui::View::animate(0.3, [weakSelf = ui::Weak<AISelector>(this)] {
    if (auto* self = weakSelf.get()) self->setAlpha(1);
  });
}

void AISelector::dismiss() {
  // A strong reference, also copied into the closures, keeps the selector alive until the fade has
  // finished, even after it is no longer the current one.
  auto self = sharedAs<AISelector>();
  // Clears the current selector only if it is still this one. If A is fading out when show stores
  // B, the end of A's fade leaves B in place.
  const auto forget = [self] {
    if (currentSelector() == self) currentSelector() = nullptr;
  };
  auto background = superview();
  // Only a superview carrying the identifier is the dimmed layer and may be removed with the card.
  // Under any other parent, or none, the selector removes just itself, at once and without a fade.
  if (!background || background->accessibilityIdentifier() != backgroundIdentifier) {
    removeFromSuperview();
    forget();
    return;
  }
  ui::View::animate(
      0.3,
      [self, background] {
        self->setAlpha(0);
        background->setAlpha(0);
      },
      [background, forget](bool) {
        background->removeFromSuperview();
        forget();
      });
}

void AISelector::wheelSettled(int row) {
  selectedRow_ = row;
  // Only rows that have a value are reported: with three values, rows 0 to 2 call back and row 3
  // does not.
  if (row < 0 || row >= static_cast<int>(values_.size())) return;
  if (valueChangedCallback) valueChangedCallback(values_[static_cast<std::size_t>(row)], row);
}

void AISelector::cancelTapped() {
  auto self = sharedAs<AISelector>();  // the callback may replace the current selector
  if (cancelCallback) cancelCallback();
  dismiss();
}

void AISelector::selectTapped() {
  auto self = sharedAs<AISelector>();
  // The row is read from the picker itself, so the choice does not depend on an earlier
  // wheelSettled. With no values the range check fails, saveCallback is skipped and the selector
  // still closes.
  const int row = pickerView->selectedRow(0);
  if (row >= 0 && row < static_cast<int>(values_.size())) {
    selectedRow_ = row;
    if (saveCallback) saveCallback(values_[static_cast<std::size_t>(row)], row);
  }
  dismiss();
}

}  // namespace talvik
