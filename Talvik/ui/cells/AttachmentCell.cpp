/*
 * Draws the chat row of one attachment as a picture, a document row, a running upload or a failed
 * upload. The constructor builds the view tree and its fixed constraints once; the configure
 * methods then switch views, colours and placement, while loader_ handles fetched pictures.
 * Showing a document replaces the stack's views and the bubble's height, and prepareForReuse puts
 * these back, so it must run before such a cell shows something else. Taps reach the weakly held
 * delegate, from the bubble with the current state or from the corner button with the attachment.
 */
#include "Talvik/ui/cells/AttachmentCell.hpp"

#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/api/appearance/HexColor.hpp"
#include "Talvik/api/appearance/LocalizationKey.hpp"
#include "Talvik/api/appearance/ThemeManager.hpp"
#include "Talvik/ui/cells/CornerButton.hpp"
#include "Talvik/ui/kit/ActionButton.hpp"
#include "Talvik/ui/kit/ControlActions.hpp"
#include "Talvik/ui/kit/FrameworkBundle.hpp"
#include "Talvik/ui/kit/MadeOnce.hpp"
#include "Talvik/ui/kit/ViewExtensions.hpp"
#include "platform/ui/app/GestureRecognizer.hpp"

namespace talvik {

namespace {

// Asks for the current theme on each call, so a row configured after a theme change gets the new
// colours. The returned pointer keeps the theme alive until the calling expression ends.
std::shared_ptr<const Theme> theme() { return ThemeManager::shared()->currentTheme(); }

bool isImage(FileFormat format) { return format == FileFormat::jpeg || format == FileFormat::png; }

}  // namespace

AttachmentCell::AttachmentCell(ui::TableViewCellStyle style, std::optional<std::string> reuseIdentifierText)
    : RowCell(style, std::move(reuseIdentifierText)) {
  buildViewTree();
}

const std::shared_ptr<ui::View>& AttachmentCell::chatBubbleView() {
  return madeOnce(chatBubbleView_, [&](ui::View& chatBubbleView) {
    chatBubbleView.setBackgroundColor(theme()->botMessageBackground());
    chatBubbleView.layer()->setBorderColor(theme()->buttonOutline());
    chatBubbleView.layer()->setCornerRadius(8);
    // Needed because scaleAspectFill can draw a picture beyond its frame, and to cut the content
    // to the rounded corners.
    chatBubbleView.setClipsToBounds(true);
  });
}

const std::shared_ptr<ui::StackView>& AttachmentCell::contentStackView() {
  return madeOnce(contentStackView_, [&](ui::StackView& contentStackView) {
    contentStackView.setAxis(ui::LayoutAxis::vertical);
    contentStackView.setAlignment(ui::StackViewAlignment::center);
    contentStackView.setDistribution(ui::StackViewDistribution::fillEqually);
    // A stack view ignores its layout margins unless this is on.
    contentStackView.setLayoutMarginsRelativeArrangement(true);
    contentStackView.setDirectionalLayoutMargins({2, 0, 2, 0});
  });
}

const std::shared_ptr<ui::Label>& AttachmentCell::titleLabel() {
  return madeOnce(titleLabel_, [&](ui::Label& titleLabel) {
    titleLabel.setFont(ui::Font::preferred(ui::TextStyle::subheadline));
    titleLabel.setTextColor(ui::Color::systemGray());
    // Zero removes the line limit, so a long translation wraps instead of being cut.
    titleLabel.setNumberOfLines(0);
    titleLabel.setTextAlignment(ui::TextAlignment::center);
    titleLabel.setUserInteractionEnabled(false);
    // A hidden arranged view takes no room in a stack view, so the title claims space only once an
    // upload has failed.
    titleLabel.setHidden(true);
  });
}

const std::shared_ptr<ui::ImageView>& AttachmentCell::contentImageView() {
  return madeOnce(contentImageView_, [&](ui::ImageView& contentImageView) {
    contentImageView.setContentMode(ui::ContentMode::scaleAspectFill);
    contentImageView.setUserInteractionEnabled(false);
  });
}

const std::shared_ptr<ui::Button>& AttachmentCell::fullScreenButton() {
  // Made on the first call and kept. It starts hidden because only showImage offers full screen.
  if (!fullScreenButton_) {
    fullScreenButton_ = ui::Button::make(ui::ButtonType::custom);
    styleCornerButton(*fullScreenButton_, fullScreenAsset, fullScreenLabel);
    fullScreenButton_->setHidden(true);
  }
  return fullScreenButton_;
}

const std::shared_ptr<ui::VisualEffectView>& AttachmentCell::blurView() {
  if (!blurView_) {
    blurView_ = ui::VisualEffectView::make(
        ui::VisualEffect{ui::VisualEffect::Kind::vibrancy, ui::BlurStyle::systemMaterialDark});
    blurView_->layer()->setCornerRadius(8);
    blurView_->layer()->setMasksToBounds(true);
  }
  return blurView_;
}

const std::shared_ptr<BubbleAnimationView>& AttachmentCell::bubbleAnimationView() {
  if (!bubbleAnimationView_) bubbleAnimationView_ = std::make_shared<BubbleAnimationView>(ui::Color::black(), 12, 10);
  return bubbleAnimationView_;
}

void AttachmentCell::buildViewTree() {
  const auto& bubble = chatBubbleView();
  const auto& image = contentImageView();
  const auto& blur = blurView();
  const auto& stack = contentStackView();
  const auto& button = fullScreenButton();
  // The views are hung before the constraints below are activated, since constraints between views
  // need a common ancestor.
  hangBubble(bubble, {image, blur, stack, button});
  stack->addArrangedSubview(bubbleAnimationView());
  stack->addArrangedSubview(titleLabel());
  // Kept in a member because showDocument changes its constant to documentHeight and
  // prepareForReuse sets it back to bubbleSide.
  bubbleHeight_ = bubble->heightAnchor().equalToConstant(bubbleSide);
  pinToEdges(*stack, *bubble);
  ui::LayoutConstraint::activate({
      bubble->widthAnchor().equalToConstant(bubbleSide),
      bubbleHeight_,
      image->widthAnchor().equalTo(bubble->widthAnchor()),
      image->heightAnchor().equalTo(bubble->heightAnchor()),
      image->centerXAnchor().equalTo(bubble->centerXAnchor()),
      image->centerYAnchor().equalTo(bubble->centerYAnchor()),
  });
  // Insets the blur by 20 on each side, so a rim of the picture stays sharp around it.
  pinToEdges(*blur, *image, {20, 20, 20, 20});
  pinToCorner(*button, *image, PictureCorner::topTrailing);
  // The cell owns the bubble and the bubble its recogniser, so a strong capture of the cell would
  // form a cycle and keep it alive.
  bubble->addGestureRecognizer(
      ui::TapGestureRecognizer::make([weakSelf = ui::Weak<AttachmentCell>(this)](ui::GestureRecognizer&) {
        if (auto* self = weakSelf.get()) self->didPressAttachment();
      }));
}

// Pins one edge of the bubble and only limits the other. In a content view 320 wide, laid out left
// to right, alignedRight ends the bubble at 300; otherwise it starts at 20. The edges are leading
// and trailing, so the sides swap in a right-to-left layout. The old pair must be deactivated
// first: both pairs together would fix both edges and clash with the constant width.
void AttachmentCell::placeBubble(bool alignedRight) {
  ui::LayoutConstraint::deactivate(placement_);
  const auto& bubble = *chatBubbleView();
  const auto& content = *contentView();
  if (alignedRight) {
    placement_ = {bubble.leadingAnchor().greaterThanOrEqualTo(content.leadingAnchor(), 20),
                  bubble.trailingAnchor().equalTo(content.trailingAnchor(), -20)};
  } else {
    placement_ = {bubble.leadingAnchor().equalTo(content.leadingAnchor(), 20),
                  bubble.trailingAnchor().lessThanOrEqualTo(content.trailingAnchor(), -20)};
  }
  ui::LayoutConstraint::activate(placement_);
}

void AttachmentCell::stopDots() { bubbleAnimationView()->stopAnimating(); }

void AttachmentCell::configureContent(const Attachment& attachment) {
  placeBubble(attachment.sender == ChatMessageSender::user);
  // Restores the colour that a failed upload or a document may have replaced. It has to come
  // before showDocument, which makes the bubble clear.
  chatBubbleView()->setBackgroundColor(theme()->botMessageBackground());
  stopDots();
  blurView()->setHidden(true);
  if (isImage(attachment.format)) {
    showImage(attachment);
  } else {
    showDocument(attachment);
  }
}

void AttachmentCell::showImage(const Attachment& attachment) {
  loader_.load(ChatAPI::fetchAttachment(attachment.storagePath), contentImageView());
  titleLabel()->setHidden(true);
  chatBubbleView()->layer()->setBorderWidth(1);
  const auto& button = fullScreenButton();
  button->setHidden(false);
  // Captures a copy of the attachment, so the handler does not depend on the caller's object. The
  // cell is captured weakly, and without a cell or delegate the tap does nothing.
  setAction(*button, ui::ControlEvents::touchUpInside, [weakSelf = ui::Weak<AttachmentCell>(this), attachment] {
    auto* self = weakSelf.get();
    if (auto receiver = self ? self->delegate.lock() : nullptr) {
      receiver->didTapAttachment(AttachmentCellState::content(attachment));
    }
  });
}

void AttachmentCell::showDocument(const Attachment& attachment) {
  // Stops a picture still loading for this cell from arriving behind the document row.
  loader_.cancel();
  auto row = ActionButton::make();
  row->setTitle(attachment.name, frameworkImage("icon_attachment"));
  // Lets the tap pass through the row to the bubble's recogniser, which reports it.
  row->setUserInteractionEnabled(false);
  const auto& stack = contentStackView();
  // Takes the title and dots out of the stack, but the members still own them, so later calls on
  // them remain valid.
  removeAllArrangedSubviews(*stack);
  stack->addArrangedSubview(row);
  titleLabel()->setHidden(true);
  chatBubbleView()->setBackgroundColor(ui::Color::clear());
  chatBubbleView()->layer()->setBorderWidth(0);
  fullScreenButton()->setHidden(true);
  bubbleHeight_->setConstant(documentHeight);
  stack->setAlignment(ui::StackViewAlignment::fill);
}

// Shows the user's own file while it is being sent, so the bubble goes to the trailing side. With
// a preview, white dots run over the blurred picture; with a null preview, the blur is hidden and
// the dots are black.
void AttachmentCell::configureUploading(const std::shared_ptr<ui::Image>& previewImage) {
  placeBubble(true);
  loader_.cancel();
  titleLabel()->setText("");
  titleLabel()->setHidden(true);
  chatBubbleView()->layer()->setBorderWidth(0);
  fullScreenButton()->setHidden(true);
  CellImageLoader::showStill(*contentImageView(), previewImage);
  blurView()->setHidden(!previewImage);
  const auto& dots = bubbleAnimationView();
  dots->setColor(previewImage ? ui::Color::white() : ui::Color::black());
  dots->startAnimating();
}

// Reports the failure inside the bubble, with white text on the failure colour.
void AttachmentCell::configureUploadFailed() {
  placeBubble(true);
  loader_.cancel();
  chatBubbleView()->setBackgroundColor(colorFromHexString(failedBubbleHex));
  titleLabel()->setText(localizedText(LocalizationKey::uploadFileFailed));
  titleLabel()->setTextColor(ui::Color::white());
  titleLabel()->setHidden(false);
  blurView()->setHidden(true);
  stopDots();
  // The dots stay in the stack, faded, beside the text.
  bubbleAnimationView()->setHidden(false);
  chatBubbleView()->layer()->setBorderWidth(0);
  fullScreenButton()->setHidden(true);
}

void AttachmentCell::didPressAttachment() {
  // The locked pointer keeps the delegate alive during the call. Without a delegate or a state the
  // tap is dropped.
  auto receiver = delegate.lock();
  if (receiver && state) receiver->didTapAttachment(*state);
}

void AttachmentCell::setHighlighted(bool highlighted, bool) {
  // The caller's animation flag is ignored; the base class is always told to animate.
  ui::TableViewCell::setHighlighted(highlighted, true);
  setAlpha(highlighted ? 0.6 : 1.0);
}

void AttachmentCell::prepareForReuse() {
  ui::TableViewCell::prepareForReuse();
  // Comes before the picture is cleared, so that a late result cannot fill the emptied view of a
  // recycled row.
  loader_.cancel();
  CellImageLoader::showStill(*contentImageView(), nullptr);
  const auto& stack = contentStackView();
  // Also removes the row that showDocument may have added; the title and dots are then put back.
  removeAllArrangedSubviews(*stack);
  stack->addArrangedSubview(titleLabel());
  stack->addArrangedSubview(bubbleAnimationView());
  bubbleHeight_->setConstant(bubbleSide);
  // Drops the handler that still holds the previous attachment, so the button cannot open it from
  // the next row.
  removeAllEventHandlers(*fullScreenButton());
  stopDots();
  bubbleAnimationView()->setHidden(false);
}

}  // namespace talvik
