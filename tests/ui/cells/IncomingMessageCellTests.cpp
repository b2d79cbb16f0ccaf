/*
 * Exercises the cell that shows a bot message, from the raw HTML and its references to the visible
 * text, the source cards and the copied string. The static helpers that place reference markers
 * are checked on plain strings first; the other tests run whole cells through updateMessageText
 * and updateSources and then read views, constraints and console lines. The menu controller and
 * the pasteboard are shared by the whole process, so the fixture resets them around each test. A
 * cell gets its chatMessage first, then its text, then its sources.
 */
#include "Talvik/api/appearance/CustomTheme.hpp"
#include "Talvik/ui/cells/IncomingMessageCell.hpp"
#include "Talvik/ui/kit/HTMLText.hpp"
#include "platform/foundation/VisibleText.hpp"
#include "platform/ui/app/Application.hpp"
#include "platform/ui/app/Inspector.hpp"
#include "platform/ui/text/MenuController.hpp"
#include "platform/ui/text/Pasteboard.hpp"
#include "tests/support/Simulator.hpp"
#include "tests/ui/cells/CellTestSupport.hpp"

namespace talvik::testing {
namespace {

class IncomingMessageCellTest : public KitTest {
protected:
  // Both singletons outlive a test, so they are reset on the way in and again in the destructor.
  // The destructor also runs when an ASSERT ends a test early, which keeps a menu left open or a
  // copied string from reaching the next test.
  IncomingMessageCellTest() {
    ui::MenuController::shared().reset();
    ui::Pasteboard::general().reset();
  }
  ~IncomingMessageCellTest() override {
    ui::MenuController::shared().reset();
    ui::Pasteboard::general().reset();
  }

  // The message is dereferenced twice, so it must not be null; the test that needs a null message
  // builds its cell by hand. The cell is in the window before it gets its text, and the steps
  // follow the order a reused cell goes through further down.
  std::shared_ptr<IncomingMessageCell> configured(const std::shared_ptr<ChatMessage>& message) {
    auto cell = IncomingMessageCell::make();
    showInWindow(*cell, *window);
    cell->chatMessage = message;
    cell->updateMessageText(*message);
    cell->updateSources(*message);
    return cell;
  }

