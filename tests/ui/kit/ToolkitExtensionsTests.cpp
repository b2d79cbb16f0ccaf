/*
 * Exercises the small helpers that the library lays over the UI toolkit: closures for controls and
 * gestures, shadows, constraint shortcuts, modal detection, bar button items, interface files,
 * image loading, image orientation and a dashed border. Most tests build a few views, call one
 * helper and read the result back from the toolkit's own objects; taps go through the Simulator so
 * that the real event path runs. The image tests replace the session of HTTPClient with a scripted
 * one, which lets them choose when each answer arrives.
 */
#include <cmath>
#include <utility>

#include "Talvik/api/HTTPClient.hpp"
#include "Talvik/ui/kit/ConfirmationWindow.hpp"
#include "Talvik/ui/kit/ControlActions.hpp"
#include "Talvik/ui/kit/DashedBorderView.hpp"
#include "Talvik/ui/kit/ImageLoading.hpp"
#include "Talvik/ui/kit/NibUtils.hpp"
#include "Talvik/ui/kit/ViewControllerExtensions.hpp"
#include "Talvik/ui/kit/ViewExtensions.hpp"
#include "platform/net/http/URLCache.hpp"
#include "platform/ui/controls/Button.hpp"
#include "platform/ui/app/GraphicsContext.hpp"
#include "platform/ui/screens/NavigationController.hpp"
#include "platform/ui/screens/NavigationItem.hpp"
#include "tests/support/Simulator.hpp"
#include "tests/support/DevBackend.hpp"
#include "tests/support/FakeURLSession.hpp"
#include "tests/ui/kit/KitTestSupport.hpp"

