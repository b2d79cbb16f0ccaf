/*
 * Shows a row of pictures as buttons and keeps at most one of them chosen. The constructor makes
 * one button per item, tagged with the item's position, and dims them all. A tap goes to
 * emojiButtonTapped(), which animates the new look, records the index and reports the item's text
 * and sentiment. The tag is the link between a button and its item, so buttons_ and the items have
 * to stay in the same order.
 */
#include "Talvik/ui/forms/EmojiSelectionView.hpp"

#include "Talvik/ui/kit/ViewExtensions.hpp"
#include "Talvik/core/QueueExecutor.hpp"
#include "Talvik/ui/forms/FeedbackPage.hpp"
#include "Talvik/ui/kit/ControlActions.hpp"
#include "Talvik/ui/kit/ImageLoading.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"
#include "platform/ui/controls/StackView.hpp"

namespace talvik {

namespace {

// The full viewport height is what lets the flex layout centre the content vertically as well as
// horizontally.
constexpr const char* centringScript =
    "var style = document.createElement('style');\n"
    "style.innerHTML = 'body { margin: 0; display: flex; align-items: center; justify-content: center; height: 100vh; "
    "}';\n"
    "document.head.appendChild(style);";

// An unchosen picture keeps its layout size and is only drawn smaller: 35 * 0.8 = 28 on each side.
void setChosenLook(ui::View& button, bool chosen) {
  button.setAlpha(chosen ? 1.0 : EmojiSelectionView::dimmedAlpha);
  button.setTransform(
      chosen ? ui::AffineTransform::identity()
             : ui::AffineTransform::scale(EmojiSelectionView::dimmedScale, EmojiSelectionView::dimmedScale));
}

}  // namespace

EmojiSelectionView::EmojiSelectionView(EmojiSelectionData data) : TitledFeedbackPage(std::move(data)) {
  placeTitleAbove(*this, titleLabel, flowLayoutView);
  flowLayoutView->bottomAnchor().equalTo(bottomAnchor())->setActive(true);
  // The parameter named data hides the accessor and has already been moved from, hence the
  // explicit this.
  const auto& items = this->data().items;
  for (std::size_t index = 0; index < items.size(); ++index) addItemView(items[index], static_cast<int>(index));
  applySelectionLook();
}

void EmojiSelectionView::addItemView(const EmojiItem& item, int index) {
  auto button = ui::Button::make(ui::ButtonType::custom);
  button->setTag(index);
  button->setBackgroundColor(ui::Color::clear());
  button->setTranslatesAutoresizingMaskIntoConstraints(false);
  const ui::Weak<EmojiSelectionView> weakSelf(this);
  addAction(*button, ui::ControlEvents::touchUpInside, [weakSelf](ui::Control& sender) {
    if (auto* self = weakSelf.get()) self->emojiButtonTapped(sender);
  });

  auto imageView = ui::ImageView::make();
  imageView->setContentMode(ui::ContentMode::scaleAspectFit);
  addConstrainedSubviews(*button, {imageView});
  pinToEdges(*imageView, *button);
  fixSize(*imageView, imageSide, imageSide);
  // The URL is copied and the image view is held weakly, so a load that starts late neither
  // depends on the item nor keeps a discarded picture alive.
  runOnMain([url = item.imageURL, weakImage = std::weak_ptr<ui::ImageView>(imageView)] {
    if (auto image = weakImage.lock()) loadImage(url, image);
  });

  auto stack = ui::StackView::make({button});
  stack->setAxis(ui::LayoutAxis::vertical);
  stack->setAlignment(ui::StackViewAlignment::center);
  stack->setUserInteractionEnabled(true);
  // Without a caption the item's text is still reported when the picture is chosen.
  if (item.showRating) {
    auto caption = ui::Label::make();
    caption->setText(item.text);
    caption->setFont(ui::Font::boldSystem(14));
    caption->setTextAlignment(ui::TextAlignment::center);
    caption->setBackgroundColor(ui::Color::clear());
    stack->addArrangedSubview(caption);
  }
  flowLayoutView->addSubview(stack);
  buttons_.push_back(std::move(button));
}

void EmojiSelectionView::applySelectionLook() {
  // While nothing is chosen the empty optional equals no tag, so all pictures come out dimmed.
  for (const auto& button : buttons_) setChosenLook(*button, selectedIndex_ == button->tag());
}

void EmojiSelectionView::emojiButtonTapped(ui::Control& sender) {
  const int index = sender.tag();
  if (index < 0 || index >= static_cast<int>(data().items.size())) return;
  const ui::Weak<EmojiSelectionView> weakSelf(this);
  ui::View::animate(0.2, [weakSelf, index] {
    auto* self = weakSelf.get();
    if (!self) return;
    // Compares with the captured index, because selectedIndex_ is assigned only after animate()
    // has been called.
    for (const auto& button : self->buttons_) setChosenLook(*button, button->tag() == index);
  });
  // Set before the report, so the callback already sees the new choice. Tapping the chosen picture
  // again reports it again and does not clear it.
  selectedIndex_ = index;
  const auto& item = data().items[static_cast<std::size_t>(index)];
  if (onSelection) onSelection(EmojiSelection{item.text, item.sentiment});
}

void EmojiSelectionView::didFinish(ui::WebView& webView, const ui::Navigation&) {
  webView.setOpaque(false);
  webView.setBackgroundColor(ui::Color::clear());
  webView.evaluateJavaScript(centringScript);
}

}  // namespace talvik
