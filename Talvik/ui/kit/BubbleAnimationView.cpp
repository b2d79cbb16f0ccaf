/*
 * Runs a row of pulsing dots laid out by a horizontal stack. Both constructors end in setup, which
 * pins the stack to the view's edges and lets setupBubbles size and insert the dots.
 * startAnimating brings the dots to a common resting state, settles the layout and gives each its
 * own delayed, repeating animation; stopAnimating returns to that state and hides the view.
 */
#include "Talvik/ui/kit/BubbleAnimationView.hpp"

#include "Talvik/ui/kit/MadeOnce.hpp"

namespace talvik {

void CircleView::layoutSubviews() {
  ui::View::layoutSubviews();
  // Half the width gives a circle because setupBubbles keeps height equal to width: a dot 8 wide
  // gets radius 4. It is set during layout because the width is not known earlier.
  layer()->setCornerRadius(bounds().size.width / 2);
}

BubbleAnimationView::BubbleAnimationView(ui::Rect frame) : ui::View(frame) { setup(); }

BubbleAnimationView::BubbleAnimationView(ui::Color color, double size, double bounce)
    : ui::View(ui::Rect{}), bubbleSize(size), bounceDistance(bounce), color_(color) {
  setup();
}

const std::shared_ptr<ui::StackView>& BubbleAnimationView::stackView() {
  return madeOnce(stackView_, [&](ui::StackView& stackView) {
    stackView.setAxis(ui::LayoutAxis::horizontal);
    stackView.setDistribution(ui::StackViewDistribution::fillEqually);
    stackView.setAlignment(ui::StackViewAlignment::center);
    stackView.setSpacing(4);
  });
}

void BubbleAnimationView::setup() {
  // This call fills stackView_, which the next line uses directly.
  auto& stack = *stackView();
  addSubview(stackView_);
  stack.setTranslatesAutoresizingMaskIntoConstraints(false);
  ui::LayoutConstraint::activate({
      stack.topAnchor().equalTo(topAnchor()),
      stack.bottomAnchor().equalTo(bottomAnchor()),
      stack.leadingAnchor().equalTo(leadingAnchor()),
      stack.trailingAnchor().equalTo(trailingAnchor()),
  });
  setupBubbles();
}

void BubbleAnimationView::setupBubbles() {
  for (const auto& bubble : typingBubbles_) bubble->removeFromSuperview();
  // The old constraints must go first: after bubbleSize changes from 8 to 10, a dot would
  // otherwise have to be both 8 and 10 wide.
  ui::LayoutConstraint::deactivate(bubbleConstraints_);
  bubbleConstraints_.clear();
  for (const auto& bubble : typingBubbles_) {
    bubble->setBackgroundColor(color_);
    for (auto constraint :
         {bubble->widthAnchor().equalToConstant(bubbleSize), bubble->heightAnchor().equalTo(bubble->widthAnchor())}) {
      constraint->setActive(true);
      bubbleConstraints_.push_back(std::move(constraint));
    }
    stackView()->addArrangedSubview(bubble);
  }
}

void BubbleAnimationView::setColor(ui::Color color) {
  color_ = color;
  for (const auto& bubble : typingBubbles_) bubble->setBackgroundColor(color_);
}

// Removing the animations ends the endless repeat, but the transform and alpha set by the
// keyframes stay on the view, so both are put back by hand.
void BubbleAnimationView::resetBubble(CircleView& bubble) {
  bubble.layer()->removeAllAnimations();
  bubble.setTransform(ui::AffineTransform::identity());
  bubble.setAlpha(0.3);
  bubble.setHidden(false);
  bubble.setBackgroundColor(color_);
}

void BubbleAnimationView::startAnimating() {
  setHidden(false);
  setAlpha(1);
  for (const auto& bubble : typingBubbles_) resetBubble(*bubble);
  // Pending layout is finished now, so that the dots are in place before their transforms start to
  // animate.
  setNeedsLayout();
  layoutIfNeeded();
  stackView()->setNeedsLayout();
  stackView_->layoutIfNeeded();

  const double count = static_cast<double>(typingBubbles_.size());
  for (std::size_t index = 0; index < typingBubbles_.size(); ++index) {
    // Spreads the starts evenly: with three dots the delays are 0, about 0.29 and about 0.59 s.
    const double delay = static_cast<double>(index) * 0.88 / count;
    ui::View::animateKeyframes(cycleDuration, delay, ui::AnimationOptions::repeat,
                               [bubble = ui::Weak<CircleView>(typingBubbles_[index]), rise = bounceDistance] {
                                 auto dot = bubble.lock();
                                 if (!dot) return;
                                 // Keyframe times are fractions of the cycle. The dot rests until
                                 // 0.2, rises until 0.6 and falls until 1.0, so the two moves meet
                                 // without a gap and fill the cycle; a longer animationDuration
                                 // would make them overlap.
                                 ui::View::addKeyframe(0.2, animationDuration, [&dot, rise] {
                                   // Y grows downwards, so a rise of 6 is a translation of -6.
                                   dot->setTransform(ui::AffineTransform::translation(0, -rise));
                                   dot->setAlpha(1.0);
                                 });
                                 ui::View::addKeyframe(0.6, animationDuration, [&dot] {
                                   dot->setTransform(ui::AffineTransform::translation(0, 0));
                                   dot->setAlpha(0.4);
                                 });
                               });
  }
}

void BubbleAnimationView::stopAnimating() {
  for (const auto& bubble : typingBubbles_) resetBubble(*bubble);
  setHidden(true);
}

}  // namespace talvik
