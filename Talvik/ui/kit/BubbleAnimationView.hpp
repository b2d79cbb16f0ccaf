#pragma once

#include <array>
#include <memory>
#include <vector>

#include "platform/graphics/Color.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"
#include "platform/ui/controls/StackView.hpp"
#include "platform/ui/app/View.hpp"

namespace talvik {

// A round dot: its corner radius follows its width.
class CircleView : public ui::View {
public:
  CircleView() { setAlpha(0.3); }
  std::string typeName() const override { return "CircleView"; }

protected:
  void layoutSubviews() override;
};

// Three dots that rise and brighten one after another in an endless cycle:
// the typing indicator and the upload and loading progress.
class BubbleAnimationView : public ui::View {
public:
  static constexpr double animationDuration = 0.4;
  static constexpr double cycleDuration = 1.0;

  explicit BubbleAnimationView(ui::Rect frame = {});
  BubbleAnimationView(ui::Color color, double bubbleSize, double bounceDistance);
  std::string typeName() const override { return "BubbleAnimationView"; }

  const ui::Color& color() const { return color_; }
  // Recolours every dot at once, running or not.
  void setColor(ui::Color color);
  // Takes effect when the dots are set up again.
  double bubbleSize = 8;
  // Takes effect from the next startAnimating().
  double bounceDistance = 6;

  const std::shared_ptr<ui::StackView>& stackView();
  const std::array<std::shared_ptr<CircleView>, 3>& typingBubbles() const { return typingBubbles_; }

  // Puts the dots into the stack again with the colour and size.
  void setupBubbles();
  // Shows the view and (re)starts the cycle from its beginning.
  void startAnimating();
  // Resets the dots and hides the view.
  void stopAnimating();

private:
  void setup();
  void resetBubble(CircleView& bubble);

  ui::Color color_ = ui::Color::black();
  std::shared_ptr<ui::StackView> stackView_;
  std::array<std::shared_ptr<CircleView>, 3> typingBubbles_{
      std::make_shared<CircleView>(), std::make_shared<CircleView>(), std::make_shared<CircleView>()};
  std::vector<std::shared_ptr<ui::LayoutConstraint>> bubbleConstraints_;
};

}  // namespace talvik
