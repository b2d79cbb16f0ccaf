/*
 * Checks that the chat's data source answers a request for any index path with a usable cell, even
 * when the table and the snapshot disagree. A request passes two gates: the path must lie within
 * the counts of the table passed in, and the snapshot must hold an item for it. Failing either
 * gives a plain fallback cell and a warning, and the cell provider is not called. The fixture
 * records the provider's calls, so a test can tell which way a request went.
 */
#include <gtest/gtest.h>

#include "ChatTestSupport.hpp"

namespace talvik::testing {
namespace {

class SafeDataSourceTest : public ChatTableTest {
protected:
  SafeDataSourceTest() {
    table->registerClass<ui::TableViewCell>("Cell");
    // The provider notes the row's id before it dequeues, so an empty list proves that no request
    // came through to it.
    dataSource = std::make_shared<ChatDataSource>(
        table, [this](ui::TableView& view, const ui::IndexPath& path, const ChatRow& row) {
          provided.push_back(row.uniqueId());
          return view.dequeueReusableCell("Cell", path);
        });
  }

  // Replaces the whole list with the given messages. The table may ask for cells while it takes
  // the snapshot in, so the record is cleared last and afterwards holds just the test's own
  // requests.
  void show(const std::vector<std::shared_ptr<ChatMessage>>& messages) {
    ChatDataSource::Snapshot snapshot;
    snapshot.appendSections({ChatSection::main});
    for (const auto& message : messages) snapshot.appendItems({ChatRow::message(message)});
    dataSource->apply(snapshot, false);
    clock.runUntilIdle();
    provided.clear();
  }

  // A failed ASSERT leaves this helper but not the calling test; it is there to keep the lines
  // below from using a null cell.
  static void expectFallback(const std::shared_ptr<ui::TableViewCell>& cell) {
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->reuseIdentifier().has_value()) << "a fallback cell must never come from the reuse pool";
    EXPECT_EQ(cell->selectionStyle(), ui::TableViewCellSelectionStyle::none);
    EXPECT_EQ(cell->backgroundColor(), ui::Color::clear());
  }

  std::shared_ptr<ChatDataSource> dataSource;
  std::vector<std::string> provided;
};

TEST_F(SafeDataSourceTest, AValidRowGoesToTheCellProvider) {
  show({textMessage("a"), textMessage("b")});
  auto cell = dataSource->cellForRow(*table, {0, 1});
  EXPECT_EQ(cell->reuseIdentifier(), "Cell");
  EXPECT_EQ(provided, std::vector<std::string>{"message-b-bot"});
  EXPECT_TRUE(linesStartingWith("⚠️").empty());
}

TEST_F(SafeDataSourceTest, IndexPathsOutsideTheTableGetTheFallbackCell) {
  show({textMessage("a"), textMessage("b"), textMessage("c")});
  // One path for each way to miss a table of one section and three rows: row too high, row
  // negative, section too high, section negative.
  for (ui::IndexPath path : {ui::IndexPath{0, 5}, ui::IndexPath{0, -1}, ui::IndexPath{1, 0}, ui::IndexPath{-1, 0}}) {
    console.clear();
    SCOPED_TRACE(path.description());
    expectFallback(dataSource->cellForRow(*table, path));
    // The whole console is compared, so a further line would fail the test. The second line shows
    // that the missing crash reporter is noted and does no harm.
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"⚠️ SafeTableViewDiffableDataSource: Invalid indexPath " +
                                                             path.description() + " for table with 1 sections",
                                                         "Sentry not available - skipping addBreadcrumb"}));
  }
  EXPECT_TRUE(provided.empty());
}

// A table that still counts the rows of an older list: more sections and
// rows than the data source's snapshot holds.
class StaleCounts : public ui::TableViewDataSource {
public:
  long numberOfSections(ui::TableView&) override { return 2; }
  long numberOfRows(ui::TableView&, long) override { return 5; }
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, const ui::IndexPath&) override {
    return ui::TableViewCell::make();
  }
};

TEST_F(SafeDataSourceTest, RowsTheTableCountsButTheSnapshotLacksGetTheFallbackCell) {
  show({textMessage("a"), textMessage("b"), textMessage("c")});
  auto staleTable = ui::TableView::make();
  auto stale = std::make_shared<StaleCounts>();
  staleTable->setDataSource(stale);
  // A row past the snapshot's items and a section past its sections both
  // have no item, so neither reaches the cell provider.
  for (ui::IndexPath path : {ui::IndexPath{0, 4}, ui::IndexPath{1, 0}}) {
    console.clear();
    SCOPED_TRACE(path.description());
    // The stale table, not the fixture's own, is passed in. It claims 2 sections of 5 rows, so [0,
    // 4] and [1, 0] pass the bounds check, but the snapshot has 3 items in one section and the
    // item lookup fails. Hence the different warning.
    expectFallback(dataSource->cellForRow(*staleTable, path));
    EXPECT_EQ(console.lines(),
              (std::vector<std::string>{
                  "⚠️ SafeTableViewDiffableDataSource: Missing item identifier for indexPath " + path.description(),
                  "Sentry not available - skipping addBreadcrumb"}));
  }
  EXPECT_TRUE(provided.empty());
}

TEST_F(SafeDataSourceTest, ARowRemovedFromTheSnapshotNeverGetsACellBuiltForItsOldItem) {
  show({textMessage("a"), textMessage("b"), textMessage("c")});
  // Shrinks the list from three rows to one. The table's own count follows, so row 2 is turned
  // away by the bounds check and not by the item lookup.
  show({textMessage("a")});
  console.clear();
  expectFallback(dataSource->cellForRow(*table, {0, 2}));
  EXPECT_EQ(linesStartingWith("⚠️ SafeTableViewDiffableDataSource: Invalid indexPath [0, 2]").size(), 1u);
  EXPECT_TRUE(provided.empty());
}

TEST_F(SafeDataSourceTest, TheFallbackCellIsAtLeastTwentyPointsTall) {
  auto cell = ChatDataSource::makeFallbackCell();
  // The frame has no height of its own, so the 20 points must come from the cell's content or
  // constraints.
  cell->setFrame(ui::Rect::make(0, 0, 320, 0));
  EXPECT_GE(cell->fittingHeight(320), 20);
  // A new cell is made for each call; sharing one would put the same view in two rows.
  EXPECT_NE(ChatDataSource::makeFallbackCell(), cell);
}

}  // namespace
}  // namespace talvik::testing
