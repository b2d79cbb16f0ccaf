/*
 * Declares a table row for a chat file with one configure method for each way of showing it:
 * delivered, uploading or failed. The row keeps its current state, and a press is reported through
 * a delegate it does not own. The view accessors are not const, so reaching a view needs a mutable
 * cell, while the height constraint can also be read from a const one.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Talvik/client/AttachmentCellState.hpp"
#include "Talvik/client/ChatInteractionDelegate.hpp"
#include "Talvik/ui/cells/CellImageLoader.hpp"
#include "Talvik/ui/kit/BubbleAnimationView.hpp"
#include "Talvik/ui/cells/RowCell.hpp"
#include "platform/ui/controls/Button.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"
#include "platform/ui/controls/StackView.hpp"
#include "platform/ui/controls/VisualEffectView.hpp"

namespace talvik {

// One file of the chat: a delivered file (a thumbnail, or a row with the
// file name), an upload in progress (the preview under a blur with dots) or
// a failed upload that a tap sends again. Taps report the row's state.
class AttachmentCell : public RowCell<AttachmentCell> {
public:
  inline static const std::string identifier = "AttachmentCell";
  inline static const std::string failedBubbleHex = "#232F41";
  static constexpr double bubbleSide = 200;
  static constexpr double documentHeight = 52;

  explicit AttachmentCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::default_,
                          std::optional<std::string> reuseIdentifierText = std::nullopt);

  // Held weakly, so the cell does not keep its receiver alive; lock it before each use and expect
  // that it may be gone.
  std::weak_ptr<ChatInteractionDelegate> delegate;
  // Empty in a new cell, so code that reports it has to allow for there being no state yet.
  std::optional<AttachmentCellState> state;

  void configureContent(const Attachment& attachment);
  void configureUploading(const std::shared_ptr<ui::Image>& previewImage);
  void configureUploadFailed();
  void didPressAttachment();
  void setHighlighted(bool highlighted, bool animated) override;
  void prepareForReuse() override;

  const std::shared_ptr<ui::View>& chatBubbleView();
  const std::shared_ptr<ui::StackView>& contentStackView();
  const std::shared_ptr<ui::Label>& titleLabel();
  const std::shared_ptr<ui::ImageView>& contentImageView();
  const std::shared_ptr<ui::Button>& fullScreenButton();
  const std::shared_ptr<ui::VisualEffectView>& blurView();
  const std::shared_ptr<BubbleAnimationView>& bubbleAnimationView();
  // Only reads the member and creates nothing; the pointer is null for as long as no constraint
  // has been stored.
  const std::shared_ptr<ui::LayoutConstraint>& bubbleHeightConstraint() const { return bubbleHeight_; }

private:
  void buildViewTree();
  void placeBubble(bool alignedRight);
  void stopDots();
  void showDocument(const Attachment& attachment);
  void showImage(const Attachment& attachment);

  std::shared_ptr<ui::View> chatBubbleView_;
  std::shared_ptr<ui::StackView> contentStackView_;
  std::shared_ptr<ui::Label> titleLabel_;
  std::shared_ptr<ui::ImageView> contentImageView_;
  std::shared_ptr<ui::Button> fullScreenButton_;
  std::shared_ptr<ui::VisualEffectView> blurView_;
  std::shared_ptr<BubbleAnimationView> bubbleAnimationView_;
  std::shared_ptr<ui::LayoutConstraint> bubbleHeight_;
  std::vector<std::shared_ptr<ui::LayoutConstraint>> placement_;
  // Held by value, so each cell has its own turn counter, and cancelling here leaves the loads of
  // other cells alone.
  CellImageLoader loader_;
};

}  // namespace talvik
