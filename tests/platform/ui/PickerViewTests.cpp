/*
 * Checks how a one-component picker keeps its selection as rows are loaded, selected from code,
 * spun by the user and removed. One object serves as data source and delegate, so the test can
 * change the rows, reload, and see which rows were reported as settled.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/controls/PickerView.hpp"

using namespace ui;

namespace {

class Rows : public PickerViewDataSource, public PickerViewDelegate {
public:
  int numberOfComponents(PickerView&) override { return 1; }
  int numberOfRows(PickerView&, int) override { return static_cast<int>(rows.size()); }
  std::optional<AttributedString> attributedTitle(PickerView&, int row, int) override {
    // The index is not checked, so the picker itself has to answer for a missing row, as it does
    // below for row 0 of an empty list.
    return AttributedString(rows[static_cast<std::size_t>(row)]);
  }
  void didSelectRow(PickerView&, int row, int) override { settled.push_back(row); }

  std::vector<std::string> rows;
  std::vector<int> settled;
};

TEST(PickerView, RowsSelectionAndTheUsersTurns) {
  auto rows = std::make_shared<Rows>();
  rows->rows = {"a", "b", "c"};
  auto picker = PickerView::make();
  picker->setDataSource(rows);
  picker->setDelegate(rows);
  EXPECT_EQ(picker->selectedRow(0), -1);

  picker->reloadAllComponents();
  EXPECT_EQ(picker->numberOfRows(0), 3);
  EXPECT_EQ(picker->selectedRow(0), 0);
  EXPECT_EQ(picker->title(2, 0)->string(), "c");
  picker->selectRow(2, 0, false);
  // Row 5 of 3 does not exist, so the selection stays at 2. Neither call from code is reported to
  // the delegate.
  picker->selectRow(5, 0, false);
  EXPECT_EQ(picker->selectedRow(0), 2);
  EXPECT_TRUE(rows->settled.empty());

  EXPECT_TRUE(picker->spinTo(1));
  EXPECT_FALSE(picker->spinTo(3));
  EXPECT_EQ(rows->settled, std::vector<int>{1});

  rows->rows = {"only"};
  picker->reloadAllComponents();
  // Row 1 was selected, but only one row is left, so the selection falls back to row 0.
  EXPECT_EQ(picker->selectedRow(0), 0);
  rows->rows.clear();
  picker->reloadAllComponents();
  EXPECT_EQ(picker->selectedRow(0), -1);
  EXPECT_EQ(picker->title(0, 0), std::nullopt);
  picker->setHidden(true);
  EXPECT_FALSE(picker->spinTo(0));
}

}  // namespace
