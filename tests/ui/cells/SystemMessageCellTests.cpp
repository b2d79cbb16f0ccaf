/*
 * Configures a system message cell with takeover, live translation and plain text events and reads
 * back its label, icon, icon transform and layout constraints. A helper builds each message from
 * just the fields a case needs, and each test makes its own cell. The icon view stays in the cell
 * and is only hidden for events without a symbol, so visibility and rotation are state that can
 * leak from one event to the next. The last test therefore runs a single cell through configure,
 * prepareForReuse and configure again.
 */
#include <numbers>

#include "Talvik/api/appearance/LocalizationKey.hpp"
#include "Talvik/ui/cells/SystemMessageCell.hpp"
#include "Talvik/ui/kit/HTMLText.hpp"
#include "tests/ui/cells/CellTestSupport.hpp"

namespace talvik::testing {
namespace {

using SystemMessageCellTest = KitTest;
using Type = SystemDialogueMessageType;

// Takeover is the default, so cases outside a hand-over must pass false, which leaves the category
// unset. An absent optional leaves its field unset, while "" is a name that is present but empty;
// the fallback case below depends on that difference.
std::shared_ptr<ChatMessage> event(std::optional<Type> type, std::optional<std::string> name,
                                   std::optional<std::string> text, std::optional<std::string> eventText = {},
                                   std::optional<MessageFormatType> format = {}, bool takeover = true) {
  ChatMessage::Fields fields{.id = "e1", .text = std::move(text)};
  fields.messageFormat = format;
  if (takeover) fields.systemDialogueCategory = SystemDialogueCategoryType::takeover;
  fields.systemDialogueMessageType = type;
  fields.name = std::move(name);
  fields.eventMessage = std::move(eventText);
  return ChatMessage::make(std::move(fields));
}

TEST_F(SystemMessageCellTest, TextAndIconFollowTheEvent) {
  // Rendered as HTML, so runs of blanks collapse.
  const auto joined = htmlToString("Ann " + localizedText(LocalizationKey::agentJoinedText));
  const auto left = htmlToString("Ann " + localizedText(LocalizationKey::agentLeftText));
  // A quarter turn is pi / 2 radians. The takeover start and end symbols share it; the other cases
  // expect the default transform.
  const auto quarter = ui::AffineTransform::rotation(std::numbers::pi / 2);
  struct Case {
    std::string name;
    std::shared_ptr<ChatMessage> message;
    std::string text;
    std::optional<std::string> symbol;  // none: icon hidden
    ui::AffineTransform transform;
  };
  // A named takeover start builds its text from the name and ignores both "raw" and "event". With
  // an empty name it falls back to "raw", still not to "event", whereas a request prefers "event"
  // over "raw". In the txt case "a <b>b</b> <x" becomes "a b <x": complete tags go, but the
  // unclosed "<x" stays as text.
  const Case cases[] = {
      {"agent joined", event(Type::start, "Ann", "raw", "event"), joined, "square.and.arrow.down.fill", quarter},
      {"agent left", event(Type::end, "Ann", "raw"), left, "square.and.arrow.up.fill", quarter},
      {"takeover without a name shows the message text, not the event text", event(Type::start, "", "raw", "event"),
       "raw", "square.and.arrow.down.fill", quarter},
      {"takeover request keeps the event text", event(Type::request, "Ann", "raw", "event"), "event", std::nullopt, {}},
      {"cancel", event(Type::cancel, std::nullopt, "Cancelled"), "Cancelled", std::nullopt, {}},
      {"live translation", event(Type::liveTranslationStart, std::nullopt, "On", {}, {}, false), "On", "translate", {}},
      {"txt loses its tags",
       event(std::nullopt, std::nullopt, "a <b>b</b> <x", {}, MessageFormatType::txt, false),
       "a b <x",
       std::nullopt,
       {}},
      {"html is rendered",
       event(std::nullopt, std::nullopt, "a <b>b</b>", {}, MessageFormatType::html, false),
       "a b",
       std::nullopt,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new cell for each case keeps a hidden icon or a rotation from the previous case out of the
    // result.
    auto cell = SystemMessageCell::make();
    cell->configure(c.message);
    EXPECT_EQ(cell->chatMessage(), c.message);
    EXPECT_EQ(cell->messageLabel()->text(), c.text);
    const auto& icon = cell->systemImageView();
    EXPECT_EQ(icon->isHidden(), !c.symbol);
    // The name is compared only where a symbol is expected, because dereferencing the empty
    // optional would be undefined.
    if (c.symbol) {
      EXPECT_EQ(icon->image()->provenance().name, *c.symbol);
    }
    EXPECT_EQ(icon->transform(), c.transform);
  }
}

TEST_F(SystemMessageCellTest, HtmlTextTakesTheBotColourAndSmallFont) {
  auto cell = SystemMessageCell::make();
  // Neither a type nor a format is set, and the markup still has to arrive as attributed text: a
  // message that names no format takes the HTML path.
  cell->configure(event(std::nullopt, std::nullopt, "<i>note</i>", {}, std::nullopt, false));
  EXPECT_TRUE(cell->messageLabel()->attributedText());
  EXPECT_EQ(cell->messageLabel()->textColor(), ThemeManager::shared()->currentTheme()->botMessageText());
  EXPECT_EQ(cell->messageLabel()->font(), ui::Font::system(14));
  EXPECT_EQ(cell->chatBubbleView()->backgroundColor(), ui::Color::clear());
  EXPECT_EQ(cell->systemImageView()->ownTintColor(), ui::Color::systemGray());
}

TEST_F(SystemMessageCellTest, IsCentredWithRoomForTheIcon) {
  auto cell = SystemMessageCell::make();
  using A = ui::LayoutAttribute;
  const auto& bubble = *cell->chatBubbleView();
  const auto& label = *cell->messageLabel();
  const auto& icon = *cell->systemImageView();
  EXPECT_TRUE(activeConstraint(bubble, A::centerX, cell->contentView().get(), A::centerX));
  EXPECT_EQ(constantOf(bubble, A::bottom, cell->contentView().get(), A::bottom), -14);
  // The insets are equal on both sides, so the label stays centred whether or not the icon shows.
  // The icon needs 20 for its width and 14 for the gap, 34 of the 60 on the leading side, which
  // leaves 26 to the bubble's edge.
  EXPECT_EQ(constantOf(label, A::leading, &bubble, A::leading), 60);
  EXPECT_EQ(constantOf(label, A::trailing, &bubble, A::trailing), -60);
  EXPECT_TRUE(activeConstraint(label, A::centerX, &bubble, A::centerX));
  // The constraint must exist before its constant and priority are read, hence the assertion that
  // ends the test.
  const auto iconGap = activeConstraint(icon, A::trailing, &label, A::leading);
  ASSERT_TRUE(iconGap);
  EXPECT_EQ(iconGap->constant(), -14);
  EXPECT_EQ(iconGap->priority(), 750);
  EXPECT_EQ(constantOf(icon, A::width, nullptr, A::notAnAttribute), 20);
}

TEST_F(SystemMessageCellTest, ReuseShowsTheIconAgainForTheNextEvent) {
  auto cell = SystemMessageCell::make();
  cell->configure(event(Type::start, "Ann", "raw"));
  // Configured a second time without a reset in between: a request has no symbol, so it must hide
  // the icon the start event had shown.
  cell->configure(event(Type::request, std::nullopt, "Requested"));
  EXPECT_TRUE(cell->systemImageView()->isHidden());
  cell->prepareForReuse();
  EXPECT_FALSE(cell->chatMessage());
  EXPECT_FALSE(cell->messageLabel()->text());
  // The reset alone brings back a visible, unrotated icon, before any further configure has run.
  EXPECT_FALSE(cell->systemImageView()->isHidden());
  EXPECT_TRUE(cell->systemImageView()->transform().isIdentity());
  cell->configure(event(Type::liveTranslationEnd, std::nullopt, "Off", {}, {}, false));
  EXPECT_FALSE(cell->systemImageView()->isHidden());
  EXPECT_EQ(cell->systemImageView()->image()->provenance().name, "translate");
}

}  // namespace
}  // namespace talvik::testing