  // Turns offsets into references in the given order. That order matters, because a marker's
  // number is the position in this list counted from 1. The address and id are fillers: equal
  // offsets give equal addresses, and the id is the same throughout.
  static std::vector<ChatMessageReference> at(std::vector<std::int64_t> offsets) {
    std::vector<ChatMessageReference> references;
    for (auto offset : offsets) references.push_back({"https://example.com/" + std::to_string(offset), offset, "id"});
    return references;
  }
};

// The number is the reference's place in the list, not its rank by offset: for offsets {4, 1, 9}
// the marker at offset 1 is M2.
const std::string M1 = IncomingMessageCell::referenceMarker(1);
const std::string M2 = IncomingMessageCell::referenceMarker(2);
const std::string M3 = IncomingMessageCell::referenceMarker(3);

TEST_F(IncomingMessageCellTest, MarkersGoWhereTheirOffsetsPointLargestFirst) {
  // The cases below build their expected strings from M1 to M3, so they would still pass if the
  // span changed. This line alone pins the markup itself.
  EXPECT_EQ(M1,
            "<span style='color: #888888; font-size: 0.35em; vertical-align: super; line-height: 0; "
            "font-weight: normal;'>1</span>");
  struct Case {
    std::string name;
    std::string html;
    std::vector<std::int64_t> offsets;
    std::string expected;
  };
  // Insertion works from the largest offset down, so a marker never shifts a position still to be
  // used. For {4, 1, 9} in "abcdef", M3 goes before the </p>, then M1 after "d", then M2 after
  // "a". With empty text both 0 and 3 are at or beyond length 0, so both are appended, larger
  // first, giving M2 then M1. The emoji is two code points in eight bytes yet counts as one
  // character. Its literal is split before "ab" because a hex escape would otherwise swallow those
  // two letters as digits.
  const Case cases[] = {
      {"inside the text, after the counted character", "<p>Hello world</p>", {5}, "<p>Hello" + M1 + " world</p>"},
      {"offset 0 goes before any opening tag", "<p>Hi</p>", {0}, M1 + "<p>Hi</p>"},
      {"a negative offset counts as 0", "<p>Hi</p>", {-3}, M1 + "<p>Hi</p>"},
      {"the counted character: before the closing tags after it", "<b>ab</b>c", {2}, "<b>ab" + M1 + "</b>c"},
      // The plain text of "<p>Hi</p>" is "Hi\n": three characters.
      {"at the text length: before the last </p>", "<p>Hi</p>", {3}, "<p>Hi" + M1 + "</p>"},
      {"beyond the text length: before the last </p> of several",
       "<p>a</p><p>b</p>",
       {40},
       "<p>a</p><p>b" + M1 + "</p>"},
      {"beyond the text without </p>: at the very end", "Hi <b>there</b>", {99}, "Hi <b>there</b>" + M1},
      {"several beyond: larger offset first, so it ends up first", "<p>Hi</p>", {5, 9}, "<p>Hi" + M2 + M1 + "</p>"},
      {"equal offsets beyond the end keep list order", "Hi", {7, 7}, "Hi" + M1 + M2},
      {"equal offsets inside: the second lands in front of the first",
       "<p>Hello</p>",
       {2, 2},
       "<p>He" + M2 + M1 + "llo</p>"},
      {"a smaller offset is not moved by a marker inserted after it",
       "<p>Hello</p>",
       {1, 4},
       "<p>H" + M1 + "ell" + M2 + "o</p>"},
      {"three in mixed order", "<p>abcdef</p>", {4, 1, 9}, "<p>a" + M2 + "bcd" + M1 + "ef" + M3 + "</p>"},
      {"empty text: the markers alone", "", {0, 3}, M2 + M1},
      {"characters, not bytes",
       "<p>\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"
       "ab</p>",
       {1},
       "<p>\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD" + M1 + "ab</p>"},
      {"a character reference counts as one character", "<p>a&amp;b</p>", {2}, "<p>a&amp;" + M1 + "b</p>"},
      {"an ampersand that starts no reference is one character", "<p>a & b</p>", {3}, "<p>a &" + M1 + " b</p>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IncomingMessageCell::htmlWithReferenceMarkers(c.html, at(c.offsets)), c.expected);
  }
}

TEST_F(IncomingMessageCellTest, TheOffsetWalkSkipsTagsAndStopsAfterTheCountedCharacter) {
  struct Case {
    std::string html;
    std::int64_t offset;
    // An index into the HTML string, tags included, where a marker would be inserted.
    std::size_t expected;
  };
  // Only characters outside tags are counted, and the result lies just behind the last one
  // counted. In "<p>a</p><p>b</p>" the "a" is at index 3 and the "b" at 11, so offset 2 gives 12.
  // The paragraph break between them is not counted, although the plain text length used elsewhere
  // does include line breaks. In "<b>>x</b>" the "x" is at index 4, hence 5. Zero and negative
  // offsets give 0 without entering the text.
  const Case cases[] = {
      {"<p>abc</p>", 0, 0},
      {"", 3, 0},
      {"<p>abc</p>", -1, 0},
      {"<p>abc</p>", 1, 4},
      {"<p>abc</p>", 3, 6},
      {"<p>a</p><p>b</p>", 2, 12},
      // Past the text the walk runs to the end.
      {"<p>abc</p>", 10, 10},
      {"abc>", 9, 4},
      // Two closing brackets in a row are skipped together.
      {"<b>>x</b>", 1, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.html + " @" + std::to_string(c.offset));
    EXPECT_EQ(IncomingMessageCell::htmlOffset(c.offset, c.html), c.expected);
  }
}

TEST_F(IncomingMessageCellTest, MarkerInsertionTellsTheConsoleEachStep) {
  (void)IncomingMessageCell::htmlWithReferenceMarkers("<p>Hi</p>", at({1, 8}));
  // The whole sequence is compared, so an added, dropped or reordered line fails the test.
  // Reference 2 comes first because 8 is larger than 1. The mapping for reference 1 then runs on
  // HTML that already holds M2, which is why its length is the 9 of "<p>Hi</p>" plus the size of
  // M2.
  const std::vector<std::string> expected{
      "Plain text: Hi\n",
      "Adding references to HTML. Text length: 3, References: 2",
      "Reference 2: offset=8",
      "Offset 8 is at or beyond text length 3, appending at the end",
      "Inserted reference 2 at the end before closing tag",
      "Reference 1: offset=1",
      "Mapping plainOffset=1 in HTML text of length " + std::to_string(9 + M2.size()),
      "Plain char at 0, HTML index 3",
      "Mapped plain text offset 1 to HTML offset 4",
      "Mapped offset 1 to HTML offset 4",
      "Inserted reference 1 at HTML position 4",
  };
  EXPECT_EQ(console.lines(), expected);
}

TEST_F(IncomingMessageCellTest, TheTextShowsInTheBotColourAtSixteenPointsKeepingBoldAndItalic) {
  // Both colours differ from each other, so a swap of background and text would show. The theme is
  // set before the cell is made and configured.
  ThemeManager::shared()->setUserTheme(CustomTheme(
      ThemeColors{.botMessageBackground = ui::Color::systemGreen(), .botMessageText = ui::Color::systemRed()}));
  // Offset 5 counts the letters of "plain", so marker 1 lands before the space and the visible
  // text reads "plain1".
  auto cell = configured(botMessage("<p>plain <b>bold</b> <i>it</i> <b><i>both</i></b></p>", at({5})));
  const auto& text = cell->htmlTextView()->attributedText();
  EXPECT_FALSE(cell->htmlTextView()->isHidden());
  EXPECT_TRUE(cell->messageLabel()->isHidden());
  EXPECT_EQ(cell->chatBubbleView()->backgroundColor(), ui::Color::systemGreen());
  ASSERT_GT(text.length(), 0u);
  // The loop covers the marker's run too. Its span asks for grey at 0.35em, so this also proves
  // that the message colour and size win over inline styles.
  for (const auto& run : text.runs()) {
    EXPECT_EQ(std::get<ui::Color>(run.attributes.at(ui::AttributeKey::foregroundColor)), ui::Color::systemRed());
    const auto font = std::get<ui::Font>(run.attributes.at(ui::AttributeKey::font));
    EXPECT_EQ(font.pointSize, 16);
  }
  // find gives a byte position, while attributes are looked up in the attributed string's own
  // units, so the text before the word is wrapped and measured to convert one into the other. The
  // first occurrence is used, and the word must be in the text: otherwise the prefix is the entire
  // string and the lookup falls behind its last character.
  auto fontOf = [&](const std::string& word) {
    const auto location = ui::AttributedString(text.string().substr(0, text.string().find(word))).length();
    return *text.value<ui::Font>(ui::AttributeKey::font, location);
  };
  EXPECT_EQ(fontOf("plain"), ui::Font::system(16));
  EXPECT_EQ(fontOf("bold"), ui::Font::boldSystem(16));
  EXPECT_EQ(fontOf("it"), ui::Font::italicSystem(16));
  EXPECT_EQ(fontOf("both"), (ui::Font{16, ui::FontWeight::bold, true}));
  // The marker is raised but not left small.
  EXPECT_NE(text.string().find("plain1"), std::string::npos);
  EXPECT_TRUE(console.contains("Parsing HTML: <p>plain" + M1 + " <b>bold</b> <i>it</i> <b><i>both</i></b></p>"));
}

// Guards against restyling that copies or rescans the whole text for each run. Such quadratic work
// would grow about 16 times when the item count grows 4 times, far over the limit of 5 times plus
// 64.
TEST_F(IncomingMessageCellTest, ShowingATextCostsWorkInProportionToItsRuns) {
  auto items = [](int count) {
    std::string html = "<ul>";
    for (int i = 0; i < count; ++i) html += "<li><b>Item</b> <i>" + std::to_string(i) + "</i> text</li>";
    return botMessage(html + "</ul>");
  };
  auto workOf = [&](int count) {
    const auto message = items(count);
    // The cell first shows a short text, so the measured part is the path of a reused cell and
    // leaves out the cost of building one. The long message is also made before the first reading.
    auto cell = configured(botMessage("short"));
    // editWork is a running total shared by all attributed strings, so only the difference between
    // two readings says something about this cell.
    const auto before = ui::AttributedString::editWork();
    cell->prepareForReuse();
    cell->chatMessage = message;
    cell->updateMessageText(*message);
    const auto after = ui::AttributedString::editWork();
    return ui::AttributedString::EditWork{after.bytes - before.bytes, after.runs - before.runs};
  };
  const auto small = workOf(300);
  const auto large = workOf(1200);
  // Four times the runs: about four times the work, with room for fixed costs.
  EXPECT_LE(large.bytes, 5 * small.bytes + 64) << small.bytes << " -> " << large.bytes;
  EXPECT_LE(large.runs, 5 * small.runs + 64) << small.runs << " -> " << large.runs;
}

TEST_F(IncomingMessageCellTest, TextTooLargeToParseShowsAsItStands) {
  // One byte more than 1 MiB, 1048577 in all, is enough for the parser to refuse the text. The
  // cell must then show the raw string unchanged and not an empty bubble.
  const std::string huge(1024 * 1024 + 1, 'a');
  auto cell = configured(botMessage(huge));
  EXPECT_EQ(cell->htmlTextView()->text(), huge);
  // Without parsed runs to carry a colour, the text view's own colour has to be the theme's.
  EXPECT_EQ(cell->htmlTextView()->textColor(), ThemeManager::shared()->currentTheme()->botMessageText());
  EXPECT_TRUE(console.contains("HTML parsing failed, falling back to plain text"));
}

// A long message is configured again each time its cell is: the console
// gets the start of its text and its length, not the whole of it.
TEST_F(IncomingMessageCellTest, ALongMessageLogsItsStartAndItsLength) {
  const std::string body(64 * 1024, 'a');
  const std::string html = "<p>" + body + "</p>";
  // The returned cell is dropped at once, since only the console is examined. Offset 0 puts M1
  // before the opening tag, so the logged HTML starts with the marker.
  configured(botMessage(html, at({0})));
  const auto lines = console.lines();
  // Gives the first matching line, or an empty string when there is none, so a missing line fails
  // the comparison below without dereferencing end().
  const auto lineStarting = [&](std::string_view start) {
    const auto found =
        std::find_if(lines.begin(), lines.end(), [&](const auto& line) { return line.starts_with(start); });
    return found == lines.end() ? std::string() : *found;
  };
  // The excerpt is cut from the HTML with its marker, and the byte count is that of the full
  // string: M1 plus 65536 letters plus 7 bytes of tags. The plain text line reports 65537.
  EXPECT_EQ(lineStarting("Parsing HTML: "), "Parsing HTML: " + (M1 + html).substr(0, platform::excerptBytes) + "... (" +
                                                std::to_string(M1.size() + html.size()) + " bytes)");
  // The plain text is the body and a line break.
  EXPECT_EQ(lineStarting("Plain text: "), "Plain text: " + body.substr(0, platform::excerptBytes) + "... (" +
                                              std::to_string(body.size() + 1) + " bytes)");
}

TEST_F(IncomingMessageCellTest, WithoutSourcesTheContainerIsHiddenAndTheTextEndsTenAboveTheBubble) {
  auto cell = configured(botMessage("<p>Hello</p>"));
  EXPECT_TRUE(cell->containerView()->isHidden());
  // The text view's bottom has two alternatives, one to the bubble and one to the source
  // container. Exactly one may be active; both together would demand different positions, and
  // neither would leave the bottom loose.
  EXPECT_TRUE(cell->messageLabelBottomToBubbleConstraint()->isActive());
  EXPECT_FALSE(cell->messageLabelBottomToContainerConstraint()->isActive());
  EXPECT_TRUE(console.contains("Parsing HTML: <p>Hello</p>"));
  using A = ui::LayoutAttribute;
  const auto& bubble = *cell->chatBubbleView();
  const auto& content = *cell->contentView();
  // A constant is added to the second item's edge, and y grows downwards, so an inset from a
  // bottom or trailing edge is negative.
  EXPECT_EQ(constantOf(*cell->htmlTextView(), A::bottom, &bubble, A::bottom), -10);
  EXPECT_EQ(constantOf(bubble, A::leading, &content, A::leading), 20);
  EXPECT_EQ(constantOf(bubble, A::trailing, &content, A::trailing), -20);
  // An upper bound only: a short message may end well before the 20 point margin.
  EXPECT_EQ(activeConstraint(bubble, A::trailing, &content, A::trailing)->relation(),
            ui::LayoutRelation::lessThanOrEqual);
  EXPECT_EQ(constantOf(bubble, A::bottom, &content, A::bottom), -14);
  EXPECT_EQ(activeConstraint(bubble, A::width, &content, A::width)->multiplier(), 0.66);
  EXPECT_EQ(constantOf(*cell->htmlTextView(), A::leading, &bubble, A::leading), 14);
  EXPECT_EQ(constantOf(*cell->htmlTextView(), A::top, &bubble, A::top), 10);
}

TEST_F(IncomingMessageCellTest, SourcesShowOneReadMoreCardPerReferenceAndOpenTheirAddress) {
  // The offsets fall from 3 to 0 while the list order stays, so the numbers checked below can only
  // come from the list. The second address is deliberately no URL.
  auto message = botMessage(
      "<p>Answer</p>", std::vector<ChatMessageReference>{
                           {"https://a.example/x", 3, "1"}, {"not a url", 1, "2"}, {"https://b.example/y", 0, "3"}});
  auto cell = configured(message);
  EXPECT_FALSE(cell->containerView()->isHidden());
  EXPECT_EQ(cell->dividerView()->backgroundColor(), ui::Color::lightGray().withAlpha(0.5));
  EXPECT_TRUE(cell->messageLabelBottomToContainerConstraint()->isActive());
  EXPECT_FALSE(cell->messageLabelBottomToBubbleConstraint()->isActive());
  EXPECT_EQ(constantOf(*cell->htmlTextView(), ui::LayoutAttribute::bottom, cell->containerView().get(),
                       ui::LayoutAttribute::top),
            -2);
  const auto& cards = cell->sourcesView()->sourceViews();
  ASSERT_EQ(cards.size(), 3u);
  // Card numbers count from 1 in list order, the same numbering the markers in the text use, so a
  // reader can match one to the other.
  for (std::size_t i = 0; i < cards.size(); ++i) {
    EXPECT_EQ(cards[i]->label_ref()->text(), std::to_string(i + 1));
    EXPECT_EQ(cards[i]->label_title()->text(), "Read more");
  }
  EXPECT_EQ(ui::Inspector::findByText(*cell, "Source").size(), 1u);

  EXPECT_TRUE(ui::Simulator::tap(*cards[0]->contentView()));
  EXPECT_TRUE(ui::Simulator::tap(*cards[1]->contentView()));  // not a URL: nothing opens
  EXPECT_TRUE(ui::Simulator::tap(*cards[2]->contentView()));
  // Two entries for three taps: the tap on the second card is still delivered, but opens nothing.
  // The exact count relies on the list being empty when the test starts.
  const auto& opened = ui::Application::shared().openedURLs();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].absoluteString(), "https://a.example/x");
  EXPECT_EQ(opened[1].absoluteString(), "https://b.example/y");

