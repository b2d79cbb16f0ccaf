/*
 * Drives buttons, gesture recognizers, sliders and text inputs through Simulator as a user would,
 * then checks what handlers, delegates, text storage and notification observers were told.
 * Recorders append to vectors in call order, so one comparison covers both the content and the
 * sequence. Simulator calls also report whether the input was accepted, which is checked next to
 * its effects. For text, edits made in code and edits made by the user are kept apart: only the
 * latter post change notifications.
 */
#include <gtest/gtest.h>

#include "UiTestSupport.hpp"
#include "platform/ui/controls/Button.hpp"
#include "platform/ui/app/GestureRecognizer.hpp"
#include "tests/support/Simulator.hpp"
#include "platform/ui/controls/Slider.hpp"
#include "platform/ui/text/TextField.hpp"
#include "platform/ui/text/TextView.hpp"

using namespace ui;
using ui::test::UiTest;

namespace {

// Receives control events through a member function, the counterpart of the closure actions, so
// tests can tell the two kinds of handler apart.
struct Target {
  int hits = 0;
  void handle() { ++hits; }
};

// Writes each delegate call as a short string. A change reads as location+length and the
// replacement, so "change 4+1 ''" deletes one character at position 4.
struct FieldDelegate : TextFieldDelegate {
  std::vector<std::string> calls;
  // When false, edits are refused, but the request is still recorded because the call is logged
  // before the answer is returned.
  bool allowChanges = true;
  bool shouldChangeCharacters(TextField&, TextRange range, const std::string& text) override {
    calls.push_back("change " + std::to_string(range.location) + "+" + std::to_string(range.length) + " '" + text +
                    "'");
    return allowChanges;
  }
  void textFieldDidChangeSelection(TextField& field) override {
    calls.push_back("selection " + std::to_string(field.selectedRange().location));
  }
  bool textFieldShouldReturn(TextField&) override {
    calls.push_back("return");
    return true;
  }
};

struct StorageWatcher : TextStorageDelegate {
  std::vector<std::string> edits;
  void didProcessEditing(TextStorage& storage, TextStorageEditActions mask, TextRange range, long delta) override {
    // An entry holds the text after the edit, the kind, the range and the change in length. Typing
    // "hi" into an empty view gives "hi chars 0+2 2"; clearing it gives " chars 0+0 -2", where the
    // leading blank follows an empty string. A mask with both kinds set reads as chars.
    edits.push_back(storage.string() +
                    (contains(mask, TextStorageEditActions::editedCharacters) ? " chars " : " attrs ") +
                    std::to_string(range.location) + "+" + std::to_string(range.length) + " " + std::to_string(delta));
  }
};

}  // namespace

class ControlTest : public UiTest {};

TEST_F(ControlTest, ButtonTapFiresBothEventsInRegistrationOrder) {
  auto button = Button::make(ButtonType::system);
  std::vector<std::string> fired;
  // The sender is set while the action runs, so the closure can reach its control without
  // capturing it.
  button->addAction(Action::make([&](Action& a) { fired.push_back(a.sender() ? "up (sender)" : "up"); }),
                    ControlEvents::touchUpInside);
  button->addAction(Action::make([&](Action&) { fired.push_back("primary"); }), ControlEvents::primaryActionTriggered);
  auto target = std::make_shared<Target>();
  button->addTarget(target, &Target::handle, ControlEvents::touchUpInside);

  EXPECT_TRUE(Simulator::tap(*button));
  // One tap raises both events. The target's hit is counted separately, since it does not write to
  // this list.
  EXPECT_EQ(fired, (std::vector<std::string>{"up (sender)", "primary"}));
  EXPECT_EQ(target->hits, 1);
  EXPECT_FALSE(button->isHighlighted());
}

