#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/app/View.hpp"

namespace ui {

class TableView;
template <class>
class CellStore;

enum class TableViewCellStyle { default_, value1, value2, subtitle };
enum class TableViewCellSelectionStyle { none, blue, gray, default_ };

// A row of a table. Subviews go into the content view, which always covers
// the cell. The table asks fittingHeight() for rows of automatic height.
class TableViewCell : public View {
public:
  static constexpr double defaultHeight = 44;

  explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::default_,
                         std::optional<std::string> reuseIdentifier = std::nullopt);
  static std::shared_ptr<TableViewCell> make(std::optional<std::string> reuseIdentifier = std::nullopt) {
    return std::make_shared<TableViewCell>(TableViewCellStyle::default_, std::move(reuseIdentifier));
  }
  std::string typeName() const override { return "TableViewCell"; }

  TableViewCellStyle style() const { return style_; }
  const std::optional<std::string>& reuseIdentifier() const { return reuseIdentifier_; }
  const std::shared_ptr<View>& contentView() const { return contentView_; }
  // Created on first use, in the content view.
  const std::shared_ptr<Label>& textLabel();
  const std::shared_ptr<ImageView>& imageView();

  TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
  void setSelectionStyle(TableViewCellSelectionStyle style) { selectionStyle_ = style; }
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted) { setHighlighted(highlighted, false); }
  virtual void setHighlighted(bool highlighted, bool animated);
  bool isSelected() const { return selected_; }
  void setSelected(bool selected) { setSelected(selected, false); }
  virtual void setSelected(bool selected, bool animated);

  // Runs when the table hands the cell out again from its reuse pool.
  virtual void prepareForReuse() {}
  // The nib-loading hook of the platform; never called here, as no nib is loaded.
  virtual void awakeFromNib() {}

  // The row height under automatic dimension: the override when set, else 44.
  virtual double fittingHeight(double width) const;
  void setFittingHeight(std::optional<double> height) { fittingHeight_ = height; }

  // The table the cell is shown in, if any.
  TableView* tableView() const { return tableView_.get(); }

protected:
  void layoutSubviews() override;

private:
  friend class TableView;
  template <class>
  friend class CellStore;
  TableViewCellStyle style_;
  std::optional<std::string> reuseIdentifier_;
  std::shared_ptr<View> contentView_;
  std::shared_ptr<Label> textLabel_;
  std::shared_ptr<ImageView> imageView_;
  TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::default_;
  bool highlighted_ = false;
  bool selected_ = false;
  std::optional<double> fittingHeight_;
  Weak<TableView> tableView_;
};

}  // namespace ui
