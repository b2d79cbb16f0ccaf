#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Talvik/client/ChatInteractionDelegate.hpp"
#include "Talvik/model/conversation/ChatButton.hpp"
#include "Talvik/model/conversation/ChatMessage.hpp"
#include "Talvik/ui/kit/ActionButton.hpp"
#include "Talvik/ui/cells/RowCell.hpp"
#include "platform/ui/controls/StackView.hpp"

namespace talvik {

// The buttons of one message as a column of action buttons. A tap reports
// the button to the delegate and locks it for two seconds against double taps.
class ButtonGroupCell : public RowCell<ButtonGroupCell> {
public:
  inline static const std::string identifier = "ButtonGroupCell";
  static constexpr double tapLockSeconds = 2.0;

  explicit ButtonGroupCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::default_,
                           std::optional<std::string> reuseIdentifier = std::nullopt);

  std::weak_ptr<ChatInteractionDelegate> delegate;
  std::shared_ptr<ChatMessage> message;

  // Shows exactly these buttons: the ones of an earlier configure go first.
  void configure(const std::vector<ChatButton>& buttons, const std::shared_ptr<ChatMessage>& message);
  void prepareForReuse() override;

  const std::shared_ptr<ui::StackView>& buttonStackView() const { return buttonStackView_; }

private:
  void setupLayout();
  void removeButtons();
  std::shared_ptr<ActionButton> makeButton(const ChatButton& button);
  void buttonTapped(const ChatButton& button, ActionButton& actionButton);

  std::shared_ptr<ui::StackView> buttonStackView_ = ui::StackView::make();
};

}  // namespace talvik
