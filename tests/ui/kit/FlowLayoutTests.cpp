/*
 * Checks how two wrapping layouts place subviews of known size, and how a collection view reports
 * its own height. The wrapping tests build a view of a set width from a list of sizes, trigger its
 * sizing and compare the subviews' frames and the total height with a table. The left-aligned
 * layout gives its height through a constraint as well as its intrinsic size, the centred one
 * through its intrinsic size alone. The collection test uses a small data source and takes the
 * cell size from the flow layout.
 */
#include "Talvik/ui/kit/FlowLayoutView.hpp"
#include "Talvik/ui/kit/SelfSizingCollectionView.hpp"
#include "platform/ui/lists/CollectionViewCell.hpp"
#include "platform/ui/lists/CollectionViewFlowLayout.hpp"
#include "platform/graphics/Screen.hpp"
#include "tests/ui/kit/KitTestSupport.hpp"

namespace talvik::testing {
namespace {

// A subview with a fixed natural size.
class Chip : public ui::View {
public:
  explicit Chip(ui::Size size) : size_(size) {}
  ui::Size intrinsicContentSize() const override { return size_; }

private:
  ui::Size size_;
};

// The view starts with height 0, so a height found later comes from the layout and not from the
// starting frame.
template <class Flow>
std::shared_ptr<Flow> flowOf(double width, const std::vector<ui::Size>& sizes) {
  auto flow = std::make_shared<Flow>(ui::Rect::make(0, 0, width, 0));
  for (auto size : sizes) flow->addSubview(std::make_shared<Chip>(size));
  return flow;
}

// Frames come in subview order, which is the order of the sizes given to flowOf(), so they compare
// directly with a case's list.
std::vector<ui::Rect> frames(const ui::View& view) {
  std::vector<ui::Rect> result;
  for (const auto& subview : view.subviews()) result.push_back(subview->frame());
  return result;
}

using FlowLayoutTest = KitTest;

TEST_F(FlowLayoutTest, SubviewsWrapIntoLeftAlignedRowsAndTheHeightFollows) {
  struct Case {
    std::string name;
    double width;
    std::vector<ui::Size> sizes;
    std::vector<ui::Rect> frames;
    double height;
  };
  // Items and rows are 8 apart. In the first case 90 + 8 + 90 = 188 fits in 200, but a third item
  // would end at 286, so it wraps to y = 30 + 8 = 38 and the height is 38 + 30 = 68. In the second
  // the first row is 40 tall, which puts the next at 48 and the end at 58.
  const Case cases[] = {
      {"three of 90 in 200",
       200,
       {{90, 30}, {90, 30}, {90, 30}},
       {ui::Rect::make(0, 0, 90, 30), ui::Rect::make(98, 0, 90, 30), ui::Rect::make(0, 38, 90, 30)},
       68},
      {"rows as tall as their tallest",
       200,
       {{50, 20}, {50, 40}, {150, 10}},
       {ui::Rect::make(0, 0, 50, 20), ui::Rect::make(58, 0, 50, 40), ui::Rect::make(0, 48, 150, 10)},
       58},
      // Wider than the view: moved to a row of its own, below an empty first one.
      {"too wide", 100, {{120, 30}}, {ui::Rect::make(0, 8, 120, 30)}, 38},
      {"empty", 200, {}, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto flow = flowOf<FlowLayoutView>(c.width, c.sizes);
    flow->layoutIfNeeded();
    EXPECT_EQ(frames(*flow), c.frames);
    ASSERT_TRUE(flow->heightConstraint());
    EXPECT_TRUE(flow->heightConstraint()->isActive());
    EXPECT_EQ(flow->heightConstraint()->constant(), c.height);
    EXPECT_EQ(flow->intrinsicContentSize(), (ui::Size{c.width, c.height}));
  }
}

TEST_F(FlowLayoutTest, ALaterPassUpdatesTheOneHeightConstraint) {
  auto flow = flowOf<FlowLayoutView>(200, {{90, 30}});
  flow->layoutIfNeeded();
  auto constraint = flow->heightConstraint();
  // 90 + 8 + 150 = 248 does not fit in 200, so this chip starts a second row and the height grows
  // from 30 to 68.
  flow->addSubview(std::make_shared<Chip>(ui::Size{150, 30}));
  flow->setNeedsLayout();
  flow->layoutIfNeeded();
  EXPECT_EQ(flow->heightConstraint(), constraint);
  EXPECT_EQ(constraint->constant(), 68);
  // A new constraint on each pass would leave an old height active beside the new one, and the two
  // would conflict.
  EXPECT_EQ(flow->constraints().size(), 1u);
}

TEST_F(FlowLayoutTest, WithoutAWidthTheScreenWidthLessMarginsIsUsed) {
  auto flow = std::make_shared<FlowLayoutView>();
  EXPECT_EQ(flow->intrinsicContentSize(), (ui::Size{ui::Screen::main().bounds().size.width - 32, 0}));
}

TEST_F(FlowLayoutTest, CenteredRowsShareTheirSpareWidthOnBothSides) {
  struct Case {
    std::string name;
    double width;
    std::vector<ui::Size> sizes;
    std::vector<ui::Rect> frames;
    double height;
  };
  // Half of a row's spare width goes on each side: 80 + 8 + 80 = 168 leaves 32 of 200, so the row
  // starts at 16 and its second item at 16 + 80 + 8 = 104. An item wider than the view has
  // negative spare width, (100 - 120) / 2 = -10, and sticks out equally on both sides.
  const Case cases[] = {
      {"one of 50 in 200", 200, {{50, 40}}, {ui::Rect::make(75, 0, 50, 40)}, 40},
      {"two rows",
       200,
       {{80, 40}, {80, 30}, {60, 20}},
       {ui::Rect::make(16, 0, 80, 40), ui::Rect::make(104, 0, 80, 30), ui::Rect::make(70, 48, 60, 20)},
       68},
      {"too wide", 100, {{120, 30}}, {ui::Rect::make(-10, 8, 120, 30)}, 38},
      // The last row is as tall as its tallest item, not its last one.
      {"taller before the last",
       200,
       {{80, 40}, {80, 30}},
       {ui::Rect::make(16, 0, 80, 40), ui::Rect::make(104, 0, 80, 30)},
       40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto flow = flowOf<CenteredFlowLayoutView>(c.width, c.sizes);
    // No layout pass is run here. Asking for the intrinsic size has to come before the frames are
    // read, as it is the only step that can have placed the subviews.
    auto size = flow->intrinsicContentSize();
    EXPECT_EQ(frames(*flow), c.frames);
    EXPECT_EQ(size, (ui::Size{ui::noIntrinsicMetric, c.height}));
  }
  EXPECT_EQ(flowOf<CenteredFlowLayoutView>(200, {})->intrinsicContentSize(), (ui::Size{ui::noIntrinsicMetric, 0}));
}

// Cells of one height each.
class Cells : public ui::CollectionViewDataSource {
public:
  long items = 0;
  long numberOfItems(ui::CollectionView&, long) override { return items; }
  std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView& view, const ui::IndexPath& path) override {
    // The identifier has to be registered with the collection before it asks for a cell.
    return view.dequeueReusableCell("cell", path);
  }
};

TEST_F(FlowLayoutTest, ASelfSizingCollectionIsAsTallAsItsTallestCellButAtLeast130) {
  // No items and cells of 100 both fall back to the minimum of 130; only the cells of 180 exceed
  // it and set the height themselves.
  for (auto [itemHeight, items, expected] : {std::tuple{0.0, 0L, 130.0}, {100.0, 3L, 130.0}, {180.0, 2L, 180.0}}) {
    SCOPED_TRACE(itemHeight);
    auto layout = ui::CollectionViewFlowLayout::make();
    layout->itemSize = {100, itemHeight};
    auto collection = std::make_shared<SelfSizingCollectionView>(ui::Rect::make(0, 0, 390, 200), layout);
    collection->registerClass<ui::CollectionViewCell>("cell");
    auto source = std::make_shared<Cells>();
    source->items = items;
    collection->setDataSource(source);
    // Counted after the data source is set, so that only an invalidation caused by reloadData()
    // can satisfy the check below.
    const auto before = collection->intrinsicContentSizeInvalidations();
    collection->reloadData();
    EXPECT_GT(collection->intrinsicContentSizeInvalidations(), before);
    EXPECT_EQ(collection->intrinsicContentSize().height, expected);
    EXPECT_EQ(collection->intrinsicContentSize().width, collection->contentSize().width);
  }
}

}  // namespace
}  // namespace talvik::testing
