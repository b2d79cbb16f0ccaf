/*
 * Checks the cell for messages the user sent: its text colour, its HTML text and the fallback, its
 * layout, and how setup and reuse behave. The theme manager supplies the colours, and a cell picks
 * them up when it is made, set up again or prepared for reuse, so the moment a test changes the
 * theme matters. The fixture also records what the log stream publishes, because some steps are
 * only visible there.
 */
#include <cmath>

#include "Talvik/api/appearance/CustomTheme.hpp"
#include "Talvik/api/appearance/HexColor.hpp"
#include "Talvik/ui/cells/SentMessageCell.hpp"
#include "Talvik/core/LogUtils.hpp"
#include "platform/ui/app/Inspector.hpp"
#include "tests/ui/cells/CellTestSupport.hpp"

namespace talvik::testing {
namespace {

class SentMessageCellTest : public KitTest {
protected:
  // Either colour may be left empty, which the cell treats as a case of its own. A cell made
  // earlier is not expected to change until it is set up or reused.
  void useTheme(ThemeColor background, ThemeColor text) {
    ThemeManager::shared()->setUserTheme(
        CustomTheme(ThemeColors{.userMessageBackground = background, .userMessageText = text}));
  }
  // Finds a fragment anywhere in any entry recorded since the fixture was built.
  bool logged(const std::string& message) const {
    return std::any_of(published.begin(), published.end(),
                       [&](const LogMessage& entry) { return entry.message.find(message) != std::string::npos; });
  }