TEST_F(ControlTest, UnreachableControlsGetNothing) {
  struct Case {
    const char* name;
    std::function<void(View& parent, Button& button)> setup;
  };
  // Each row blocks the touch in a different way. The last one leaves the button itself untouched
  // and hides its parent, so the check has to look at ancestors too.
  const Case cases[] = {
      {"disabled", [](View&, Button& b) { b.setEnabled(false); }},
      {"hidden", [](View&, Button& b) { b.setHidden(true); }},
      {"transparent", [](View&, Button& b) { b.setAlpha(0); }},
      {"not interactive", [](View&, Button& b) { b.setUserInteractionEnabled(false); }},
      {"inside a hidden parent", [](View& p, Button&) { p.setHidden(true); }},
  };
  for (const auto& c : cases) {
    // Every row gets a new parent and button, so the state set by one setup cannot make a later
    // row pass.
    auto parent = View::make();
    auto button = Button::make();
    parent->addSubview(button);
    int hits = 0;
    button->addAction(Action::make([&](Action&) { ++hits; }), ControlEvents::touchUpInside);
    c.setup(*parent, *button);
    EXPECT_FALSE(Simulator::tap(*button)) << c.name;
    EXPECT_EQ(hits, 0) << c.name;
  }
}

TEST_F(ControlTest, HandlersAreRemovedAndNeverKeepTheControlAlive) {
  auto button = Button::make();
  std::weak_ptr<Button> weakButton = button;
  int actions = 0;
  auto target = std::make_shared<Target>();
  button->addAction(Action::make([&](Action& a) {
                      ++actions;
                      (void)a.sender();
                    }),
                    ControlEvents::touchUpInside);
  button->addAction(Action::make([&](Action&) { ++actions; }), ControlEvents::touchUpInside);
  button->addTarget(target, &Target::handle, ControlEvents::touchUpInside);

  // Remove only closure actions, as the library's reset of a reused control does.
  button->enumerateEventHandlers([&](const Control::EventHandler& h) {
    // Handlers added with addTarget carry no action and are skipped. Removal happens inside the
    // enumeration, so the control must tolerate its handler list changing while it is walked.
    // Returning true continues to the next handler.
    if (h.action) button->removeAction(*h.action, h.events);
    return true;
  });
  button->sendActions(ControlEvents::touchUpInside);
  EXPECT_EQ(actions, 0);
  EXPECT_EQ(target->hits, 1);
  // A null target matches every target here, which clears the one registration that the loop above
  // left in place.
  button->removeTarget(nullptr, ControlEvents::allEvents);
  EXPECT_TRUE(button->eventHandlers().empty());

  // The button owns its actions, so a closure holding a shared_ptr to it would form a cycle and
  // the control would never be freed. A weak_ptr avoids that.
  button->addAction(Action::make([weakButton](Action&) { (void)weakButton; }), ControlEvents::touchUpInside);
  // This drops the only strong reference held by the test; the weak pointer expires only if no
  // handler retains the button.
  button.reset();
  EXPECT_TRUE(weakButton.expired());
}

TEST_F(ControlTest, ButtonTitlesFallBackToTheNormalState) {
  auto button = Button::make();
  button->setTitle("Send");
  button->setTitleColor(Color::black());
  button->setTitle("Wait", ControlState::disabled);
  EXPECT_EQ(button->currentTitle(), "Send");
  button->setEnabled(false);
  EXPECT_EQ(button->currentTitle(), "Wait");
  // Only a title was given for the disabled state, so the colour falls back to the normal one.
  // Each attribute falls back by itself.
  EXPECT_EQ(button->currentTitleColor(), Color::black());
  EXPECT_EQ(button->titleLabel()->text(), "Wait");
  button->setContentEdgeInsets({8, 12, 8, 12});
  // The size follows the title now shown: "Wait" is 4 characters of 9 points plus 12 on either
  // side, 60 wide, and 18 * 1.2 plus 8 above and below, 37.6 high.
  EXPECT_EQ(button->intrinsicContentSize(), (Size{4 * 9 + 24, 18 * 1.2 + 16}));
}

