/*
 * Shows images from memory and from an address in the preview screen, and checks which of them
 * animate, what a failure leaves behind and how the screen closes. The fixture installs its own
 * GIF manager and a scripted session as process-wide defaults, and removes both afterwards. A test
 * builds an ImagePreview, scripts a reply if an address is involved, and presents the screen. It
 * then inspects the image view and the manager's list of driven views. The last test checks that
 * the navigation layer creates the real preview classes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "Talvik/api/HTTPClient.hpp"
#include "Talvik/ui/navigation/ImagePreviewViewController.hpp"
#include "Talvik/ui/navigation/NavigationPreviewScreens.hpp"
#include "gif/GifImageView.hpp"
#include "gif/GifManager.hpp"
#include "platform/net/http/URLCache.hpp"
#include "platform/ui/screens/NavigationController.hpp"
#include "tests/support/FakeURLSession.hpp"
#include "tests/support/GifWriter.hpp"
#include "tests/ui/kit/KitTestSupport.hpp"

namespace talvik::testing {
namespace {

// The image preview presented as the chat presents it, against a scripted session.
class ImagePreviewTest : public KitTest {
protected:
  // The default manager is replaced before a preview exists, so animated views register with the
  // instance that managerDrives inspects.
  ImagePreviewTest() {
    gif::GifManager::setDefaultManager(gifManager);
    HTTPClient::setSession(backend);
    platform::net::URLCache::shared()->removeAllCachedResponses();
  }
  ~ImagePreviewTest() override {
    gif::GifManager::setDefaultManager(nullptr);
    HTTPClient::setSession(nullptr);
    platform::net::URLCache::shared()->removeAllCachedResponses();
  }

  // Returns after settling, so a scripted download has already succeeded or failed when the caller
  // looks at the image view.
  std::shared_ptr<ImagePreviewViewController> present(ImagePreview image) {
    auto preview = std::make_shared<ImagePreviewViewController>(std::move(image));
    navigation = ui::NavigationController::make(preview);
    root->present(navigation, false);
    settle();
    return preview;
  }
  // The address must parse, since the result is dereferenced unchecked.
  static ImagePreview chatImage(const std::string& address, std::optional<std::string> altText = std::nullopt) {
    ChatImage image{*platform::URL::parse(address)};
    image.altText = std::move(altText);
    return ImagePreview::chatImage(std::move(image));
  }
  static test::ScriptedReply bytes(std::vector<std::uint8_t> body, const std::string& type) {
    test::ScriptedReply reply;
    reply.body = std::move(body);
    reply.headers.set("Content-Type", type);
    return reply;
  }
  // Encodes a real bitmap, so the size of the decoded image tells whether these bytes arrived.
  static std::vector<std::uint8_t> png(int width, int height) {
    return *ui::Image::fromBitmap(ui::Bitmap::make(width, height))->pngData();
  }
  // Compares addresses, so only this very view counts and not another one showing the same image.
  bool managerDrives(const ui::ImageView& view) const {
    const auto& views = gifManager->displayViews();
    return std::any_of(views.begin(), views.end(), [&](const auto& shown) { return shown.get() == &view; });
  }

  std::shared_ptr<gif::GifManager> gifManager = gif::GifManager::make(50 * 1024 * 1024);
  std::shared_ptr<test::FakeURLSession> backend = test::FakeURLSession::make();
  std::shared_ptr<ui::NavigationController> navigation;
};

TEST_F(ImagePreviewTest, BytesInMemoryShowOnBlackWithoutALabel) {
  auto preview = present(ImagePreview::data(png(12, 9)));
  ASSERT_TRUE(preview->imageView()->image());
  EXPECT_EQ(preview->imageView()->image()->size(), (ui::Size{12, 9}));
  EXPECT_EQ(preview->imageView()->accessibilityLabel(), std::nullopt);
  EXPECT_EQ(preview->imageView()->contentMode(), ui::ContentMode::scaleAspectFit);
  EXPECT_EQ(preview->view()->backgroundColor(), ui::Color::black());
  EXPECT_EQ(navigation->navigationBar()->ownTintColor(), ui::Color::white());
  EXPECT_EQ(navigation->navigationBar()->standardAppearance()->backgroundColor(), ui::Color::black());
  // Bytes already in memory must not cause a request.
  EXPECT_TRUE(backend->calls().empty());
}

// Four letters are no image format, so decoding fails and the view keeps no image. The screen
// itself is still built.
TEST_F(ImagePreviewTest, BytesThatDoNotDecodeLeaveTheScreenEmpty) {
  auto preview = present(ImagePreview::data({'n', 'o', 'p', 'e'}));
  EXPECT_FALSE(preview->imageView()->image());
}

// The check is case-sensitive and covers the whole address including its query. So
// query.gif?size=2 ends in size=2 and is treated as a still image, as is anim.GIF.
TEST_F(ImagePreviewTest, OnlyAnAddressEndingInLowerCaseGifAnimates) {
  struct Case {
    std::string address;
    bool animated;
  };
  const Case cases[] = {{"https://i.example/anim.gif", true},
                        {"https://i.example/anim.GIF", false},
                        {"https://i.example/query.gif?size=2", false},
                        {"https://i.example/photo.png", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    // The reply is registered without the query: query.gif?size=2 is answered under query.gif.
    // Without a question mark find returns npos, and substr keeps the full address. Still cases
    // get a 7 by 5 PNG whatever their extension says.
    backend->setReply(
        c.address.substr(0, c.address.find('?')),
        c.animated ? bytes(test::writeTimedGif({10, 10}, 4, 4), "image/gif") : bytes(png(7, 5), "image/png"));
    auto preview = present(chatImage(c.address, "A cat"));
    // The reference stays valid after the dismissal below because preview holds the screen until
    // the end of the round.
    const auto& view = *preview->imageView();
    EXPECT_EQ(view.accessibilityLabel(), "A cat");
    EXPECT_EQ(gif::isAnimatingGif(view), c.animated);
    EXPECT_EQ(managerDrives(view), c.animated);
    if (!c.animated) {
      ASSERT_TRUE(view.image());
      EXPECT_EQ(view.image()->size(), (ui::Size{7, 5}));
    }
    root->dismiss(false);
    settle();
    // A closed preview no longer plays.
    EXPECT_FALSE(managerDrives(view));
  }
}

// Unlike the file preview, this screen stays open after a failed download. It logs one line and
// leaves closing to the user.
TEST_F(ImagePreviewTest, AFailedDownloadLeavesTheScreenEmptyAndTheCloseButtonWorks) {
  backend->setReply("https://i.example/gone.png", test::ScriptedReply::status(404));
  auto preview = present(chatImage("https://i.example/gone.png"));
  EXPECT_FALSE(preview->imageView()->image());
  EXPECT_EQ(linesStartingWith("Failed to load image at https://i.example/gone.png").size(), 1u);

  auto close = preview->navigationItem()->rightBarButtonItem();
  ASSERT_TRUE(close);
  EXPECT_EQ(close->title(), "Cancel");
  ASSERT_TRUE(close->image());
  EXPECT_TRUE(close->press());
  settle();
  EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(ImagePreviewTest, TheNavigationLayerMakesTheRealPreviews) {
  NavigationPreviewScreens screens;
  const auto image = chatImage("https://i.example/photo.png");
  // The cast gives null for any other class, so the assertion also proves the type.
  auto preview = std::dynamic_pointer_cast<ImagePreviewViewController>(screens.makeImagePreview(image));
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->image(), image);
  EXPECT_EQ(screens.makeFilePreview(Attachment{.name = "a.pdf"}, "token")->typeName(), "FilePreviewViewController");
}

}  // namespace
}  // namespace talvik::testing
