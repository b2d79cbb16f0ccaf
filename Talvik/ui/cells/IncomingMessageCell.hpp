#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Talvik/model/conversation/ChatMessage.hpp"
#include "Talvik/ui/cells/SourcesTagView.hpp"
#include "Talvik/ui/cells/RowCell.hpp"
#include "platform/ui/app/GestureRecognizer.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"
#include "platform/ui/text/TextView.hpp"

namespace talvik {

// A message that does not come from the user: its HTML in a left-aligned
// bubble, numbered markers for the sources it cites and a row of source
// cards under a divider. A long press offers to copy the plain text.
class IncomingMessageCell : public RowCell<IncomingMessageCell>, public ui::TextViewDelegate {
public:
  inline static const std::string identifier = "IncomingMessageCell";
  inline static const std::string copyTextAction = "copyText";

  explicit IncomingMessageCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::default_,
                               std::optional<std::string> reuseIdentifier = std::nullopt);

  std::shared_ptr<ChatMessage> chatMessage;

  void updateMessageText(const ChatMessage& message);
  void updateSources(const ChatMessage& message);
  void prepareForReuse() override;

  // The HTML with one marker per reference, inserted from the largest offset
  // down so that earlier insertions never move a place still to come.
  static std::string htmlWithReferenceMarkers(std::string html, const std::vector<ChatMessageReference>& references);
  // The character index in `html` just after the `plainOffset`-th character
  // outside tags; 0 for offsets below 1.
  static std::size_t htmlOffset(std::int64_t plainOffset, const std::string& html);
  static std::string referenceMarker(std::size_t number);

  void copyMessage(ui::GestureRecognizer& recognizer);
  void copyText();
  bool canBecomeFirstResponder() const override { return true; }
  bool canPerformAction(const std::string& action, const ui::Object* sender) const override;

  const std::shared_ptr<ui::LongPressGestureRecognizer>& copyGesture() const { return copyGesture_; }
  const std::shared_ptr<ui::View>& chatBubbleView() const { return chatBubbleView_; }
  const std::shared_ptr<ui::Label>& messageLabel() const { return messageLabel_; }
  const std::shared_ptr<ui::TextView>& htmlTextView();
  const std::shared_ptr<ui::View>& containerView();
  const std::shared_ptr<SourcesTagView>& sourcesView();
  const std::shared_ptr<ui::View>& dividerView();
  const std::shared_ptr<ui::LayoutConstraint>& messageLabelBottomToBubbleConstraint() const {
    return messageLabelBottomToBubbleConstraint_;
  }
  const std::shared_ptr<ui::LayoutConstraint>& messageLabelBottomToContainerConstraint() const {
    return messageLabelBottomToContainerConstraint_;
  }

private:
  void setupView();
  void activateTextViewBottom(const ui::YAxisAnchor& anchor, double constant);
  void deactivateTextViewBottom();
  void openSource(std::size_t index) const;
  void layoutBubbleNow();

  std::shared_ptr<ui::LongPressGestureRecognizer> copyGesture_;
  std::shared_ptr<ui::View> chatBubbleView_;
  std::shared_ptr<ui::Label> messageLabel_;
  std::shared_ptr<ui::TextView> htmlTextView_;
  std::shared_ptr<ui::View> containerView_;
  std::shared_ptr<SourcesTagView> sourcesView_;
  std::shared_ptr<ui::View> dividerView_;
  std::shared_ptr<ui::LayoutConstraint> messageLabelBottomToBubbleConstraint_;
  std::shared_ptr<ui::LayoutConstraint> messageLabelBottomToContainerConstraint_;
};

}  // namespace talvik
