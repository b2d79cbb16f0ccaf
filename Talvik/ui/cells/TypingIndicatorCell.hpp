#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Talvik/ui/kit/BubbleAnimationView.hpp"
#include "Talvik/ui/cells/RowCell.hpp"

namespace talvik {

// The typing row: three pulsing dots in a bot-coloured bubble. The dots run
// only while the cell is in a window and restart from rest on every entry;
// the row fades in once per cell, so scrolling it back never flashes it.
class TypingIndicatorCell : public RowCell<TypingIndicatorCell> {
public:
  inline static const std::string identifier = "TypingIndicatorCell";
  static constexpr double fadeInDuration = 0.3;
  static constexpr double dotsStartDelay = 0.1;

  explicit TypingIndicatorCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::default_,
                               std::optional<std::string> reuseIdentifier = std::nullopt);

  void prepareForReuse() override;
  // Fades the row in and then starts the dots, the first time only.
  void animateIn();
  bool hasStartedAnimation() const { return hasStartedAnimation_; }

  const std::shared_ptr<ui::View>& chatBubbleView();
  const std::shared_ptr<BubbleAnimationView>& bubbleAnimationView() const { return bubbleAnimationView_; }

protected:
  void didMoveToWindow() override;

private:
  void setup();
  void showDots();

  std::shared_ptr<ui::View> chatBubbleView_;
  bool hasStartedAnimation_ = false;
  bool fadedIn_ = false;
  std::shared_ptr<BubbleAnimationView> bubbleAnimationView_ = std::make_shared<BubbleAnimationView>();
};

}  // namespace talvik
