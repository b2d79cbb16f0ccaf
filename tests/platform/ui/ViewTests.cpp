/*
 * Exercises the view tree: order and ownership of subviews, window and trait callbacks,
 * constraints, stack views, layout passes, animations and drawing. Small helper views count
 * callbacks, wire themselves up in their constructor or stroke a known path, which makes the work
 * of the base class observable. Tests that need a window get one from showWindow, and timed
 * animation completions run when a test advances the fixture's virtual clock.
 */
#include <gtest/gtest.h>

#include "UiTestSupport.hpp"
#include "platform/ui/app/GraphicsContext.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/StackView.hpp"

using namespace ui;
using ui::test::UiTest;

namespace {

// Counts arrivals in a window and departures from it alike, and keeps the style that was in force
// before the latest trait change.
class WindowWatcher : public View {
public:
  int moves = 0;
  int traitChanges = 0;
  UserInterfaceStyle lastPrevious = UserInterfaceStyle::unspecified;

protected:
  void didMoveToWindow() override { ++moves; }
  void traitCollectionDidChange(const TraitCollection& previous) override {
    ++traitChanges;
    lastPrevious = previous.userInterfaceStyle;
  }
};

// Sets up a subview and a constraint in its constructor, as views of the library do.
class SelfBuildingView : public View {
public:
  // No shared_ptr owns the view until its constructor has returned, so addSubview and the anchors
  // have to work without one.
  SelfBuildingView() : label(Label::make()) {
    addSubview(label);
    LayoutConstraint::activate({label->centerYAnchor().equalTo(centerYAnchor())});
  }
  std::shared_ptr<Label> label;
};

class DashedView : public View {
protected:
  void draw(Rect rect) override {
    auto* context = GraphicsContext::current();
    // Outside a drawing pass there is no current context to stroke into, and the call does
    // nothing.
    if (!context) return;
    context->setStrokeColor(Color::systemBlue());
    context->setLineDash(0, {6, 3});
    context->addPath(Path::roundedRect(rect, 12));
    context->strokePath();
  }
};

}  // namespace

class ViewTest : public UiTest {};

TEST_F(ViewTest, AddingMovesAndKeepsOrder) {
  auto a = View::make(), b = View::make(), child = View::make(), other = View::make();
  a->addSubview(child);
  a->addSubview(other);
  // Adding a view that already has a parent takes it out of the old one, so a keeps only other.
  b->addSubview(child);
  EXPECT_EQ(a->subviews(), std::vector<std::shared_ptr<View>>{other});
  EXPECT_EQ(child->superview(), b);
  a->addSubview(View::make());
  // The last element of subviews() is the frontmost: the new view goes to the back and other to
  // the front.
  a->sendSubviewToBack(*a->subviews().back());
  a->bringSubviewToFront(*other);
  EXPECT_EQ(a->subviews().back(), other);
  a->addSubview(a);  // a cycle is refused
  b->addSubview(a);
  // b now holds a, so this call would close a loop. It is refused and b stays without a parent.
  a->addSubview(b);
  EXPECT_EQ(b->superview(), nullptr);
}

TEST_F(ViewTest, WindowReachesTheSubtreeAndNotifies) {
  auto window = showWindow(ViewController::make());
  auto parent = View::make();
  auto watcher = std::make_shared<WindowWatcher>();
  parent->addSubview(watcher);
  // Joining a parent that is in no window is not a window change, so no callback has come yet.
  EXPECT_EQ(watcher->moves, 0);
  // The window reaches the watcher through its parent with one callback; the removal below brings
  // a second one, with the window already null.
  window->addSubview(parent);
  EXPECT_EQ(watcher->window(), window);
  EXPECT_EQ(watcher->moves, 1);
  parent->removeFromSuperview();
  EXPECT_EQ(watcher->window(), nullptr);
  EXPECT_EQ(watcher->moves, 2);
}

TEST_F(ViewTest, TagSearchCoversDescendantsOnly) {
  auto root = View::make(), child = View::make(), grandchild = View::make();
  root->setTag(7);
  grandchild->setTag(3);
  root->addSubview(child);
  child->addSubview(grandchild);
  EXPECT_TRUE(root->containsSubview(3));
  // The root carries tag 7 itself, and the search does not count the view it starts from.
  EXPECT_FALSE(root->containsSubview(7));
  EXPECT_EQ(root->viewWithTag(3), grandchild);
}

