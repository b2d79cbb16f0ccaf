/*
 * These tests drive a table view through a diffable data source and check what the table records,
 * shows and measures. A test builds a snapshot of sections and rows, applies it, and then compares
 * the table's recorded update, its visible cells and the ids the cell provider was asked for. The
 * fixture's provider logs each id it serves, so tests clear that log just before the step they
 * measure. Later tests cover row heights, cell reuse, selection and the lifetime of the data
 * source, and the last one lays out a collection view that sizes itself to its content.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "UiTestSupport.hpp"
#include "platform/ui/lists/CollectionView.hpp"
#include "platform/ui/app/RecentRecords.hpp"
#include "tests/support/Simulator.hpp"
#include "platform/ui/lists/TableViewDiffableDataSource.hpp"

using namespace ui;
using ui::test::UiTest;

namespace {

// Identity is the id alone, as chat rows compare by their unique id.
struct Row {
  std::string id;
  // Equality ignores this field, so comparing lists of rows proves only their ids and order; a
  // row's text has to be checked on its own.
  std::string text;
  bool operator==(const Row& other) const { return id == other.id; }
};
struct RowHash {
  // Must hash exactly what equality compares. If text took part, two equal rows could get
  // different hashes and a lookup such as {"b", ""} would miss the stored row.
  std::size_t operator()(const Row& row) const { return std::hash<std::string>{}(row.id); }
};

class TextCell : public TableViewCell {
public:
  using TableViewCell::TableViewCell;
  // Clearing the text means a recycled cell can show the right words only if the provider filled
  // it again, and the counter tells a recycled cell from a fresh one.
  void prepareForReuse() override {
    ++reuses;
    text.clear();
  }
  std::string text;
  int reuses = 0;
};

using Snapshot = DiffableDataSourceSnapshot<std::string, Row, std::hash<std::string>, RowHash>;
using DataSource = TableViewDiffableDataSource<std::string, Row, std::hash<std::string>, RowHash>;

// Turns section names and ids into a snapshot, giving id "a" the text "text of a". Each section is
// appended before its items, because items for a section that is not there are reported as a
// programming error.
Snapshot makeSnapshot(const std::vector<std::pair<std::string, std::vector<std::string>>>& sections) {
  Snapshot snapshot;
  for (const auto& [section, ids] : sections) {
    snapshot.appendSections({section});
    std::vector<Row> rows;
    for (const auto& id : ids) rows.push_back({id, "text of " + id});
    snapshot.appendItems(rows, section);
  }
  return snapshot;
}

// Captures programming errors instead of aborting.
class ErrorCapture {
public:
  ErrorCapture() {
    // The handler holds this object's address, so the object must stay where it was made. The
    // handler it replaces is kept, and the destructor puts it back before the message list is
    // destroyed.
    previous_ = ProgrammingError::setHandler([this](const std::string& message) { messages.push_back(message); });
  }
  ~ErrorCapture() { ProgrammingError::setHandler(previous_); }
  std::vector<std::string> messages;

private:
  ProgrammingError::Handler previous_;
};

}  // namespace

class TableTest : public UiTest {
protected:
  void SetUp() override {
    table = TableView::make(Rect::make(0, 0, 320, 480));
    table->registerClass<TextCell>("TextCell");
    // The provider writes to the fixture through its captured pointer. The cell class is
    // registered first because an unknown identifier dequeues as null, and the provider uses the
    // cell without a check.
    dataSource =
        std::make_shared<DataSource>(table, [this](TableView& tableView, const IndexPath& path, const Row& row) {
          provided.push_back(row.id);
          auto cell = std::dynamic_pointer_cast<TextCell>(tableView.dequeueReusableCell("TextCell", path));
          cell->text = row.text;
          return cell;
        });
  }
  std::vector<std::string> shownTexts() const {
    std::vector<std::string> texts;
    for (auto& cell : table->visibleCells()) texts.push_back(std::dynamic_pointer_cast<TextCell>(cell)->text);
    return texts;
  }

  std::shared_ptr<TableView> table;
  // The table does not keep its data source alive; this pointer does. Resetting it leaves the
  // table with no source and no sections.
  std::shared_ptr<DataSource> dataSource;
  // Ids in the order the provider was asked for them. A row that keeps its cell adds nothing here.
  std::vector<std::string> provided;
};

TEST_F(TableTest, ApplyingComputesChangesByIdentityAndAsksOnlyForNewRows) {
  using Sections = std::vector<std::pair<std::string, std::vector<std::string>>>;
  struct Case {
    const char* name;
    Sections after;
    // Deleted paths count in the old snapshot and inserted paths in the new one; a move pairs an
    // old path with a new one.
    std::vector<IndexPath> deleted;
    std::vector<IndexPath> inserted;
    std::vector<std::pair<IndexPath, IndexPath>> moved;
    std::vector<long> insertedSections;
    std::vector<std::string> provided;
  };
  // Every case starts from a, b, c. Going to a, c, d deletes b at old row 1 and inserts d at new
  // row 2; c slides from row 2 to row 1, but that shift follows from the deletion and is not
  // listed as a move. Going to c, a, b is one move from row 2 to row 0, not three. A row that
  // moves into a new section keeps its cell, so the provider is not asked.
  const Case cases[] = {
      {"unchanged", {{"main", {"a", "b", "c"}}}, {}, {}, {}, {}, {}},
      {"delete and insert", {{"main", {"a", "c", "d"}}}, {{0, 1}}, {{0, 2}}, {}, {}, {"d"}},
      {"move to front", {{"main", {"c", "a", "b"}}}, {}, {}, {{{0, 2}, {0, 0}}}, {}, {}},
      {"new section", {{"main", {"a", "b", "c"}}, {"typing", {"t"}}}, {}, {{1, 0}}, {}, {1}, {"t"}},
      {"into another section", {{"main", {"a", "b"}}, {"typing", {"c"}}}, {}, {}, {{{0, 2}, {1, 0}}}, {1}, {}},
  };
  for (const auto& c : cases) {
    dataSource->apply(makeSnapshot({{"main", {"a", "b", "c"}}}), false);
    // Applying the base rows has itself filled both logs, so they are emptied here; otherwise the
    // single-update check below would count that step too.
    provided.clear();
    table->clearRecordedUpdates();

    dataSource->apply(makeSnapshot(c.after), true);
    ASSERT_EQ(table->recordedUpdates().size(), 1u) << c.name;
    const auto& update = table->recordedUpdates().front();
    EXPECT_EQ(update.deletedRows, c.deleted) << c.name;
    EXPECT_EQ(update.insertedRows, c.inserted) << c.name;
    EXPECT_EQ(update.movedRows, c.moved) << c.name;
    EXPECT_EQ(update.insertedSections, c.insertedSections) << c.name;
    EXPECT_EQ(provided, c.provided) << c.name;
    EXPECT_TRUE(update.animated) << c.name;

    std::vector<std::string> expected;
    for (const auto& section : c.after)
      for (const auto& id : section.second) expected.push_back("text of " + id);
    EXPECT_EQ(shownTexts(), expected) << c.name;
    // Emptying the table makes the next case's base rows new again, so no cell or text carries
    // over between cases.
    dataSource->apply(Snapshot{}, false);
  }
}

// An edit reaches the table as the whole snapshot it makes would: the same
// changes, the same new rows asked for, the same cells and places.
TEST_F(TableTest, AnEditChangesTheTableAsItsWholeSnapshotWould) {
  using Sections = std::vector<std::pair<std::string, std::vector<std::string>>>;
  struct Case {
    const char* name;
    // The edit replaces a stretch of the first section: it starts at this row, drops the given
    // count and puts the items in its place.
    long first;
    long removed;
    std::vector<std::string> items;
    Sections trailing;
  };
  // In the third case, first 1 and removed 3 take out b, c and d and put in z, giving a, z, e. In
  // the last, first 5 is the end of the five rows, so no row changes and only the missing trailing
  // section is a difference.
  const Case cases[] = {
      {"rows replaced by themselves", 1, 2, {"b", "c"}, {{"typing", {"t"}}}},
      {"rows inserted in the middle", 2, 0, {"x", "y"}, {{"typing", {"t"}}}},
      {"rows deleted and one new", 1, 3, {"z"}, {{"typing", {"t"}}}},
      {"a row moved within the range", 1, 3, {"d", "b", "c"}, {{"typing", {"t"}}}},
      {"the trailing section goes", 5, 0, {}, {}},
  };
  const Sections before{{"main", {"a", "b", "c", "d", "e"}}, {"typing", {"t"}}};
  auto wholeTable = TableView::make(table->frame());
  wholeTable->registerClass<TextCell>("TextCell");
  std::vector<std::string> wholeProvided;
  // This second table is the reference and always gets full snapshots. Its provider captures the
  // log by reference, so the log is declared earlier and outlives it.
  auto whole = std::make_shared<DataSource>(wholeTable, [&](TableView& view, const IndexPath& path, const Row& row) {
    wholeProvided.push_back(row.id);
    auto cell = std::dynamic_pointer_cast<TextCell>(view.dequeueReusableCell("TextCell", path));
    cell->text = row.text;
    return cell;
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The view starts at the second row and ends in the second section, so row 0 has no cell and
    // the compared stretch crosses a section boundary.
    for (auto* target : {table.get(), wholeTable.get()})
      target->setVisibleRange(TableView::VisibleRange{{0, 1}, {1, 0}});
    dataSource->apply(makeSnapshot(before), false);
    whole->apply(makeSnapshot(before), false);
    auto edgeCell = table->cellForRow({0, 1});
    provided.clear();
    wholeProvided.clear();

    DataSource::Edit edit{.section = 0, .first = c.first, .removed = c.removed, .items = {}, .trailingSections = {}};
    // These rows say "new b" where the whole snapshot says "text of b". The comparison of item
    // identifiers still holds because it looks at ids alone.
    for (const auto& id : c.items) edit.items.push_back({id, "new " + id});
    Sections after{{"main", {}}};
    const auto& mainBefore = before.front().second;
    // Builds by hand the rows the edit should leave: those before it, the new items, then those
    // from first + removed on. With first 2 and removed 0 that is a, b, x, y, c, d, e. The sum
    // must not pass the five old rows, or the iterator would run off the end.
    after[0].second.assign(mainBefore.begin(), mainBefore.begin() + c.first);
    after[0].second.insert(after[0].second.end(), c.items.begin(), c.items.end());
    after[0].second.insert(after[0].second.end(), mainBefore.begin() + c.first + c.removed, mainBefore.end());
    // The edit lists what follows the edited section in full, so an empty list means that the
    // later sections go.
    for (const auto& [section, ids] : c.trailing) {
      edit.trailingSections.push_back({section, {}});
      for (const auto& id : ids) edit.trailingSections.back().second.push_back({id, "text of " + id});
      after.push_back({section, ids});
    }
    dataSource->applyEdit(edit, true);
    whole->apply(makeSnapshot(after), true);

    EXPECT_EQ(table->recordedUpdates().back(), wholeTable->recordedUpdates().back());
    EXPECT_EQ(provided, wholeProvided);
    EXPECT_EQ(dataSource->snapshot().itemIdentifiers(), whole->snapshot().itemIdentifiers());
    EXPECT_EQ(table->indexPathsForVisibleRows(), wholeTable->indexPathsForVisibleRows());
    // Row 1 lies before the edit only when the edit starts at row 2 or later; with first 1 it is
    // the first row replaced and may get another cell.
    if (c.first > 1) {
      EXPECT_EQ(table->cellForRow({0, 1}), edgeCell) << "a row before the edit keeps its cell";
    }
    EXPECT_EQ(table->contentSize(), wholeTable->contentSize());
    for (const auto& path : table->indexPathsForVisibleRows())
      EXPECT_EQ(table->cellForRow(path)->frame(), wholeTable->cellForRow(path)->frame()) << path.description();
  }
}

// A row's height is asked once while the row has no cell; an edit asks only
// for its new rows, and the rows after it keep theirs in their new places.
TEST_F(TableTest, RowHeightsAreKeptAndShiftWithTheirRows) {
  // Makes each height readable from the id: ten points per letter, so "bb" is 20 high. It looks
  // the row up by path and uses the result unchecked, so the data source must already hold the new
  // rows when the table asks.
  struct Heights : TableViewDelegate {
    std::shared_ptr<DataSource> source;
    std::vector<IndexPath> asked;
    std::optional<double> heightForRow(TableView&, const IndexPath& path) override {
      asked.push_back(path);
      return 10.0 * static_cast<double>(source->itemIdentifier(path)->id.size());
    }
  };
  auto heights = std::make_shared<Heights>();
  heights->source = dataSource;
  table->setDelegate(heights);
  // Only row 0 gets a cell, so the heights of the other rows have to come from the delegate or
  // from what the table has kept.
  table->setVisibleRange(TableView::VisibleRange{{0, 0}, {0, 0}});
  dataSource->apply(makeSnapshot({{"main", {"a", "bb", "ccc", "dddd"}}}));
  heights->asked.clear();

  // The new row has five letters and is 50 high. It pushes "dddd" from row 3 to row 4, whose top
  // becomes 10 + 50 + 20 + 30 = 110; with its own 40 the content is 150 high.
  dataSource->applyEdit({.section = 0, .first = 1, .removed = 0, .items = {{"xxxxx", ""}}, .trailingSections = {}});
  std::erase(heights->asked, IndexPath{0, 0});  // the row with a cell is measured each time
  EXPECT_EQ(heights->asked, (std::vector<IndexPath>{{0, 1}}));
  EXPECT_EQ(table->rectForRow({0, 4}), Rect::make(0, 10 + 50 + 20 + 30, 320, 40));
  EXPECT_EQ(table->contentSize().height, 150);

  table->beginUpdates();
  table->endUpdates();
  // The edit's own question for row 1 is still in the list; asking rows 1 to 4 again adds to it.
  std::erase(heights->asked, IndexPath{0, 0});
  EXPECT_GE(heights->asked.size(), 4u) << "ending updates asks every height again";
}

TEST_F(TableTest, UnchangedIdentityKeepsItsCellAndOldContent) {
  dataSource->apply(makeSnapshot({{"main", {"a"}}}));
  auto cell = table->cellForRow({0, 0});
  auto changed = Snapshot();
  changed.appendSections({"main"});
  changed.appendItems({{"a", "new text"}});
  provided.clear();

  // The id is unchanged, so the table has nothing to do: the cell stays and still shows the old
  // text, while the data source already answers with the new one.
  dataSource->apply(changed);
  EXPECT_TRUE(provided.empty());
  EXPECT_EQ(table->cellForRow({0, 0}), cell);
  EXPECT_EQ(std::dynamic_pointer_cast<TextCell>(cell)->text, "text of a");
  EXPECT_EQ(dataSource->itemIdentifier({0, 0})->text, "new text");

  // Marks the row for reload by its id; the empty text given here does not replace the stored "new
  // text". The mark is used up by applying, so the data source's snapshot no longer lists it.
  changed.reloadItems({{"a", ""}});
  dataSource->apply(changed);
  EXPECT_EQ(provided, (std::vector<std::string>{"a"}));
  EXPECT_EQ(shownTexts(), (std::vector<std::string>{"new text"}));
  EXPECT_TRUE(dataSource->snapshot().reloadedItemIdentifiers().empty());
}

TEST_F(TableTest, DuplicatesAreReportedAndLeftOut) {
  // Must exist before the snapshot calls below, which break the rules on purpose.
  ErrorCapture errors;
  Snapshot snapshot;
  snapshot.appendSections({"main", "main"});
  snapshot.appendItems({{"a", "first"}, {"b", ""}, {"a", "second"}});
  snapshot.appendItems({{"c", ""}}, "missing");
  // One message each for the second "main", the second "a" and the section that does not exist.
  // The valid parts of the same calls still go in, and the first of two duplicates wins.
  EXPECT_EQ(errors.messages.size(), 3u);
  EXPECT_EQ(snapshot.sectionIdentifiers(), (std::vector<std::string>{"main"}));
  ASSERT_EQ(snapshot.numberOfItems(), 2);
  EXPECT_EQ(snapshot.itemIdentifiers()[0].text, "first");
}

TEST_F(TableTest, SnapshotQueries) {
  auto snapshot = makeSnapshot({{"main", {"a", "b"}}, {"typing", {"t"}}});
  EXPECT_EQ(snapshot.numberOfSections(), 2);
  EXPECT_EQ(snapshot.numberOfItems("main"), 2);
  // An unknown section counts as empty here.
  EXPECT_EQ(snapshot.numberOfItems("absent"), 0);
  EXPECT_EQ(snapshot.indexOfSection("typing"), 1);
  // Item indexes run on across sections: a is 0, b is 1 and t, the first row of the second
  // section, is 2.
  EXPECT_EQ(snapshot.indexOfItem({"t", ""}), 2);
  EXPECT_EQ(snapshot.sectionIdentifier({"b", ""}), "main");
  snapshot.deleteItems({{"a", ""}});
  // Takes the section's rows along, so only b is left. Deleting all items then removes the
  // sections as well.
  snapshot.deleteSections({"typing"});
  EXPECT_EQ(snapshot.itemIdentifiers(), (std::vector<Row>{{"b", ""}}));
  snapshot.deleteAllItems();
  EXPECT_EQ(snapshot.numberOfSections(), 0);
}

// A long chat makes changes without end: only the latest are kept for inspection.
TEST_F(TableTest, TablesAndAnimationsKeepOnlyTheirLatestRecords) {
  const auto extra = 10;
  const auto calls = static_cast<int>(recentRecordLimit) + extra;
  // Recorded animations belong to the class, not to one view, so those left by earlier tests have
  // to go first.
  View::clearRecordedAnimations();
  // Each duration is its call number. After ten calls more than the limit, durations 0 to 9 have
  // been dropped, so the oldest record kept is 10 and the newest is calls - 1.
  for (int i = 0; i < calls; ++i) {
    table->reloadData();
    View::animate(i, [] {});
  }
  table->beginUpdates();
  table->endUpdates();

  ASSERT_EQ(table->recordedUpdates().size(), recentRecordLimit);
  EXPECT_EQ(table->recordedUpdates().back().kind, TableUpdate::Kind::batch);
  const auto& animations = View::recordedAnimations();
  ASSERT_EQ(animations.size(), recentRecordLimit);
  EXPECT_EQ(animations.front().duration, extra);
  EXPECT_EQ(animations.back().duration, calls - 1);
}

TEST_F(TableTest, DataSourceAnswersTheTableAndIndexPaths) {
  dataSource->setDefaultRowAnimation(RowAnimation::fade);
  bool completed = false;
  dataSource->apply(makeSnapshot({{"main", {"a", "b", "c"}}}), true, [&] { completed = true; });
  // Completion is not called within apply; it waits until the test clock runs.
  EXPECT_FALSE(completed);
  clock.runUntilIdle();
  EXPECT_TRUE(completed);
  EXPECT_EQ(table->recordedUpdates().back().animation, RowAnimation::fade);

  EXPECT_EQ(table->numberOfSections(), 1);
  EXPECT_EQ(table->numberOfRows(0), 3);
  EXPECT_EQ(table->numberOfRows(1), 0);
  EXPECT_EQ(dataSource->itemIdentifier({0, 2})->id, "c");
  // One past the last row, one past the last section, and a negative row and section: the edges on
  // both sides give no item.
  for (IndexPath outside : {IndexPath{0, 3}, IndexPath{1, 0}, IndexPath{0, -1}, IndexPath{-1, 0}})
    EXPECT_FALSE(dataSource->itemIdentifier(outside)) << outside.description();
  EXPECT_EQ(dataSource->indexPath({"b", ""}), (IndexPath{0, 1}));
  EXPECT_EQ((IndexPath{0, 5}).description(), "[0, 5]");

  // The surrounding block wins over the animated flag passed to apply.
  View::performWithoutAnimation([&] { dataSource->apply(makeSnapshot({{"main", {"a"}}}), true); });
  EXPECT_FALSE(table->recordedUpdates().back().animated);
}

TEST_F(TableTest, DequeueReusesCellsAfterPrepareForReuseAndUnknownIdentifiersGiveNone) {
  EXPECT_EQ(table->dequeueReusableCell("NotRegistered", {0, 0}), nullptr);
  dataSource->apply(makeSnapshot({{"main", {"a", "b"}}}));
  auto removed = std::dynamic_pointer_cast<TextCell>(table->cellForRow({0, 1}));
  dataSource->apply(makeSnapshot({{"main", {"a"}}}));
  EXPECT_EQ(removed->superview(), nullptr);
  // Leaving the table does not reset a cell. It is prepared when it is dequeued again, which is
  // why the count turns 1 only after c takes it over.
  EXPECT_EQ(removed->reuses, 0);

  dataSource->apply(makeSnapshot({{"main", {"a", "c"}}}));
  EXPECT_EQ(table->cellForRow({0, 1}), removed);
  EXPECT_EQ(removed->reuses, 1);
  EXPECT_EQ(removed->text, "text of c");
  EXPECT_EQ(removed->reuseIdentifier(), "TextCell");
  EXPECT_EQ(removed->tableView(), table.get());
}

TEST_F(TableTest, OnlyVisibleRowsGetCells) {
  // Both ends of the range are included. It is set before the rows arrive, so c and d are not
  // asked for until the range moves, which fetches them without another apply.
  table->setVisibleRange(TableView::VisibleRange{{0, 0}, {0, 1}});
  dataSource->apply(makeSnapshot({{"main", {"a", "b", "c", "d"}}}));
  EXPECT_EQ(provided, (std::vector<std::string>{"a", "b"}));
  provided.clear();
  table->setVisibleRange(TableView::VisibleRange{{0, 2}, {0, 3}});
  EXPECT_EQ(provided, (std::vector<std::string>{"c", "d"}));
  EXPECT_EQ(table->indexPathsForVisibleRows(), (std::vector<IndexPath>{{0, 2}, {0, 3}}));
}

TEST_F(TableTest, ContentSizeSumsRowHeightsUnlessOverridden) {
  dataSource->apply(makeSnapshot({{"main", {"a", "b", "c"}}}));
  EXPECT_EQ(table->contentSize(), (Size{320, 3 * TableViewCell::defaultHeight}));
  // The new height counts once the updates end and the rows are measured again: 44 + 100 + 44 =
  // 188, with row 2 starting at 144.
  table->cellForRow({0, 1})->setFittingHeight(100);
  table->beginUpdates();
  table->endUpdates();
  EXPECT_EQ(table->endUpdatesCount(), 1u);
  EXPECT_EQ(table->contentSize().height, 188);
  EXPECT_EQ(table->cellForRow({0, 2})->frame(), Rect::make(0, 144, 320, 44));
  EXPECT_EQ(table->rectForRow({0, 1}), Rect::make(0, 44, 320, 100));

  // Replaces the summed 188. At 2000 high, a table of 480 can scroll to 1520, so the offset of
  // 1500 below is in range.
  table->setContentSizeOverride(Size{320, 2000});
  table->layoutIfNeeded();
  EXPECT_EQ(table->contentSize().height, 2000);
  table->setContentOffset({0, 1500}, true);
  EXPECT_TRUE(table->lastContentOffsetChangeWasAnimated());
}

TEST_F(TableTest, SelectingARowTellsTheDelegate) {
  struct Delegate : TableViewDelegate {
    void didSelectRow(TableView&, const IndexPath& path) override { selected.push_back(path); }
    std::vector<IndexPath> selected;
  };
  auto delegate = std::make_shared<Delegate>();
  table->setDelegate(delegate);
  dataSource->apply(makeSnapshot({{"main", {"a", "b"}}}));
  EXPECT_TRUE(Simulator::selectRow(*table, {0, 1}));
  // There are only rows 0 and 1, so this fails, as does the try after selection is turned off. The
  // delegate hears of neither, and the row chosen earlier stays selected.
  EXPECT_FALSE(Simulator::selectRow(*table, {0, 2}));
  table->setAllowsSelection(false);
  EXPECT_FALSE(Simulator::selectRow(*table, {0, 0}));
  EXPECT_EQ(delegate->selected, (std::vector<IndexPath>{{0, 1}}));
  EXPECT_TRUE(table->cellForRow({0, 1})->isSelected());
}

TEST_F(TableTest, DataSourceGoneLeavesAnEmptyTable) {
  dataSource->apply(makeSnapshot({{"main", {"a"}}}));
  dataSource.reset();
  EXPECT_EQ(table->dataSource(), nullptr);
  EXPECT_EQ(table->numberOfSections(), 0);
}

namespace {

class SelfSizingCollectionView : public CollectionView {
public:
  using CollectionView::CollectionView;
  // The base call comes first because the intrinsic size is read from the stored content size;
  // invalidating then makes layout ask for the new value.
  void setContentSize(Size size) override {
    CollectionView::setContentSize(size);
    invalidateIntrinsicContentSize();
  }
  Size intrinsicContentSize() const override { return contentSize(); }
};

struct Items : CollectionViewDataSource, CollectionViewDelegate {
  long numberOfItems(CollectionView&, long) override { return count; }
  std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& view, const IndexPath& path) override {
    auto cell = view.dequeueReusableCell("ImageCell", path);
    // An unregistered identifier gives null, so the size is set only on a real cell.
    if (cell) cell->setFittingSize(Size{100, 130});
    return cell;
  }
  void didSelectItem(CollectionView&, const IndexPath& path) override { selected.push_back(path); }
  // Tests change this directly; the view takes notice at the next reload.
  long count = 3;
  std::vector<IndexPath> selected;
};

}  // namespace

TEST_F(TableTest, FlowLayoutSizesContentAndSelfSizingViewsFollowIt) {
  auto layout = CollectionViewFlowLayout::make();
  layout->scrollDirection = ScrollDirection::horizontal;
  layout->estimatedItemSize = CollectionViewLayout::automaticSize;
  layout->sectionInset = {0, 20, 0, 20};
  auto collection = std::make_shared<SelfSizingCollectionView>(Rect::make(0, 0, 300, 0), layout);
  collection->registerClass<CollectionViewCell>("ImageCell");
  auto items = std::make_shared<Items>();
  collection->setDataSource(items);
  collection->setDelegate(items);

  collection->reloadData();
  EXPECT_EQ(collection->visibleCells().size(), 3u);
  // The width is the left inset 20, three items of 100, two gaps of 10 and the right inset 20,
  // which makes 360. The second cell therefore starts at 20 + 100 + 10 = 130.
  EXPECT_EQ(collection->intrinsicContentSize(), (Size{20 + 3 * 100 + 2 * 10 + 20, 130}));
  EXPECT_EQ(collection->visibleCells()[1]->frame(), Rect::make(130, 0, 100, 130));
  EXPECT_EQ(collection->visibleCells()[1]->contentView()->bounds().size, (Size{100, 130}));

  EXPECT_TRUE(Simulator::selectItem(*collection, {0, 2}));
  EXPECT_FALSE(Simulator::selectItem(*collection, {0, 3}));
  EXPECT_EQ(items->selected, (std::vector<IndexPath>{{0, 2}}));

  // With no items the content is zero in both directions; the side insets of 20 do not count on
  // their own.
  items->count = 0;
  collection->reloadData();
  EXPECT_EQ(collection->intrinsicContentSize(), (Size{0, 0}));
  EXPECT_EQ(collection->dequeueReusableCell("Unknown", {0, 0}), nullptr);
}
