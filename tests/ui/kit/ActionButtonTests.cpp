/*
 * Pins the look of an ActionButton and how it changes when pressed, disabled or given an icon.
 * Colours are read from the theme current when the button is made, so a test that needs another
 * theme sets it on the shared manager first. Disabling paints the button grey over a background
 * remembered earlier, and enabling puts that background back. A title with an icon is an
 * attributed string, one without is plain text, and setting the second kind clears the first.
 */
#include "Talvik/api/appearance/CustomTheme.hpp"
#include "Talvik/ui/kit/ActionButton.hpp"
#include "tests/support/Simulator.hpp"
#include "platform/ui/text/TextAttachment.hpp"
#include "tests/ui/kit/KitTestSupport.hpp"

namespace talvik::testing {
namespace {

using ActionButtonTest = KitTest;

TEST_F(ActionButtonTest, TakesItsLookFromTheCurrentTheme) {
  auto theme = ThemeManager::shared()->currentTheme();
  auto button = ActionButton::make();
  EXPECT_EQ(button->backgroundColor(), theme->buttonBackground());
  // value() throws if the theme has no button text colour, so this test counts on a theme that
  // sets one.
  EXPECT_EQ(button->titleColor(ui::ControlState::normal), theme->buttonText().value());
  EXPECT_EQ(button->layer()->cornerRadius(), 7);
  EXPECT_EQ(button->contentEdgeInsets(), (ui::EdgeInsets{14, 16, 14, 16}));
  EXPECT_EQ(button->layer()->shadowOpacity(), 0.5);
  EXPECT_EQ(button->layer()->shadowRadius(), 4);
  EXPECT_EQ(button->layer()->shadowOffset(), (ui::Size{0, 1}));
  EXPECT_EQ(button->layer()->shadowColor(), theme->defaultShadow());
  EXPECT_EQ(button->titleLabel()->font(), ui::Font::system(15, ui::FontWeight::medium));
  EXPECT_EQ(button->titleLabel()->numberOfLines(), 0);

  // The shadow path depends on the size, so it is compared after a layout pass. It has to match
  // the frame's 120 by 48 and the corner radius of 7, or the shadow would not fit the button's
  // outline.
  button->setFrame(ui::Rect::make(0, 0, 120, 48));
  button->layoutIfNeeded();
  EXPECT_EQ(button->layer()->shadowPath(), ui::Path::roundedRect(ui::Rect::make(0, 0, 120, 48), 7));
}

TEST_F(ActionButtonTest, PressingDimsTheButtonSlightly) {
  auto button = ActionButton::make();
  button->setHighlighted(true);
  EXPECT_EQ(button->alpha(), 0.9);
  button->setHighlighted(false);
  EXPECT_EQ(button->alpha(), 1.0);
}

TEST_F(ActionButtonTest, DisablingGreysTheButtonAndEnablingRestoresTheRememberedBackground) {
  const auto red = ui::Color::systemRed();
  // themeBackground is what the button finds at creation, setAfterCreation a colour put on
  // directly afterwards, and restored what must be back after disabling and enabling.
  struct Case {
    std::string name;
    ThemeColor themeBackground;
    std::optional<ui::Color> setAfterCreation;
    std::optional<ui::Color> restored;
  };
  const Case cases[] = {
      {"theme colour", ui::Color::systemBlue(), std::nullopt, ui::Color::systemBlue()},
      {"changed later without remembering", ui::Color::systemBlue(), red, ui::Color::systemBlue()},
      // No background is remembered as such: enabling clears the grey again.
      {"no background", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to come before make(), which takes the background from the theme.
    ThemeManager::shared()->setUserTheme(CustomTheme(ThemeColors{.buttonBackground = c.themeBackground}));
    auto button = ActionButton::make();
    // This colour is not remembered: in the second row the button is red when disabled, yet comes
    // back blue.
    if (c.setAfterCreation) button->setBackgroundColor(c.setAfterCreation);
    button->setEnabled(false);
    button->setEnabled(false);  // the first remembered colour stays
    // Checked after the second disabling. Had that call remembered the current background, it
    // would have stored the grey, and enabling would bring back grey.
    EXPECT_EQ(button->backgroundColor(), ui::Color::lightGray());
    EXPECT_EQ(button->alpha(), 0.7);
    button->setEnabled(true);
    EXPECT_EQ(button->backgroundColor(), c.restored);
    EXPECT_EQ(button->alpha(), 1.0);
  }
}

TEST_F(ActionButtonTest, ADisabledButtonIgnoresTaps) {
  auto button = ActionButton::make();
  button->setTitle("Send");
  button->setEnabled(false);
  // The simulator answers false when the tap isn't taken.
  EXPECT_FALSE(ui::Simulator::tap(*button));
}

TEST_F(ActionButtonTest, AnIconGoesInFrontOfTheTitleTintedInTheButtonTextColour) {
  auto button = ActionButton::make();
  auto icon = ui::Image::placeholder({16, 16});
  button->setTitle("Download", icon);
  auto title = button->attributedTitle();
  ASSERT_TRUE(title);
  // The icon fills one character at index 0, followed by a space and the title, so the attachment
  // is looked up at 0.
  EXPECT_EQ(title->string(), ui::objectReplacementCharacter + " Download");
  auto attachment = title->value<std::shared_ptr<ui::TextAttachment>>(ui::AttributeKey::attachment, 0);
  // Two things can be missing here: the attribute itself, or the attachment it points to. Both are
  // checked before the double dereference below.
  ASSERT_TRUE(attachment && *attachment);
  EXPECT_EQ((*attachment)->image()->tintColor(), ThemeManager::shared()->currentTheme()->buttonText());
  EXPECT_TRUE((*attachment)->adjustsImageSizeForAccessibilityContentSizeCategory());
  // The attachment covers the first character only. Reaching into the title, it would swallow
  // text.
  EXPECT_FALSE(title->attribute(ui::AttributeKey::attachment, 1));
  // The insets above and below double from 14 to 28 with an icon, and the sides stay at 16.
  EXPECT_EQ(button->contentEdgeInsets(), (ui::EdgeInsets{28, 16, 28, 16}));

  // Without its icon (a missing image) the button still shows its text.
  button->setTitle("Open link", nullptr);
  // The attributed title from the icon must be gone, not merely emptied, and the text sits in the
  // plain title.
  EXPECT_FALSE(button->attributedTitle());
  EXPECT_EQ(button->title(), "Open link");
}

}  // namespace
}  // namespace talvik::testing
