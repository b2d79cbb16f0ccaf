#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Talvik/ui/kit/BubbleAnimationView.hpp"
#include "platform/ui/TableViewCell.hpp"

namespace talvik {

// The typing row: three pulsing dots in a bot-coloured bubble. The dots run
// only while the cell is in a window; every entry fades the row in and
// restarts them from rest.
class TypingIndicatorCell : public ui::TableViewCell {
public:
  inline static const std::string identifier = "TypingIndicatorCell";
  static constexpr double fadeInDuration = 0.3;
  static constexpr double dotsStartDelay = 0.1;

  explicit TypingIndicatorCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::default_,
                               std::optional<std::string> reuseIdentifier = std::nullopt);
  static std::shared_ptr<TypingIndicatorCell> make() {
    return std::make_shared<TypingIndicatorCell>(ui::TableViewCellStyle::default_, identifier);
  }
  std::string typeName() const override { return "TypingIndicatorCell"; }

  void prepareForReuse() override;

  const std::shared_ptr<ui::View>& chatBubbleView();
  const std::shared_ptr<BubbleAnimationView>& bubbleAnimationView() const { return bubbleAnimationView_; }

protected:
  void didMoveToWindow() override;

private:
  void setup();
  void startDots();

  std::shared_ptr<ui::View> chatBubbleView_;
  std::shared_ptr<BubbleAnimationView> bubbleAnimationView_ = std::make_shared<BubbleAnimationView>();
};

}  // namespace talvik
