/*
 * Covers two pieces of kit: the sheet that offers sources for an attachment, and the avatar with
 * title in a navigation bar. The sheet's choices come from the client's config for camera and
 * photos and from an argument for files, with the cancel action last. It is presented on a later
 * turn, so a test settles or runs the clock before reading it from root. Two fixtures split the
 * work: one runs without a client and sees the defaults, the other starts a client and changes its
 * config.
 */
#include "Talvik/api/appearance/LocalizationKey.hpp"
#include "Talvik/ui/kit/AttachmentOptions.hpp"
#include "Talvik/ui/kit/NavigationTitleView.hpp"
#include "platform/ui/screens/AlertController.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/screens/NavigationItem.hpp"
#include "platform/ui/controls/StackView.hpp"
#include "platform/ui/text/TextField.hpp"
#include "tests/client/ClientTestSupport.hpp"
#include "tests/ui/kit/KitTestSupport.hpp"

namespace talvik::testing {
namespace {

// Gives the library's default wording, so the expectations follow it when a text is changed.
// "Camera" is written out in the tests instead.
std::string text(LocalizationKey key) { return std::string(defaultText(key)); }

class AttachmentOptionsTest : public KitTest {
protected:
  // Null as long as root presents nothing or something other than an alert controller.
  std::shared_ptr<ui::AlertController> sheet() const {
    return std::dynamic_pointer_cast<ui::AlertController>(root->presentedViewController());
  }
  // Dereferences sheet() unchecked, so a test asserts that the sheet is there first.
  std::vector<std::string> titles() const {
    std::vector<std::string> found;
    for (const auto& action : sheet()->actions()) found.push_back(action->title());
    return found;
  }
  // Each source writes its own name into chosen. A test can then see which callback ran, and that
  // no other did.
  void showOptions(bool allowFiles, std::shared_ptr<ui::View> anchor = nullptr) {
    showAttachmentOptions(
        root, anchor, allowFiles, [this] { chosen.push_back("camera"); }, [this] { chosen.push_back("photos"); },
        [this] { chosen.push_back("files"); });
  }

  std::vector<std::string> chosen;
};

TEST_F(AttachmentOptionsTest, WithoutAClientTheDefaultOptionsOfferEverySource) {
  // The rest relies on there being no shared client, whose config would otherwise decide what is
  // offered.
  ASSERT_FALSE(TalvikChatClient::shared());
  auto field = std::make_shared<ui::TextField>();
  root->view()->addSubview(field);
  // The field has to hold the focus first, or the check that it loses it would prove nothing.
  ASSERT_TRUE(field->becomeFirstResponder());
  showOptions(true);
  EXPECT_FALSE(field->isFirstResponder());  // editing ends at once
  EXPECT_FALSE(sheet());                    // the sheet comes on a later turn
  settle();
  ASSERT_TRUE(sheet());
  EXPECT_EQ(sheet()->preferredStyle(), ui::AlertControllerStyle::actionSheet);
  EXPECT_FALSE(sheet()->title());
  EXPECT_EQ(sheet()->message(), text(LocalizationKey::uploadFileSubtext));
  EXPECT_EQ(titles(),
            (std::vector<std::string>{"Camera", text(LocalizationKey::photoSelectorButton),
                                      text(LocalizationKey::fileSelectorButton), text(LocalizationKey::cancelButton)}));
  EXPECT_EQ(sheet()->actions().back()->style(), ui::AlertActionStyle::cancel);
  ASSERT_TRUE(sheet()->tapAction(text(LocalizationKey::fileSelectorButton)));
  settle();
  EXPECT_EQ(chosen, std::vector<std::string>{"files"});
}

// A started client, whose options the host changed; the sheet's texts are
// read from the library's files.
class AttachmentOptionsClientTest : public ClientTest, private OwnFileLocations {
protected:
  // The client is started first, then the window is shown and the clock drained, so the start-up
  // work is over before a test changes the config.
  AttachmentOptionsClientTest() {
    startClient();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    clock.runUntilIdle();
  }
  ~AttachmentOptionsClientTest() override { ui::Application::shared().reset(); }