  // Configured again without sources, only one text-view bottom stays.
  cell->prepareForReuse();
  auto plain = botMessage("<p>Plain</p>");
  cell->chatMessage = plain;
  cell->updateMessageText(*plain);
  cell->updateSources(*plain);
  EXPECT_TRUE(cell->containerView()->isHidden());
  // Counts active constraints whose first item is the text view's bottom, among those held by the
  // cell and by the bubble. A leftover from the earlier configuration with sources would raise the
  // count to 2. A constraint written the other way round, with the text view as second item, would
  // not be counted.
  std::size_t bottoms = 0;
  for (const ui::View* holder :
       {static_cast<const ui::View*>(cell.get()), static_cast<const ui::View*>(cell->chatBubbleView().get())}) {
    for (const auto& constraint : holder->constraints()) {
      if (constraint->isActive() && constraint->firstItem() == cell->htmlTextView().get() &&
          constraint->firstAttribute() == ui::LayoutAttribute::bottom) {
        ++bottoms;
      }
    }
  }
  EXPECT_EQ(bottoms, 1u);
}

TEST_F(IncomingMessageCellTest, LongPressOffersCopyWhichCopiesThePlainText) {
  auto cell = configured(botMessage("<p>Hello <b>there</b> &amp; bye</p>"));
  EXPECT_TRUE(ui::Simulator::longPress(*cell->chatBubbleView()));
  auto& menu = ui::MenuController::shared();
  ASSERT_TRUE(menu.isMenuVisible());
  // The item carries the action name "copyText", and canPerformAction below accepts that same name
  // while it refuses the platform's own "copy:" and "paste:".
  EXPECT_EQ(menu.menuItems(), (std::vector<ui::MenuItem>{{"Copy", "copyText"}}));
  EXPECT_EQ(menu.targetView(), cell->chatBubbleView().get());
  EXPECT_TRUE(cell->isFirstResponder());
  EXPECT_TRUE(cell->canPerformAction("copyText", nullptr));
  EXPECT_FALSE(cell->canPerformAction("copy:", nullptr));
  EXPECT_FALSE(cell->canPerformAction("paste:", nullptr));

  // A long press while the menu shows changes nothing.
  menu.setMenuItems({});
  // The items were emptied beforehand, so a press that set up the menu again would show as a list
  // with "Copy" in it. The press itself is still recognised.
  EXPECT_TRUE(ui::Simulator::longPress(*cell->chatBubbleView()));
  EXPECT_TRUE(menu.menuItems().empty());

  cell->copyText();
  // The pasteboard gets the text without tags and with "&amp;" resolved, and copying also closes
  // the menu.
  EXPECT_EQ(ui::Pasteboard::general().string(), htmlToString("<p>Hello <b>there</b> &amp; bye</p>"));
  EXPECT_FALSE(menu.isMenuVisible());
}

TEST_F(IncomingMessageCellTest, CopyingAMessageWithoutTextLeavesThePasteboardAlone) {
  ui::Pasteboard::general().setString("copied earlier");
  // Covers a message whose text is absent and a cell with no message at all. An earlier string is
  // put on the pasteboard first, so that overwriting it with an empty one would be noticed.
  for (const auto& message : {botMessage(std::nullopt), std::shared_ptr<ChatMessage>()}) {
    auto cell = IncomingMessageCell::make();
    cell->chatMessage = message;
    cell->copyText();
    EXPECT_EQ(ui::Pasteboard::general().string(), "copied earlier");
  }
}

TEST_F(IncomingMessageCellTest, ReuseClearsTheMessageAndTheTextAndRestoresTheLook) {
  auto cell = configured(botMessage("<p>Hello</p>", at({1})));
  // Each property is moved away from its normal value first; otherwise the checks after
  // prepareForReuse would pass even if it restored nothing.
  cell->chatBubbleView()->setBackgroundColor(ui::Color::systemGreen());
  cell->chatBubbleView()->setTransform(ui::AffineTransform::scale(2, 2));
  cell->setAlpha(0.2);
  cell->prepareForReuse();
  const auto theme = ThemeManager::shared()->currentTheme();
  EXPECT_EQ(cell->chatMessage, nullptr);
  // The two views report "no text" differently: the text view gives an empty string, the label an
  // empty optional.
  EXPECT_EQ(cell->htmlTextView()->text(), "");
  EXPECT_FALSE(cell->messageLabel()->text());
  EXPECT_TRUE(cell->containerView()->isHidden());
  EXPECT_EQ(cell->chatBubbleView()->backgroundColor(), theme->botMessageBackground());
  EXPECT_TRUE(cell->chatBubbleView()->transform().isIdentity());
  EXPECT_EQ(cell->alpha(), 1.0);
}

TEST_F(IncomingMessageCellTest, IsBuiltOnceWithItsGuardTagsAndLook) {
  auto cell = IncomingMessageCell::make();
  EXPECT_EQ(cell->reuseIdentifier(), "IncomingMessageCell");
  EXPECT_EQ(cell->selectionStyle(), ui::TableViewCellSelectionStyle::none);
  EXPECT_EQ(cell->backgroundColor(), ui::Color::clear());
  EXPECT_EQ(cell->contentView()->tag(), 1);
  // One view with tag 2 means the hierarchy was built a single time; a second build would add
  // another.
  EXPECT_EQ(ui::Inspector::findByTag(*cell, 2).size(), 1u);
  EXPECT_EQ(cell->chatBubbleView()->layer()->cornerRadius(), 18);
  EXPECT_FALSE(cell->htmlTextView()->isEditable());
  EXPECT_TRUE(cell->htmlTextView()->isSelectable());
  // The cast converts the cell to its delegate base, whose address may differ from the cell's own,
  // so both sides compare as the same pointer type.
  EXPECT_EQ(cell->htmlTextView()->delegate().get(), static_cast<ui::TextViewDelegate*>(cell.get()));
  EXPECT_EQ(cell->copyGesture()->numberOfTouchesRequired(), 1);
}

}  // namespace
}  // namespace talvik::testing
