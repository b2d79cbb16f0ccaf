#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/app/View.hpp"

namespace ui {

class CollectionView;
template <class>
class CellStore;

// An item of a collection view; subviews go into the content view.
class CollectionViewCell : public View {
public:
  explicit CollectionViewCell(Rect frame = {});
  static std::shared_ptr<CollectionViewCell> make(Rect frame = {}) {
    return std::make_shared<CollectionViewCell>(frame);
  }
  std::string typeName() const override { return "CollectionViewCell"; }

  const std::optional<std::string>& reuseIdentifier() const { return reuseIdentifier_; }
  const std::shared_ptr<View>& contentView() const { return contentView_; }
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted) { highlighted_ = highlighted; }
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected) { selected_ = selected; }
  virtual void prepareForReuse() {}

  // The size asked for items of estimated (self-sizing) size: the override
  // when set, else what the content view's layout gives, else the estimate.
  virtual Size fittingSize(Size estimate) const;
  void setFittingSize(std::optional<Size> size) { fittingSize_ = size; }

protected:
  void layoutSubviews() override;

private:
  friend class CollectionView;
  template <class>
  friend class CellStore;
  std::optional<std::string> reuseIdentifier_;
  std::shared_ptr<View> contentView_;
  bool highlighted_ = false;
  bool selected_ = false;
  std::optional<Size> fittingSize_;
};

}  // namespace ui
