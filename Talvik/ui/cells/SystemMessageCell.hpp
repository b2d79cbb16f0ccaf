#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Talvik/ui/cells/RowCell.hpp"
#include "Talvik/model/conversation/ChatMessage.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"

namespace talvik {

// A system or event notice of the chat (an agent joining or leaving, live
// translation): one centred text with an optional icon to its left.
class SystemMessageCell : public RowCell<SystemMessageCell> {
public:
  inline static const std::string identifier = "SystemMessageCell";

  explicit SystemMessageCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::default_,
                             std::optional<std::string> reuseIdentifier = std::nullopt);

  void configure(const std::shared_ptr<ChatMessage>& with);
  void prepareForReuse() override;

  // The text the notice shows before rendering: the event text when there is
  // one, and for a hand-over the agent's name with the joined or left text.
  static std::optional<std::string> displayText(const ChatMessage& message);
  // The text without anything that looks like a tag.
  static std::string removingTags(const std::string& text);

  const std::shared_ptr<ChatMessage>& chatMessage() const { return chatMessage_; }
  const std::shared_ptr<ui::View>& chatBubbleView() const { return chatBubbleView_; }
  const std::shared_ptr<ui::Label>& messageLabel() const { return messageLabel_; }
  const std::shared_ptr<ui::ImageView>& systemImageView() const { return systemImageView_; }

private:
  void setupLayout();
  void configureIcon(const ChatMessage& message);
  void configureText(const ChatMessage& message);

  std::shared_ptr<ChatMessage> chatMessage_;
  std::shared_ptr<ui::View> chatBubbleView_;
  std::shared_ptr<ui::Label> messageLabel_;
  std::shared_ptr<ui::ImageView> systemImageView_ = ui::ImageView::make();
};

}  // namespace talvik