TEST_F(ViewTest, RemovalDeactivatesConstraintsThatCrossTheCut) {
  auto root = View::make(), container = View::make(), inner = View::make(), sibling = View::make();
  root->addSubview(container);
  root->addSubview(sibling);
  container->addSubview(inner);
  auto crossing = inner->topAnchor().equalTo(sibling->bottomAnchor(), 8);
  auto inside = inner->leadingAnchor().equalTo(container->leadingAnchor());
  auto own = inner->heightAnchor().equalToConstant(20);
  auto outside = sibling->widthAnchor().equalTo(root->widthAnchor(), 0.5, 0);
  LayoutConstraint::activate({crossing, inside, own, outside});
  // A constraint is installed on the nearest view that contains both items: root for inner and
  // sibling, container when container is itself one of the items, and the view alone when there is
  // just a constant.
  EXPECT_EQ(crossing->installedOn(), root.get());
  EXPECT_EQ(inside->installedOn(), container.get());
  EXPECT_EQ(own->installedOn(), inner.get());

  // Only crossing ties the removed subtree to the rest. inside and own travel with container, and
  // outside never touched it.
  container->removeFromSuperview();
  EXPECT_FALSE(crossing->isActive());
  EXPECT_TRUE(inside->isActive());
  EXPECT_TRUE(own->isActive());
  EXPECT_TRUE(outside->isActive());
  EXPECT_EQ(root->constraints(), std::vector<std::shared_ptr<LayoutConstraint>>{outside});
}

TEST_F(ViewTest, ConstraintRecordsAndActivationLog) {
  auto root = View::make(), a = View::make(), lonely = View::make();
  root->addSubview(a);
  auto top = a->topAnchor().equalTo(root->safeAreaLayoutGuide()->topAnchor(), 16);
  auto tall = a->heightAnchor().equalTo(a->widthAnchor(), 0.75, 0);
  tall->setPriority(LayoutPriority::defaultHigh);
  EXPECT_EQ(top->firstItem(), a.get());
  // The guide itself is the second item, not the view it belongs to.
  EXPECT_EQ(top->secondItem(), root->safeAreaLayoutGuide().get());
  EXPECT_EQ(top->relation(), LayoutRelation::equal);
  EXPECT_EQ(tall->multiplier(), 0.75);
  EXPECT_EQ(tall->priority(), 750);

  // Recording starts here, after the constraints were built. On, off and on again give three
  // events, and index 1 is the deactivation.
  ConstraintActivationLog log;
  top->setActive(true);
  LayoutConstraint::deactivate({top});
  tall->setActive(true);
  ASSERT_EQ(log.events().size(), 3u);
  EXPECT_EQ(log.events()[1].constraint, top);
  EXPECT_FALSE(log.events()[1].activated);
  EXPECT_TRUE(log.events()[2].activated);
  // top was deactivated above, so the active constraint is the only one listed.
  EXPECT_EQ(a->constraintsAffecting(), std::vector<std::shared_ptr<LayoutConstraint>>{tall});

  // lonely and a have no common ancestor, so there is no view to install the constraint on.
  EXPECT_THROW(lonely->topAnchor().equalTo(a->topAnchor())->setActive(true), std::logic_error);
}

TEST_F(ViewTest, ViewsMayWireThemselvesWhileBeingBuilt) {
  auto view = std::make_shared<SelfBuildingView>();
  EXPECT_EQ(view->label->superview(), view);
  ASSERT_EQ(view->constraints().size(), 1u);
  // The label's anchor is the first item and the enclosing view the second, which also makes that
  // view the one holding the constraint.
  EXPECT_EQ(view->constraints()[0]->secondItem(), view.get());
}