  std::shared_ptr<ui::ViewController> root = ui::ViewController::make();
  std::shared_ptr<ui::Window> window = ui::Window::make();
};

TEST_F(AttachmentOptionsClientTest, TheClientsOptionsDecideWhichSourcesAreOffered) {
  // camera and photos go into the config, files is passed as an argument. titles lists what must
  // be offered, in order.
  struct Case {
    bool camera;
    bool photos;
    bool files;
    std::vector<std::string> titles;
  };
  const Case cases[] = {
      {true, false, false, {"Camera", text(LocalizationKey::cancelButton)}},
      {false,
       true,
       true,
       {text(LocalizationKey::photoSelectorButton), text(LocalizationKey::fileSelectorButton),
        text(LocalizationKey::cancelButton)}},
      {false, false, false, {text(LocalizationKey::cancelButton)}},
  };
  for (const auto& c : cases) {
    // config() is read into a local, changed and handed back with setConfig, so the other settings
    // keep their values.
    auto config = TalvikChatClient::config();
    config.allowCameraAccess = c.camera;
    config.allowPhotoLibraryAccess = c.photos;
    TalvikChatClient::setConfig(config);
    // The callbacks may be null here because the loop taps nothing but cancel.
    showAttachmentOptions(root, nullptr, c.files, nullptr, nullptr, nullptr);
    clock.runUntilIdle();
    auto sheet = std::dynamic_pointer_cast<ui::AlertController>(root->presentedViewController());
    ASSERT_TRUE(sheet);
    std::vector<std::string> titles;
    for (const auto& action : sheet->actions()) titles.push_back(action->title());
    EXPECT_EQ(titles, c.titles);
    ASSERT_TRUE(sheet->tapAction(text(LocalizationKey::cancelButton)));
    // The old sheet must be gone before the next round, which presents on the same root and would
    // otherwise find this one there.
    clock.advance(1.0);
    clock.runUntilIdle();
  }
}

TEST_F(AttachmentOptionsTest, TheSheetPointsAtItsAnchor) {
  auto anchor = ui::View::make(ui::Rect::make(10, 700, 44, 44));
  root->view()->addSubview(anchor);
  showOptions(false, anchor);
  settle();
  ASSERT_TRUE(sheet());
  // A popover controller may be missing, and then there is nothing to point with and nothing is
  // checked.
  if (auto popover = sheet()->popoverPresentationController()) {
    EXPECT_EQ(popover->sourceView(), anchor);
    // The rectangle is in the anchor's own coordinates: it starts at 0, 0 and not at the 10, 700
    // where the anchor sits in its parent.
    EXPECT_EQ(popover->sourceRect(), ui::Rect::make(0, 0, 44, 44));
  }
}

using NavigationTitleViewTest = KitTest;

TEST_F(NavigationTitleViewTest, TheAvatarAndTitleSitSideBySideAndTheTitleBacksPushedScreens) {
  ui::NavigationItem item;
  // The picture is wide on purpose, 300 by 200, to show that the avatar's size comes from the 28
  // and not from the image.
  setTitleView(item, ui::Image::placeholder({300, 200}), "Support Bot", 28);
  EXPECT_EQ(item.backButtonTitle(), "Support Bot");
  auto stack = std::dynamic_pointer_cast<ui::StackView>(item.titleView());
  ASSERT_TRUE(stack);
  EXPECT_EQ(stack->axis(), ui::LayoutAxis::horizontal);
  EXPECT_EQ(stack->spacing(), 8);
  EXPECT_EQ(stack->alignment(), ui::StackViewAlignment::center);
  // The order counts, as the casts below expect the avatar first and the label second.
  ASSERT_EQ(stack->arrangedSubviews().size(), 2u);
  auto avatar = std::dynamic_pointer_cast<ui::ImageView>(stack->arrangedSubviews()[0]);
  auto label = std::dynamic_pointer_cast<ui::Label>(stack->arrangedSubviews()[1]);
  ASSERT_TRUE(avatar && label);
  EXPECT_EQ(avatar->layer()->cornerRadius(), 8);
  EXPECT_TRUE(avatar->clipsToBounds());
  std::vector<double> sizes;
  for (const auto& constraint : avatar->constraints()) sizes.push_back(constraint->constant());
  // Two constraints with the same constant make the avatar a square of 28.
  EXPECT_EQ(sizes, (std::vector<double>{28, 28}));
  EXPECT_EQ(label->text(), "Support Bot");
  EXPECT_EQ(label->font(), ui::Font::preferred(ui::TextStyle::headline));
  // The theme may leave the bar's text colour open, and black is used then.
  EXPECT_EQ(label->textColor(), ThemeManager::shared()->currentTheme()->navBarText().value_or(ui::Color::black()));

  setTitleView(item, nullptr, "Again", 28);
  // The second call builds a new view instead of changing the old one. stack still holds the first
  // view, so the new one can't reuse its address and compare equal by chance.
  EXPECT_NE(item.titleView(), stack);
}

}  // namespace
}  // namespace talvik::testing