TEST_F(ControlTest, AnAttributedTitleIsShownInPlaceOfThePlainOneOfItsState) {
  auto button = Button::make();
  button->setTitle("Plain");
  AttributedString underlined("Underlined", {{AttributeKey::underlineStyle, 1}});
  button->setAttributedTitle(underlined);
  EXPECT_EQ(button->currentAttributedTitle(), underlined);
  // The plain title stays stored underneath, which is why clearing the attributed one brings
  // "Plain" back further down.
  EXPECT_EQ(button->title(), "Plain");
  EXPECT_EQ(button->titleLabel()->attributedText(), underlined);
  EXPECT_EQ(button->titleLabel()->text(), "Underlined");
  // Ten letters of 9 points give 90; measuring the hidden plain title would give 45.
  EXPECT_EQ(button->intrinsicContentSize().width, 10 * 9);
  button->setAttributedTitle(std::nullopt);
  EXPECT_EQ(button->titleLabel()->text(), "Plain");
  EXPECT_FALSE(button->titleLabel()->attributedText());
}

TEST_F(ControlTest, TapsGoToTheNearestViewWithRecognizers) {
  auto backdrop = View::make(), card = View::make(), content = View::make();
  backdrop->addSubview(card);
  card->addSubview(content);
  std::vector<std::string> taps;
  backdrop->addGestureRecognizer(TapGestureRecognizer::make([&](GestureRecognizer&) { taps.push_back("backdrop"); }));
  // The recognizer reports the view it is attached to, not the view that was touched, so a tap on
  // content yields "card".
  auto cardTap = TapGestureRecognizer::make(
      [&](GestureRecognizer& r) { taps.push_back(r.view()->accessibilityIdentifier().value_or("?")); });
  card->setAccessibilityIdentifier("card");
  card->addGestureRecognizer(cardTap);

  EXPECT_TRUE(Simulator::tap(*content));
  EXPECT_EQ(taps, std::vector<std::string>{"card"});
  // A disabled recognizer does not hold the tap: the search goes on upwards and finds the
  // backdrop.
  cardTap->setEnabled(false);
  EXPECT_TRUE(Simulator::tap(*content));
  EXPECT_EQ(taps.back(), "backdrop");
  content->setUserInteractionEnabled(false);
  // A view that refuses interaction makes the tap fail outright; it is not passed on to the
  // ancestors, although the backdrop still has an enabled recognizer.
  EXPECT_FALSE(Simulator::tap(*content));
  card->removeGestureRecognizer(*cardTap);
  EXPECT_EQ(cardTap->view(), nullptr);

  std::vector<GestureRecognizerState> states;
  card->addGestureRecognizer(
      LongPressGestureRecognizer::make([&](GestureRecognizer& r) { states.push_back(r.state()); }));
  // One long press calls the same handler twice, at the start and at the end, so handlers that
  // should act once must look at the state.
  EXPECT_TRUE(Simulator::longPress(*card));
  EXPECT_EQ(states,
            (std::vector<GestureRecognizerState>{GestureRecognizerState::began, GestureRecognizerState::ended}));
}

