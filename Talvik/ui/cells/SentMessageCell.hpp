#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Talvik/ui/cells/RowCell.hpp"
#include "Talvik/core/Loggable.hpp"
#include "platform/ui/controls/Label.hpp"

namespace talvik {

// The user's own message: a right-aligned bubble in the user-message colour.
// The text is black or white by the bubble's luminance when the theme sets
// both user-message colours.
class SentMessageCell : public RowCell<SentMessageCell>, public LoggableDefaults {
public:
  inline static const std::string identifier = "SentMessageCell";
  // Relative luminance above which a bubble gets black text.
  static constexpr double darkTextLuminance = 0.179;

  explicit SentMessageCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::default_,
                           std::optional<std::string> reuseIdentifier = std::nullopt);

  // Shows the text: as HTML when it reads as HTML, else as it stands, so a
  // message never ends up as an empty bubble.
  void configure(const std::string& text);
  void applyTextColor();
  void setupView();
  void prepareForReuse() override;
  void awakeFromNib() override;

  const std::shared_ptr<ui::View>& chatBubbleView() const { return chatBubbleView_; }
  const std::shared_ptr<ui::Label>& messageLabel() const { return messageLabel_; }

private:
  std::shared_ptr<ui::View> chatBubbleView_;
  std::shared_ptr<ui::Label> messageLabel_;
};

}  // namespace talvik