TEST_F(ViewTest, StackViewArrangementRules) {
  auto stack = StackView::make();
  stack->setAxis(LayoutAxis::vertical);
  stack->setSpacing(10);
  auto line = [] {
    auto label = Label::make();
    label->setText("x");
    return label;
  };
  auto first = line(), second = line(), third = line();
  stack->addArrangedSubview(first);
  stack->addArrangedSubview(second);
  stack->addArrangedSubview(third);
  // The expected heights take the label's default font to be 17 points: three lines and two gaps
  // of 10.
  double height = Font::system(17).lineHeight();
  EXPECT_DOUBLE_EQ(stack->intrinsicContentSize().height, 3 * height + 20);

  // Hidden arranged views take no space.
  second->setHidden(true);
  EXPECT_DOUBLE_EQ(stack->intrinsicContentSize().height, 2 * height + 10);
  // The custom gap replaces the general one after first. With second hidden it lies between first
  // and third, so the total is two lines plus 28.
  stack->setCustomSpacing(28, *first);
  EXPECT_DOUBLE_EQ(stack->intrinsicContentSize().height, 2 * height + 28);

  // removeArrangedSubview keeps the subview; removeFromSuperview leaves both.
  stack->removeArrangedSubview(*third);
  EXPECT_EQ(third->superview(), stack);
  first->removeFromSuperview();
  EXPECT_EQ(stack->arrangedSubviews(), std::vector<std::shared_ptr<View>>{second});
}

TEST_F(ViewTest, StackViewLaysOutVisibleViewsEqually) {
  auto stack = StackView::make({Label::make(), Label::make(), Label::make()});
  stack->setDistribution(StackViewDistribution::fillEqually);
  stack->setSpacing(10);
  stack->setFrame(Rect::make(0, 0, 320, 40));
  stack->arrangedSubviews()[1]->setHidden(true);
  stack->layoutIfNeeded();
  // The two visible views share 320 - 10 = 310, which is 155 each, and the second starts at 155 +
  // 10 = 165. The hidden view uses up neither width nor a gap.
  EXPECT_EQ(stack->arrangedSubviews()[0]->frame(), Rect::make(0, 0, 155, 40));
  EXPECT_EQ(stack->arrangedSubviews()[2]->frame(), Rect::make(165, 0, 155, 40));
}

TEST_F(ViewTest, LayoutRunsWhereNeededAndConvertsCoordinates) {
  auto root = View::make(Rect::make(0, 0, 300, 600));
  auto child = View::make(Rect::make(10, 20, 100, 100));
  root->addSubview(child);
  root->layoutIfNeeded();
  // Nothing is marked any more, so this second call must not lay out the child again; the count
  // stays at 1.
  root->layoutIfNeeded();
  EXPECT_EQ(child->layoutSubviewsCount(), 1u);
  child->setNeedsLayout();
  root->layoutIfNeeded();
  EXPECT_EQ(child->layoutSubviewsCount(), 2u);
  // Marking the child leaves its parent's own layout alone, though root still has to pass the
  // request down.
  EXPECT_EQ(root->layoutSubviewsCount(), 1u);

  // A null view stands for the outermost space, here that of root. Going out adds the child's
  // origin (10, 20), so (1, 1) becomes (11, 21); coming in subtracts it, so (0, 500) becomes (-10,
  // 480).
  EXPECT_EQ(child->convertRectTo(Rect::make(1, 1, 5, 5), nullptr), Rect::make(11, 21, 5, 5));
  EXPECT_EQ(child->convertRectFrom(Rect::make(0, 500, 300, 100), nullptr), Rect::make(-10, 480, 300, 100));
  // A null rectangle must stay null and not be shifted into an ordinary one.
  EXPECT_TRUE(child->convertRectFrom(Rect::null(), nullptr).isNull());
}

TEST_F(ViewTest, TintAndAppearanceFlowDown) {
  auto window = showWindow(ViewController::make());
  auto parent = View::make();
  auto watcher = std::make_shared<WindowWatcher>();
  parent->addSubview(watcher);
  window->addSubview(parent);
  EXPECT_EQ(watcher->tintColor(), Color::systemBlue());
  parent->setTintColor(Color::systemRed());
  // The watcher has no tint of its own and takes the one of the nearest ancestor that sets it.
  EXPECT_EQ(watcher->tintColor(), Color::systemRed());

  Application::shared().setUserInterfaceStyle(UserInterfaceStyle::dark);
  EXPECT_EQ(watcher->traitChanges, 1);
  EXPECT_EQ(watcher->lastPrevious, UserInterfaceStyle::light);
  EXPECT_EQ(watcher->traitCollection().userInterfaceStyle, UserInterfaceStyle::dark);
  parent->setOverrideUserInterfaceStyle(UserInterfaceStyle::light);
  // The override turns the watcher's effective style from dark back to light, which counts as a
  // second change.
  EXPECT_EQ(watcher->traitChanges, 2);
  Application::shared().setUserInterfaceStyle(UserInterfaceStyle::light);
  EXPECT_EQ(watcher->traitChanges, 2);  // the override shields it
}