namespace talvik::testing {
namespace {

using ToolkitExtensionsTest = KitTest;

TEST_F(ToolkitExtensionsTest, ClosureActionsFireInOrderAndSetActionReplacesThoseOfItsEvents) {
  auto button = ui::Button::make();
  std::vector<std::string> fired;
  addAction(*button, ui::ControlEvents::touchUpInside, [&fired] { fired.push_back("first"); });
  addAction(*button, ui::ControlEvents::touchUpInside,
            [&fired](ui::Control& sender) { fired.push_back(sender.typeName()); });
  // Added last but fired first, since a tap sends touchDown before touchUpInside. Within one event
  // the order of adding holds.
  addAction(*button, ui::ControlEvents::touchDown, [&fired] { fired.push_back("down"); });
  ASSERT_TRUE(ui::Simulator::tap(*button));
  EXPECT_EQ(fired, (std::vector<std::string>{"down", "first", "Button"}));

  fired.clear();
  setAction(*button, ui::ControlEvents::touchUpInside, [&fired] { fired.push_back("only"); });
  // Replaces the action of the line above as well as the two added earlier, so one touchUpInside
  // closure is left. The touchDown closure belongs to another event and stays.
  setAction(*button, ui::ControlEvents::touchUpInside, [&fired] { fired.push_back("again"); });
  ASSERT_TRUE(ui::Simulator::tap(*button));
  EXPECT_EQ(fired, (std::vector<std::string>{"down", "again"}));
}

TEST_F(ToolkitExtensionsTest, HandlersLiveWithTheControlAndSurviveRemovingTheClosureActions) {
  auto button = ui::Button::make();
  int handled = 0, acted = 0;
  addHandler(*button, ui::ControlEvents::touchUpInside, [&handled](ui::Control&) { ++handled; });
  addHandler(*button, ui::ControlEvents::touchUpInside, [&handled](ui::Control&) { ++handled; });
  addAction(*button, ui::ControlEvents::touchUpInside, [&acted] { ++acted; });
  // Two and not three: closures added with addAction are not counted among the handlers.
  EXPECT_EQ(closureHandlers(*button).size(), 2u);
  // Takes away the closure actions but spares the handlers, which is why the tap below still
  // counts 2 handled and 0 acted.
  removeAllEventHandlers(*button);
  ASSERT_TRUE(ui::Simulator::tap(*button));
  EXPECT_EQ(handled, 2);
  EXPECT_EQ(acted, 0);

  // A weak pointer, so that the test itself does not keep the handler alive.
  std::weak_ptr<ClosureHandler> handler = closureHandlers(*button).front();
  // Destroying the button does not by itself remove its entry from the table of handlers; the next
  // addHandler clears it out.
  button.reset();
  addHandler(*ui::Button::make(), ui::ControlEvents::touchUpInside, nullptr);  // lets the table drop the old entry
  EXPECT_TRUE(handler.expired());
}

TEST_F(ToolkitExtensionsTest, TapsRunTheirClosuresUntilTheRecognizersAreRemoved) {
  auto view = ui::View::make();
  // Switched off first to show that onTap turns interaction on again; without that the view would
  // not receive the tap.
  view->setUserInteractionEnabled(false);
  int taps = 0;
  onTap(*view, [&taps] { ++taps; });
  // Adding 1 and 10 makes the total telling: 11 means both closures ran once, while 1 or 10 would
  // mean that one had displaced the other.
  onTap(*view, [&taps] { taps += 10; });
  EXPECT_TRUE(view->isUserInteractionEnabled());
  ASSERT_TRUE(ui::Simulator::tap(*view));
  EXPECT_EQ(taps, 11);
  int pressed = 0;
  onLongTap(*view, [&pressed](ui::LongPressGestureRecognizer& recognizer) {
    // A long press calls the closure for more than one state, so counting just the beginning gives
    // one per press.
    if (recognizer.state() == ui::GestureRecognizerState::began) ++pressed;
  });
  ASSERT_TRUE(ui::Simulator::longPress(*view));
  EXPECT_EQ(pressed, 1);
  removeAllGestureRecognizers(*view);
  EXPECT_TRUE(view->gestureRecognizers().empty());
  // With its recognizers gone, nothing on the view takes the tap, and the Simulator says so by
  // returning false.
  EXPECT_FALSE(ui::Simulator::tap(*view));
  EXPECT_EQ(taps, 11);
}

TEST_F(ToolkitExtensionsTest, ShadowsTakeTheGivenValuesOrTheDefaults) {
  auto view = ui::View::make();
  // Clipping would cut off a shadow, since it is drawn outside the bounds, so addShadow has to
  // switch clipping off.
  view->setClipsToBounds(true);
  addShadow(*view);
  EXPECT_FALSE(view->clipsToBounds());
  EXPECT_EQ(view->layer()->shadowColor(), ui::Color::black());
  EXPECT_EQ(view->layer()->shadowOpacity(), 0.5);
  EXPECT_EQ(view->layer()->shadowOffset(), (ui::Size{2, 2}));
  EXPECT_EQ(view->layer()->shadowRadius(), 4);
  // A second call overwrites the values of the first, so a view can be given a new shadow without
  // removing the old one.
  addShadow(*view, ui::Color::systemRed(), 0.2, ui::Size{0, 3}, 6);
  EXPECT_EQ(view->layer()->shadowColor(), ui::Color::systemRed());
  EXPECT_EQ(view->layer()->shadowOpacity(), 0.2);
  EXPECT_EQ(view->layer()->shadowOffset(), (ui::Size{0, 3}));
  EXPECT_EQ(view->layer()->shadowRadius(), 6);
}

TEST_F(ToolkitExtensionsTest, SubviewSearchesLookBelowTheReceiverOnly) {
  auto view = ui::View::make();
  auto child = ui::View::make();
  auto grandchild = ui::View::make();
  view->setTag(7);
  grandchild->setTag(42);
  view->addSubview(child);
  child->addSubview(grandchild);
  // Finds the tag two levels down, so the search goes through the whole tree. The view it starts
  // from does not count, even when it bears the tag itself.
  EXPECT_TRUE(containsSubview(*view, 42));
  EXPECT_FALSE(containsSubview(*view, 7));
  EXPECT_FALSE(containsSubview(*grandchild, 42));
}

TEST_F(ToolkitExtensionsTest, PinningHorizontallyFixesOneEdgeAndLetsTheOtherFloat) {
  struct Case {
    bool alignedRight;
    ui::LayoutRelation leading;
    ui::LayoutRelation trailing;
  };
  // One edge is held at 20 points and the other may float but keeps at least 20. In a container
  // 390 wide, a bubble of width 100 aligned right spans 270 to 370, and a longer one grows
  // leftwards as far as 20.
  const Case cases[] = {
      {true, ui::LayoutRelation::greaterThanOrEqual, ui::LayoutRelation::equal},
      {false, ui::LayoutRelation::equal, ui::LayoutRelation::lessThanOrEqual},
  };
  for (const auto& c : cases) {
    auto container = ui::View::make();
    auto bubble = ui::View::make();
    container->addSubview(bubble);
    pinHorizontally(*bubble, *container, c.alignedRight);
    auto constraints = container->constraints();
    ASSERT_EQ(constraints.size(), 2u);
    EXPECT_EQ(constraints[0]->firstAttribute(), ui::LayoutAttribute::leading);
    EXPECT_EQ(constraints[0]->relation(), c.leading);
    EXPECT_EQ(constraints[0]->constant(), 20);
    EXPECT_EQ(constraints[1]->firstAttribute(), ui::LayoutAttribute::trailing);
    EXPECT_EQ(constraints[1]->relation(), c.trailing);
    EXPECT_EQ(constraints[1]->constant(), -20);
  }
}

TEST_F(ToolkitExtensionsTest, PinningTiesTheListedEdgesToAViewOrAGuideAndFixingSizeHoldsBoth) {
  auto container = ui::View::make();
  auto child = ui::View::make();
  container->addSubview(child);
  const auto& guide = container->safeAreaLayoutGuide();
  // The constraints are expected in the order in which the edges are asked for, first the two of
  // the guide and then the one of the view.
  pinEdges(*child, *guide, {Edge::top, Edge::bottom});
  pinEdges(*child, *container, {Edge::trailing});
  auto tied = container->constraints();
  ASSERT_EQ(tied.size(), 3u);
  const std::pair<const ui::LayoutItem*, ui::LayoutAttribute> expected[] = {
      {guide.get(), ui::LayoutAttribute::top},
      {guide.get(), ui::LayoutAttribute::bottom},
      {container.get(), ui::LayoutAttribute::trailing},
  };
  for (std::size_t index = 0; index < tied.size(); ++index) {
    EXPECT_EQ(tied[index]->firstItem(), child.get());
    EXPECT_EQ(tied[index]->firstAttribute(), expected[index].second);
    EXPECT_EQ(tied[index]->secondItem(), expected[index].first);
    EXPECT_EQ(tied[index]->secondAttribute(), expected[index].second);
    EXPECT_EQ(tied[index]->relation(), ui::LayoutRelation::equal);
    EXPECT_EQ(tied[index]->constant(), 0);
    // Zero and negative zero compare equal, so the check above would let -0 pass. Negating an
    // inset of 0 for the far edges would give just that, hence the look at the sign.
    EXPECT_FALSE(std::signbit(tied[index]->constant()));
  }

  auto inner = ui::View::make();
  child->addSubview(inner);
  // The insets are given as top, left, bottom, right, while the constraints come out as top,
  // leading, trailing, bottom. The far edges are negated to point inwards: right 4 becomes
  // trailing -4 and bottom 3 becomes -3.
  pinToEdges(*inner, *child, {1, 2, 3, 4});
  auto inset = child->constraints();
  ASSERT_EQ(inset.size(), 4u);
  const std::pair<ui::LayoutAttribute, double> insetExpected[] = {
      {ui::LayoutAttribute::top, 1},
      {ui::LayoutAttribute::leading, 2},
      {ui::LayoutAttribute::trailing, -4},
      {ui::LayoutAttribute::bottom, -3},
  };
  for (std::size_t index = 0; index < inset.size(); ++index) {
    EXPECT_EQ(inset[index]->firstAttribute(), insetExpected[index].first);
    EXPECT_EQ(inset[index]->constant(), insetExpected[index].second);
  }

  auto icon = ui::View::make();
  // A fixed size refers to no other view, so the constraints sit on the icon itself and it needs
  // no superview.
  fixSize(*icon, 30, 20);
  auto sized = icon->constraints();
  ASSERT_EQ(sized.size(), 2u);
  EXPECT_EQ(sized[0]->firstAttribute(), ui::LayoutAttribute::width);
  EXPECT_EQ(sized[0]->constant(), 30);
  EXPECT_EQ(sized[1]->firstAttribute(), ui::LayoutAttribute::height);
  EXPECT_EQ(sized[1]->constant(), 20);
}

TEST_F(ToolkitExtensionsTest, EmptyingAStackTakesItsViewsOffIt) {
  auto first = ui::View::make();
  auto second = ui::View::make();
  auto stack = ui::StackView::make({first, second});
  removeAllArrangedSubviews(*stack);
  EXPECT_TRUE(stack->arrangedSubviews().empty());
  // Checked apart from the arrangement, because a view taken off a stack's arrangement may remain
  // its subview and go on being drawn.
  EXPECT_TRUE(stack->subviews().empty());
  EXPECT_FALSE(first->superview());
}

TEST_F(ToolkitExtensionsTest, AControllerIsModalWhenItOrItsNavigationIsPresented) {
  auto alone = ui::ViewController::make();
  EXPECT_FALSE(isModal(*alone));

  auto pushed = ui::ViewController::make();
  auto rootNavigation = std::make_shared<ui::NavigationController>(ui::ViewController::make());
  // Here the navigation controller is the window's root, so a screen pushed onto it is not modal,
  // although it has a parent.
  window->setRootViewController(rootNavigation);
  rootNavigation->pushViewController(pushed, false);
  settle();
  EXPECT_FALSE(isModal(*pushed));

  auto presentedRoot = ui::ViewController::make();
  auto presentedNavigation = std::make_shared<ui::NavigationController>(presentedRoot);
  rootNavigation->present(presentedNavigation, false);
  settle();
  // The controller itself was not presented, but the navigation controller around it was, and that
  // counts.
  EXPECT_TRUE(isModal(*presentedRoot));
  EXPECT_TRUE(isModal(*presentedNavigation));
}

TEST_F(ToolkitExtensionsTest, BarButtonItemsAreBuiltFromWhatIsGivenAndAppended) {
  auto controller = ui::ViewController::make();
  auto& item = *controller->navigationItem();
  auto existing = ui::BarButtonItem::withTitle("Existing");
  // An item that is already there shows that the helper appends to the list instead of replacing
  // it.
  item.setRightBarButtonItems({existing});
  int pressed = 0;

  // The options are named fields; designated initializers must keep the order in which the struct
  // declares them.
  auto imageItem = addBarButtonItem(*controller, {.image = ui::Image::placeholder({20, 20}),
                                                  .isRight = true,
                                                  .tintColor = ui::Color::systemRed(),
                                                  .action = [&pressed] { ++pressed; }});
  EXPECT_EQ(item.rightBarButtonItems(), (ui::NavigationItem::Items{existing, imageItem}));
  EXPECT_FALSE(item.lastItemsChangeAnimated());
  auto imageButton = std::dynamic_pointer_cast<ui::Button>(imageItem->customView());
  ASSERT_TRUE(imageButton);
  EXPECT_TRUE(imageButton->image());
  EXPECT_EQ(imageButton->ownTintColor(), ui::Color::systemRed());
  EXPECT_EQ(imageItem->tintColor(), ui::Color::systemRed());
  // The item wraps a button of its own, so the tap goes to that button and not to the bar item.
  ASSERT_TRUE(ui::Simulator::tap(*imageButton));
  EXPECT_EQ(pressed, 1);

  // Both a title and an image are given and the title wins: the button gets no image. Without
  // isRight the item goes to the left side.
  auto titleItem = addBarButtonItem(
      *controller, {.title = "Close", .image = ui::Image::placeholder({20, 20}), .tintColor = ui::Color::white()});
  auto titleButton = std::dynamic_pointer_cast<ui::Button>(titleItem->customView());
  ASSERT_TRUE(titleButton);
  EXPECT_EQ(titleButton->title(), "Close");
  EXPECT_EQ(titleButton->titleColor(), ui::Color::white());
  EXPECT_FALSE(titleButton->image());
  EXPECT_EQ(item.leftBarButtonItems(), ui::NavigationItem::Items{titleItem});

  auto systemItem =
      addBarButtonItem(*controller, {.systemItem = ui::BarButtonSystemItem::done, .action = [&pressed] { ++pressed; }});
  EXPECT_EQ(systemItem->systemItem(), ui::BarButtonSystemItem::done);
  EXPECT_TRUE(ui::Simulator::tapBarButtonItem(*systemItem));
  EXPECT_EQ(pressed, 2);

  auto custom = ui::View::make();
  EXPECT_EQ(addBarButtonItem(*controller, {.customView = custom})->customView(), custom);
  // With nothing to build from, the helper still returns an item, titled ".".
  auto fallback = addBarButtonItem(*controller, {});
  EXPECT_EQ(fallback->title(), ".");
  EXPECT_TRUE(ui::Simulator::tapBarButtonItem(*fallback));  // no action: nothing happens
  // The title, system, custom and fallback items make four on the left; the image item went to the
  // right.
  EXPECT_EQ(item.leftBarButtonItems().size(), 4u);
}

TEST_F(ToolkitExtensionsTest, InterfaceFilesGiveTheirViewByIdentifier) {
  // The owner decides where the file is looked for: with it the view is found, without it the main
  // bundle is searched, which does not have the file.
  ConfirmationWindow owner;
  auto view = NibUtils::loadView(ConfirmationWindow::xibName, "default", &owner);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->accessibilityIdentifier(), "default");

