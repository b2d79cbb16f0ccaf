#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/text/AttributedString.hpp"
#include "platform/ui/app/View.hpp"
#include "platform/ui/app/WeakDelegate.hpp"

namespace ui {

class PickerView;

class PickerViewDataSource {
public:
  virtual ~PickerViewDataSource() = default;
  virtual int numberOfComponents(PickerView&) = 0;
  virtual int numberOfRows(PickerView&, int component) = 0;
};

class PickerViewDelegate {
public:
  virtual ~PickerViewDelegate() = default;
  virtual std::optional<AttributedString> attributedTitle(PickerView&, int row, int component) {
    (void)row;
    (void)component;
    return std::nullopt;
  }
  virtual void didSelectRow(PickerView&, int row, int component) {
    (void)row;
    (void)component;
  }
};

// A wheel of rows per component. The rows and their titles are read from the
// data source and delegate on each reload; the selected row of a component is
// -1 while it has no rows.
class PickerView : public View, public WeakDelegate<PickerViewDelegate> {
public:
  using View::View;
  static std::shared_ptr<PickerView> make() { return std::make_shared<PickerView>(); }
  std::string typeName() const override { return "PickerView"; }

  std::shared_ptr<PickerViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(std::weak_ptr<PickerViewDataSource> source) { dataSource_ = std::move(source); }

  int numberOfComponents() const { return static_cast<int>(rowCounts_.size()); }
  int numberOfRows(int component) const;
  // Reads the counts and titles again; a selection past the new end moves to the last row.
  void reloadAllComponents();
  std::size_t reloadCount() const { return reloads_; }
  // Programmatic: the delegate hears nothing. Out-of-range rows are ignored.
  void selectRow(int row, int component, bool animated);
  int selectedRow(int component) const;
  // The titles as of the last reload.
  std::optional<AttributedString> title(int row, int component) const;

  // The user turns the wheel until `row` settles: the delegate hears it.
  bool spinTo(int row, int component = 0);

private:
  std::weak_ptr<PickerViewDataSource> dataSource_;
  std::vector<int> rowCounts_;
  std::vector<int> selected_;
  std::vector<std::vector<std::optional<AttributedString>>> titles_;
  std::size_t reloads_ = 0;
};

}  // namespace ui
