/*
 * Shows the typing dots and ties their animation to the cell's presence in a window. The first
 * entry fades the row in and starts the dots after a short delay; later entries skip the fade.
 * hasStartedAnimation_ records that the fade was begun and fadedIn_ that it ended, which decides
 * whether didMoveToWindow or the fade's completion starts the dots.
 */
#include "Talvik/ui/cells/TypingIndicatorCell.hpp"

#include "Talvik/api/appearance/ThemeManager.hpp"
#include "Talvik/core/QueueExecutor.hpp"
#include "Talvik/ui/cells/MessageBubble.hpp"
#include "Talvik/ui/kit/ViewExtensions.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"

namespace talvik {

TypingIndicatorCell::TypingIndicatorCell(ui::TableViewCellStyle style, std::optional<std::string> reuseIdentifierText)
    : RowCell(style, std::move(reuseIdentifierText)) {
  setup();
}

// Made on first use, which is already during construction, when setup asks for it.
const std::shared_ptr<ui::View>& TypingIndicatorCell::chatBubbleView() {
  if (!chatBubbleView_)
    chatBubbleView_ = makeRoundBubble(ThemeManager::shared()->currentTheme()->botMessageBackground());
  return chatBubbleView_;
}

void TypingIndicatorCell::setup() {
  setAlpha(0);
  const auto& content = contentView();
  const auto& bubble = chatBubbleView();
  const auto& dots = bubbleAnimationView_;
  hangBubble(bubble, {dots});
  dots->setColor(ThemeManager::shared()->currentTheme()->botMessageText().value_or(ui::Color::black()));
  placeMessageBubble(*bubble, *content, false);
  pinToEdges(*dots, *bubble, {12, 16, 12, 16});
}

void TypingIndicatorCell::didMoveToWindow() {
  ui::TableViewCell::didMoveToWindow();
  if (!windowPointer()) {
    bubbleAnimationView_->stopAnimating();
    setAlpha(0);
    return;
  }
  if (!hasStartedAnimation_) {
    animateIn();
    return;
  }
  // Back on screen (scrolled, or the row reused): shown at once, no second
  // fade. Until the fade has finished, its end starts the dots.
  setAlpha(1.0);
  showDots();
  if (fadedIn_) bubbleAnimationView_->startAnimating();
}

void TypingIndicatorCell::animateIn() {
  if (hasStartedAnimation_) return;
  hasStartedAnimation_ = true;
  showDots();
  // The fade and the delayed start can outlive the cell, so both callbacks look it up again
  // through the weak link.
  ui::Weak<TypingIndicatorCell> weakSelf(this);
  ui::View::animate(
      fadeInDuration,
      [weakSelf] {
        if (auto* self = weakSelf.get()) self->setAlpha(1.0);
      },
      [weakSelf](bool) {
        // Set before the delay, so an entry from here on starts the dots itself.
        if (auto* self = weakSelf.get()) self->fadedIn_ = true;
        runOnMainThread(false, platform::dispatch::seconds(dotsStartDelay), [weakSelf] {
          // The row may have left the window during the fade.
          auto* self = weakSelf.get();
          if (self && self->windowPointer()) self->bubbleAnimationView_->startAnimating();
        });
      });
}

void TypingIndicatorCell::showDots() {
  const auto& dots = bubbleAnimationView_;
  dots->setHidden(false);
  dots->setAlpha(1.0);
  dots->setupBubbles();
  dots->setColor(dots->color());
}

// Both animation flags are kept, so a reused cell appears at once on its next entry instead of
// fading in again.
void TypingIndicatorCell::prepareForReuse() {
  ui::TableViewCell::prepareForReuse();
  setAlpha(0);
  bubbleAnimationView_->stopAnimating();
}

}  // namespace talvik