  EXPECT_FALSE(NibUtils::loadView(ConfirmationWindow::xibName, "other", &owner));
  EXPECT_FALSE(NibUtils::loadView(ConfirmationWindow::xibName, "default"));  // not in the main bundle
  // The successful load reported nothing, so the list holds just the two failures. A wrong
  // identifier and a missing file give the same message.
  EXPECT_EQ(
      programmingErrors,
      (std::vector<std::string>{"Interface file \"ConfirmationWindow\" has no view with the identifier \"other\"",
                                "Interface file \"ConfirmationWindow\" has no view with the identifier \"default\""}));
  programmingErrors.clear();
}

class ImageLoadingTest : public KitTest {
protected:
  // The session and the cache are shared by the whole process, so both are set up before a test
  // and put back after it. A picture left in the cache could be served without a request, and the
  // scripted reply would go unused.
  ImageLoadingTest() {
    HTTPClient::setSession(backend);
    platform::net::URLCache::shared()->removeAllCachedResponses();
  }
  ~ImageLoadingTest() override {
    HTTPClient::setSession(nullptr);
    platform::net::URLCache::shared()->removeAllCachedResponses();
  }

  // The text must be a valid address, as the result of parsing is used unchecked.
  static platform::URL url(const std::string& text) { return *platform::URL::parse(text); }
  // Encodes a real bitmap, so the code under test has genuine PNG data to decode. The size serves
  // to tell one picture from another.
  static test::ScriptedReply png(int width, int height) {
    auto bytes = *ui::Image::fromBitmap(ui::Bitmap::make(width, height))->pngData();
    test::ScriptedReply reply;
    reply.body = bytes;
    reply.headers.set("Content-Type", "image/png");
    return reply;
  }