TEST_F(ViewTest, AnimationsApplyAtOnceAndCompleteOnTheClock) {
  auto view = View::make();
  std::vector<std::string> events;
  View::animate(
      0.3, [&] { view->setAlpha(0); }, [&](bool finished) { events.push_back(finished ? "first done" : "first cut"); });
  // The delay counts towards the end: 0.1 + 0.2 finishes at 0.3, together with the first
  // animation, and the completions then run in the order the animations were started.
  View::animate(
      0.2, 0.1, AnimationOptions::none, [&] { view->setTransform(AffineTransform::scale(0.8, 0.8)); },
      [&](bool) { events.push_back("second done"); });
  EXPECT_EQ(view->alpha(), 0);
  // The layer keys its animations by the property that changed, so alpha appears as "opacity".
  EXPECT_EQ(view->layer()->animationKeys(), (std::vector<std::string>{"opacity", "transform"}));
  ASSERT_EQ(View::recordedAnimations().size(), 2u);
  EXPECT_EQ(View::recordedAnimations()[1].delay, 0.1);

  clock.advance(0.29);
  EXPECT_TRUE(events.empty());
  clock.advance(0.01);
  EXPECT_EQ(events, (std::vector<std::string>{"first done", "second done"}));

  View::animate(
      1, [&] { view->setAlpha(1); }, [&](bool finished) { events.push_back(finished ? "done" : "cut"); });
  // Taking the animation off the layer cuts it short, so its completion gets false although the
  // full second passes afterwards.
  view->layer()->removeAllAnimations();
  clock.advance(1);
  EXPECT_EQ(events.back(), "cut");

  // The duration of 5 has no effect here: the completion has run by the time the outer call
  // returns, with no move of the clock.
  View::performWithoutAnimation([&] {
    View::animate(
        5, [&] { view->setAlpha(0.5); }, [&](bool) { events.push_back("at once"); });
  });
  EXPECT_EQ(events.back(), "at once");
}

TEST_F(ViewTest, KeyframesAreRecordedPerView) {
  auto dot = View::make();
  // Both keyframes change the same view, so they end up in one animation under the key
  // "keyframes", with one entry each that holds start, duration, transform and alpha.
  View::animateKeyframes(1.2, 0.2933, AnimationOptions::repeat, [&] {
    View::addKeyframe(0.2, 0.4, [&] {
      dot->setTransform(AffineTransform::translation(0, -6));
      dot->setAlpha(1);
    });
    View::addKeyframe(0.6, 0.4, [&] {
      dot->setTransform(AffineTransform::identity());
      dot->setAlpha(0.4);
    });
  });
  const LayerAnimation* animation = dot->layer()->animation("keyframes");
  // Stops the test here if there is no animation, since the pointer is dereferenced next.
  ASSERT_NE(animation, nullptr);
  EXPECT_TRUE(animation->repeats());
  EXPECT_EQ(animation->delay, 0.2933);
  EXPECT_EQ(animation->keyframes, (std::vector<Keyframe>{{0.2, 0.4, AffineTransform::translation(0, -6), 1},
                                                         {0.6, 0.4, AffineTransform::identity(), 0.4}}));
  dot->layer()->removeAllAnimations();
  EXPECT_TRUE(dot->layer()->animations().empty());
}

TEST_F(ViewTest, DrawingIsRecorded) {
  auto view = std::make_shared<DashedView>();
  view->setFrame(Rect::make(0, 0, 100, 40));
  // display() runs draw with a context in place and returns that context with the strokes it
  // recorded.
  auto context = view->display();
  ASSERT_EQ(context->strokes().size(), 1u);
  EXPECT_EQ(context->strokes()[0].path, Path::roundedRect(Rect::make(0, 0, 100, 40), 12));
  EXPECT_EQ(context->strokes()[0].dashPattern, (std::vector<double>{6, 3}));
  // The context must not stay current after the pass, or later drawing code would stroke into it.
  EXPECT_EQ(GraphicsContext::current(), nullptr);
}