TEST_F(ControlTest, SliderClampsAndReportsDrags) {
  auto slider = Slider::make();
  slider->setMaximumValue(10);
  slider->setValue(20);
  EXPECT_EQ(slider->value(), 10);
  // Lowering the maximum pulls the current value down with it, from 10 to 5, and that is where the
  // drag below starts.
  slider->setMaximumValue(5);
  EXPECT_EQ(slider->value(), 5);
  std::vector<float> seen;
  slider->addAction(Action::make([&](Action& a) { seen.push_back(static_cast<Slider*>(a.sender())->value()); }),
                    ControlEvents::valueChanged);
  // The drag goes from 5 to 1 in two steps, so a continuous slider reports the midpoint 3 and then
  // 1.
  EXPECT_TRUE(Simulator::dragSlider(*slider, 1, 2));
  EXPECT_EQ(seen, (std::vector<float>{3, 1}));
  slider->setContinuous(false);
  // With continuous reporting off, three steps yield a single event at the end. The target of -4
  // is clamped to 0, which makes three events in all.
  Simulator::dragSlider(*slider, -4, 3);
  EXPECT_EQ(seen.back(), 0);
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(ControlTest, TypingIntoATextFieldAsksTheDelegate) {
  auto field = TextField::make();
  auto delegate = std::make_shared<FieldDelegate>();
  field->setDelegate(delegate);
  int changes = 0;
  // The observer is limited to this field, and the token must stay in scope because the
  // registration ends with it.
  auto token = NotificationCenter::defaultCenter()->addObserver(notifications::textFieldTextDidChange, field.get(),
                                                                nullptr, [&](const Notification&) { ++changes; });

  EXPECT_TRUE(Simulator::type(*field, "héllo"));
  EXPECT_TRUE(field->isFirstResponder());
  EXPECT_TRUE(Simulator::deleteBackward(*field));
  EXPECT_TRUE(Simulator::moveCaret(*field, 1));
  EXPECT_TRUE(Simulator::pressReturn(*field));
  EXPECT_EQ(field->text(), "héll");
  // Typing and deleting count as changes; moving the caret and pressing return do not.
  EXPECT_EQ(changes, 2);
  // The whole string arrives as one change. Positions count characters and not bytes: the caret
  // stands at 5 after "héllo", although the accented letter takes two bytes in UTF-8.
  EXPECT_EQ(delegate->calls, (std::vector<std::string>{"change 0+0 'héllo'", "selection 5", "change 4+1 ''",
                                                       "selection 4", "selection 1", "return"}));
  delegate->allowChanges = false;
  EXPECT_FALSE(Simulator::type(*field, "x"));
  EXPECT_EQ(field->text(), "héll");

  field->setText("programmatic");
  EXPECT_EQ(changes, 2);
  field->setEnabled(false);
  field->resignFirstResponder();
  EXPECT_FALSE(Simulator::type(*field, "x"));
}

TEST_F(ControlTest, TextViewEditsReachTheStorageButOnlyUserEditsNotify) {
  auto textView = TextView::make(Rect::make(0, 0, 200, 40));
  auto storage = std::make_shared<StorageWatcher>();
  textView->textStorage()->setDelegate(storage);
  int notified = 0;
  // No object filter is given, so this hears every text view, and the handler itself checks who
  // posted.
  auto token = NotificationCenter::defaultCenter()->addObserver(notifications::textViewTextDidChange, nullptr, nullptr,
                                                                [&](const Notification& n) {
                                                                  EXPECT_TRUE(n.isFrom(textView.get()));
                                                                  ++notified;
                                                                });
  Simulator::type(*textView, "hi");
  // Clearing the text in code reaches the storage delegate as an edit of -2 but posts nothing,
  // hence four storage edits against three notifications.
  textView->setText("");
  Simulator::type(*textView, "a");
  Simulator::deleteBackward(*textView);
  EXPECT_EQ(storage->edits,
            (std::vector<std::string>{"hi chars 0+2 2", " chars 0+0 -2", "a chars 0+1 1", " chars 0+0 -1"}));
  EXPECT_EQ(notified, 3);

  auto parent = View::make();
  parent->addSubview(textView);
  // Called on the parent, this has to find the first responder among its descendants; typing had
  // given the text view the focus.
  EXPECT_TRUE(parent->endEditing(true));
  EXPECT_FALSE(textView->isFirstResponder());
}

TEST_F(ControlTest, TextViewContentHeightFollowsTheMetricModel) {
  auto textView = TextView::make(Rect::make(0, 0, 100, 40));
  textView->setFont(Font::system(10));
  textView->setTextContainerInset({9, 14, 9, 14});
  textView->textContainer().lineFragmentPadding = 6;   // 100 - 28 - 12 = 60 points: 12 narrow characters a line
  EXPECT_EQ(textView->contentSize().height, 12 + 18);  // empty: one caret line
  textView->setText(std::string(13, 'a'));
  // Thirteen letters exceed the 12 that fit on a line, so there are two lines of 12 points plus
  // the 9 point insets above and below, 42 in total.
  EXPECT_EQ(textView->contentSize().height, 24 + 18);
  textView->setScrollEnabled(false);
  EXPECT_EQ(textView->intrinsicContentSize().height, 24 + 18);
  // The override replaces the measured height altogether, whatever the text needs.
  textView->setContentSizeOverride(Size{100, 500});
  EXPECT_EQ(textView->contentSize().height, 500);
}