  test::BackendConfig config{1};
  std::shared_ptr<test::FakeURLSession> backend = test::FakeURLSession::make();
  std::shared_ptr<ui::ImageView> view = ui::ImageView::make();
};

TEST_F(ImageLoadingTest, AnAnswerForAnEarlierAddressIsDropped) {
  // Holding the answers back keeps both requests open at once; completeNext() then releases them
  // one by one, the older first.
  backend->holdCompletions(true);
  backend->setReply("https://images.example.com/old.png", png(10, 10));
  backend->setReply("https://images.example.com/new.png", png(30, 20));
  loadImage(url("https://images.example.com/old.png"), view);
  settle();
  loadImage(url("https://images.example.com/new.png"), view);
  settle();
  // The view remembers the address asked for last, and an arriving picture is measured against it.
  EXPECT_EQ(requestedImageURL(*view), url("https://images.example.com/new.png"));
  ASSERT_TRUE(backend->completeNext());  // the old picture arrives late
  settle();
  // The old answer was a good picture, so an empty view here means it was dropped on purpose and
  // did not merely fail.
  EXPECT_FALSE(view->image());
  ASSERT_TRUE(backend->completeNext());
  settle();
  ASSERT_TRUE(view->image());
  EXPECT_EQ(view->image()->size(), (ui::Size{30, 20}));
}

TEST_F(ImageLoadingTest, AFailedFetchIsPrintedAndEmptiesTheView) {
  // Starts with a picture in the view, as otherwise an empty view at the end would prove nothing.
  view->setImage(ui::Image::placeholder({5, 5}));
  backend->setReply("https://images.example.com/gone.png", test::ScriptedReply::status(404));
  loadImage(url("https://images.example.com/gone.png"), view);
  settle();
  EXPECT_FALSE(view->image());
  // Matches just the beginning of the line, because the reason for the failure follows the
  // address.
  auto lines = linesStartingWith("Failed to load image at https://images.example.com/gone.png: ");
  EXPECT_EQ(lines.size(), 1u);
}

TEST_F(ToolkitExtensionsTest, OnlyATurnedImageIsRedrawn) {
  auto upright = ui::Image::fromBitmap(ui::Bitmap::make(4, 2));
  // An upright image comes back as the very same object, which spares the cost of drawing it
  // again.
  EXPECT_EQ(fixedOrientation(upright), upright);
  auto turned = upright->withOrientation(ui::ImageOrientation::right);
  auto fixed = fixedOrientation(turned);
  ASSERT_TRUE(fixed);
  EXPECT_NE(fixed, turned);
  EXPECT_EQ(fixed->orientation(), ui::ImageOrientation::up);
  EXPECT_EQ(fixed->size(), turned->size());
  // The bitmap is 4 by 2, and turned by a quarter it appears as 2 by 4. The redrawn image keeps
  // that appearance but needs no orientation flag for it.
  EXPECT_EQ(fixed->size(), (ui::Size{2, 4}));
}

TEST_F(ToolkitExtensionsTest, ADashedBorderFollowsTheRoundedBounds) {
  auto border = std::make_shared<DashedBorderView>(ui::Rect::make(0, 0, 100, 40));
  EXPECT_EQ(border->backgroundColor(), ui::Color::clear());
  EXPECT_TRUE(border->clipsToBounds());
  // Drawing records the strokes instead of painting pixels, so path, colour and dashes can be
  // compared exactly.
  auto context = border->display();
  ASSERT_EQ(context->strokes().size(), 1u);
  const auto& stroke = context->strokes().front();
  EXPECT_EQ(stroke.path, ui::Path::roundedRect(ui::Rect::make(0, 0, 100, 40), 12));
  EXPECT_EQ(stroke.color, ui::Color::systemBlue());
  EXPECT_EQ(stroke.lineWidth, 1);
  // Dashes of 6 points with gaps of 3, starting with a full dash because the phase is 0.
  EXPECT_EQ(stroke.dashPattern, (std::vector<double>{6, 3}));
  EXPECT_EQ(stroke.dashPhase, 0);
}

}  // namespace
}  // namespace talvik::testing