  // Must stay declared before the subscription. Members are built in order and destroyed in
  // reverse, so the vector exists before the sink can append and is still there when the
  // subscription goes.
  std::vector<LogMessage> published;
  // decltype only names the type that sink returns; the call with nullptr inside it is never run.
  decltype(LogUtils::logStream().sink(nullptr)) subscription =
      LogUtils::logStream().sink([this](const LogMessage& entry) { published.push_back(entry); });
};

// A grey whose relative luminance is `luminance`, nudged by `delta` per channel.
ui::Color greyOfLuminance(double luminance, double delta) {
  // Inverts the sRGB curve. The luminance weights add up to 1, so a grey's luminance is just its
  // linear channel: 0.179 gives a channel of about 0.460. This branch of the curve does not hold
  // for very dark greys, below about 0.0031.
  const double channel = 1.055 * std::pow(luminance, 1 / 2.4) - 0.055 + delta;
  return ui::Color::rgba(channel, channel, channel);
}

TEST_F(SentMessageCellTest, TextIsBlackOrWhiteByTheBubbleLuminanceWhenTheThemeSetsBothColours) {
  const auto red = ui::Color::systemRed();
  struct Case {
    std::string name;
    ThemeColor background;
    ThemeColor text;
    ui::Color expected;
  };
  // Black or white is chosen only when the theme sets both colours, and the red text colour then
  // merely switches the choice on. The limit is a luminance of 0.179, where the WCAG contrast to
  // black and to white is nearly equal: 0.229 / 0.05 and 1.05 / 0.229 are both about 4.6. The two
  // greys differ by far less than one 8-bit step, so rounding the channels would merge them.
  const Case cases[] = {
      {"built-in blue #0069FF (0.1732)", colorFromHexString("#0069FF"), red, ui::Color::white()},
      {"light #F1F4F8 (0.9018)", colorFromHexString("#F1F4F8"), red, ui::Color::black()},
      {"just above 0.179", greyOfLuminance(0.179, 1e-6), red, ui::Color::black()},
      {"just below 0.179", greyOfLuminance(0.179, -1e-6), red, ui::Color::white()},
      {"no text colour: the platform default", colorFromHexString("#0069FF"), std::nullopt, ui::Color::black()},
      {"no background: the theme's text colour", std::nullopt, red, red},
      {"neither", std::nullopt, std::nullopt, ui::Color::black()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    useTheme(c.background, c.text);
    auto cell = SentMessageCell::make();
    cell->configure("Hi <b>there</b>");
    EXPECT_EQ(cell->messageLabel()->textColor(), c.expected);
    const auto& text = cell->messageLabel()->attributedText();
    ASSERT_TRUE(text);
    // A run may carry its own colour or leave it to the label. The check takes whichever applies,
    // so bold text cannot end up in another colour than the rest.
    for (const auto& run : text->runs()) {
      const auto own = run.attributes.find(ui::AttributeKey::foregroundColor);
      EXPECT_EQ(own == run.attributes.end() ? cell->messageLabel()->textColor() : std::get<ui::Color>(own->second),
                c.expected);
    }
    EXPECT_EQ(cell->chatBubbleView()->backgroundColor(), c.background);
  }
}

TEST_F(SentMessageCellTest, ShowsTheTextAsHtmlAndTextThatDoesNotParseAsItStands) {
  auto cell = SentMessageCell::make();
  cell->configure("line one\n<b>bold</b>");
  EXPECT_EQ(cell->messageLabel()->text(), "line one\nbold");
  // "line one" has 8 characters and the kept line break is the ninth, so position 9 is the "b" of
  // "bold".
  EXPECT_EQ(cell->messageLabel()->attributedText()->value<ui::Font>(ui::AttributeKey::font, 9),
            ui::Font::boldSystem(16));

  // Too long for the parser, so the label must hold the raw string and drop the attributed text
  // left from the first configure.
  const std::string huge(1024 * 1024 + 1, 'x');
  cell->configure(huge);
  EXPECT_EQ(cell->messageLabel()->text(), huge);
  EXPECT_FALSE(cell->messageLabel()->attributedText());
}

TEST_F(SentMessageCellTest, TheBubbleSitsRightWithTheSharedInsets) {
  auto cell = SentMessageCell::make();
  using A = ui::LayoutAttribute;
  const auto& bubble = *cell->chatBubbleView();
  const auto& content = *cell->contentView();
  const auto& label = *cell->messageLabel();
  // The mirror image of the incoming cell: the trailing edge is fixed and the leading edge only
  // has a minimum distance, so short messages stay at the right.
  EXPECT_EQ(constantOf(bubble, A::trailing, &content, A::trailing), -20);
  EXPECT_EQ(activeConstraint(bubble, A::leading, &content, A::leading)->relation(),
            ui::LayoutRelation::greaterThanOrEqual);
  EXPECT_EQ(constantOf(bubble, A::bottom, &content, A::bottom), -14);
  EXPECT_EQ(activeConstraint(bubble, A::width, &content, A::width)->multiplier(), 0.66);
  EXPECT_EQ(constantOf(label, A::top, &bubble, A::top), 10);
  EXPECT_EQ(constantOf(label, A::bottom, &bubble, A::bottom), -10);
  EXPECT_EQ(constantOf(label, A::leading, &bubble, A::leading), 14);
  EXPECT_EQ(constantOf(label, A::trailing, &bubble, A::trailing), -14);
  // Zero means no limit on the number of lines.
  EXPECT_EQ(label.numberOfLines(), 0);
  EXPECT_EQ(label.tag(), 3);
  EXPECT_EQ(bubble.tag(), 2);
  EXPECT_EQ(bubble.layer()->cornerRadius(), 18);
  EXPECT_TRUE(logged("style: reuseIdentifier Optional(\"SentMessageCell\")"));
}

TEST_F(SentMessageCellTest, ASecondSetupBuildsNothingButStillAppliesTheTextColour) {
  auto cell = SentMessageCell::make();
  // Set after the cell was made, so only the second setupView can bring the new colour in. The
  // background's luminance, 0.9018, is above 0.179, which makes the text black and not the theme's
  // red.
  useTheme(colorFromHexString("#F1F4F8"), ui::Color::systemRed());
  // Taken before the second setup; an equal count afterwards shows that no constraint was added
  // twice.
  const auto constraints = cell->contentView()->constraintsAffecting().size();
  cell->setupView();
  EXPECT_TRUE(logged("chatBubbleView already added"));
  EXPECT_EQ(ui::Inspector::findByTag(*cell, 2).size(), 1u);
  EXPECT_EQ(cell->contentView()->constraintsAffecting().size(), constraints);
  EXPECT_EQ(cell->messageLabel()->textColor(), ui::Color::black());
}

TEST_F(SentMessageCellTest, ReuseClearsTheTextAndTakesTheCurrentTheme) {
  auto cell = SentMessageCell::make();
  cell->configure("Hello");
  cell->setAlpha(0.3);
  // Changed while the cell still shows its old look, so the green bubble below proves that reuse
  // reads the current theme and not the one from creation.
  useTheme(ui::Color::systemGreen(), ui::Color::systemRed());
  cell->prepareForReuse();
  EXPECT_FALSE(cell->messageLabel()->text());
  EXPECT_FALSE(cell->messageLabel()->attributedText());
  EXPECT_EQ(cell->chatBubbleView()->backgroundColor(), ui::Color::systemGreen());
  EXPECT_EQ(cell->alpha(), 1.0);
}

}  // namespace
}  // namespace talvik::testing
