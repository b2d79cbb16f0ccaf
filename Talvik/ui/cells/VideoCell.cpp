/*
 * Presents one video link as a thumbnail bubble and plays it on tap. configure fetches oEmbed
 * metadata for YouTube and Vimeo links; apply stores the answer and loads its thumbnail. A tap
 * then chooses between the embed page, the native player and opening the link, depending on
 * embedData_, the link's platform and player_. The web view, player layer, thumbnail and icon
 * share the bubble, so each playing mode hides the others. Late answers are matched against url_,
 * because the cell may be reused while requests are running.
 */
#include "Talvik/ui/cells/VideoCell.hpp"

#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/api/appearance/HexColor.hpp"
#include "Talvik/core/QueueExecutor.hpp"
#include "Talvik/core/TalvikUtils.hpp"
#include "Talvik/core/Utils.hpp"
#include "Talvik/ui/cells/MessageBubble.hpp"
#include "Talvik/ui/cells/WeakInterface.hpp"
#include "Talvik/ui/kit/MadeOnce.hpp"
#include "Talvik/ui/kit/ViewExtensions.hpp"
#include "platform/coding/Description.hpp"
#include "platform/dispatch/Queue.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/Slot.hpp"
#include "platform/foundation/VisibleText.hpp"
#include "platform/ui/app/Application.hpp"
#include "platform/ui/app/GestureRecognizer.hpp"
#include "platform/ui/screens/ViewController.hpp"
#include "platform/ui/app/Window.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"

namespace talvik {

namespace {

std::string describe(const OEmbedRespnse& answer) {
  return platform::coding::Description("OEmbedRespnse")
      .field("title", answer.title)
      .field("type", answer.type)
      .field("providerName", answer.providerName)
      .field("thumbnailUrl", answer.thumbnailUrl)
      .field("html", answer.html)
      .str();
}
// Shared by all cells. An empty slot means the default endpoints are used.
platform::Slot<std::optional<VideoCell::OEmbedEndpoints>> installedEndpoints;

}  // namespace

VideoCell::OEmbedEndpoints VideoCell::oEmbedEndpoints() {
  if (auto endpoints = installedEndpoints.get()) return *endpoints;
  return {*platform::URL::parse("https://www.youtube.com/oembed"),
          *platform::URL::parse("https://vimeo.com/api/oembed.json")};
}

// Passing nullopt brings the defaults back. Cells read the endpoints in configure, so requests
// already sent are not affected.
void VideoCell::setOEmbedEndpoints(std::optional<OEmbedEndpoints> endpoints) {
  installedEndpoints.set(std::move(endpoints));
}

VideoCell::VideoCell(ui::TableViewCellStyle style, std::optional<std::string> reuseIdentifierText)
    : RowCell(style, std::move(reuseIdentifierText)) {
  buildViewTree();
}

const std::shared_ptr<ui::View>& VideoCell::chatBubbleView() {
  if (!chatBubbleView_) {
    chatBubbleView_ = makeRoundBubble(colorFromHexString(bubbleHex));
    chatBubbleView_->setClipsToBounds(true);
  }
  return chatBubbleView_;
}

const std::shared_ptr<ui::ImageView>& VideoCell::videoBackground() {
  return madeOnce(videoBackground_, [&](ui::ImageView& videoBackground) {
    videoBackground.setBackgroundColor(ui::Color::clear());
    videoBackground.setContentMode(ui::ContentMode::scaleAspectFill);
    videoBackground.setClipsToBounds(true);
    videoBackground.layer()->setCornerRadius(18);
  });
}

const std::shared_ptr<ui::ImageView>& VideoCell::playIconView() {
  return madeOnce(playIconView_, [&](ui::ImageView& playIconView) {
    playIconView.setImage(ui::Image::systemSymbol("play.circle.fill"));
    playIconView.setContentMode(ui::ContentMode::scaleAspectFit);
    playIconView.setAccessibilityLabel("Play Video");
    playIconView.setTintColor(ui::Color::white());
    addShadow(playIconView);
  });
}

// Stays hidden until playInline gives it a player, so the thumbnail is what shows at first.
const std::shared_ptr<ui::PlayerLayer>& VideoCell::playerLayer() {
  return madeOnce(playerLayer_, [&](ui::PlayerLayer& playerLayer) {
    playerLayer.setVideoGravity(ui::VideoGravity::resizeAspectFill);
    playerLayer.setHidden(true);
  });
}

const std::shared_ptr<ui::WebView>& VideoCell::webView() {
  if (!webView_) {
    auto configuration = ui::WebViewConfiguration::make();
    // Lets the embedded video play within the bubble instead of taking over the screen.
    configuration->allowsInlineMediaPlayback = true;
    webView_ = ui::WebView::make({}, configuration);
    webView_->setHidden(true);
  }
  return webView_;
}

void VideoCell::buildViewTree() {
  const auto& content = contentView();
  const auto& bubble = chatBubbleView();
  const auto& thumbnail = videoBackground();
  const auto& icon = playIconView();
  const auto& web = webView();
  hangBubble(bubble, {thumbnail, icon, web});
  // The layer is not a view and takes no part in the constraints, so its frame has to be set by
  // hand here and again in playInline.
  bubble->layer()->addSublayer(playerLayer());
  // Lifts the icon over its siblings, including the player layer added after it.
  icon->layer()->setZPosition(1);
  pinToEdges(*thumbnail, *bubble);
  pinToEdges(*web, *bubble);
  // The bubble takes 66% of the row's width at a fixed height: a 400-point row gives a bubble of
  // 264 by 140.
  ui::LayoutConstraint::activate({
      bubble->leadingAnchor().equalTo(content->leadingAnchor(), 20),
      bubble->widthAnchor().equalTo(content->widthAnchor(), 0.66, 0),
      bubble->heightAnchor().equalToConstant(140),
      icon->widthAnchor().equalToConstant(54),
      icon->heightAnchor().equalTo(icon->widthAnchor()),
      icon->centerXAnchor().equalTo(bubble->centerXAnchor()),
      icon->centerYAnchor().equalTo(bubble->centerYAnchor()),
  });
  playerLayer_->setFrame(bubble->bounds());
  // The recognizer is owned by the bubble and the bubble by the cell, so a strong capture would
  // form a cycle and keep the cell alive.
  bubble->addGestureRecognizer(
      ui::TapGestureRecognizer::make([weakSelf = ui::Weak<VideoCell>(this)](ui::GestureRecognizer&) {
        if (auto* self = weakSelf.get()) self->didPressVideoLink();
      }));
}

void VideoCell::configure(const platform::URL& with) {
  // Stored before any request, because isCurrent compares the answers with it. It is also all that
  // an mp4 or other link needs, as those return below without fetching metadata.
  url_ = with;
  const auto endpoints = oEmbedEndpoints();
  std::optional<platform::URL> endpoint;
  switch (TalvikUtils::videoPlatform(with)) {
    case VideoPlatform::youtube: endpoint = endpoints.youtube; break;
    case VideoPlatform::vimeo: endpoint = endpoints.vimeo; break;
    case VideoPlatform::mp4:
    case VideoPlatform::other: return;
  }
  // The request may outlast the cell, hence the weak link. A rejected request changes nothing:
  // embedData_ stays as it was, and without it a tap opens the link through Utils::openURL.
  const ui::Weak<VideoCell> weakSelf(this);
  ChatAPI::fetchVideoMetadata(*endpoint, with)
      .whenFulfilled(platform::dispatch::Queue::main(),
                     [weakSelf, with](const OEmbedRespnse& answer) {
                       if (auto* self = weakSelf.get()) self->apply(with, answer);
                     })
      .whenRejected(platform::dispatch::Queue::main(), [](const Error&) {});
}

void VideoCell::apply(const platform::URL& forURL, const OEmbedRespnse& answer) {
  // The cell may show another link by now.
  if (!isCurrent(forURL)) return;
  // The answer is a third party's: its title or markup may be of any length.
  platform::Console::print("result: " + platform::excerpt(describe(answer)));
  // Kept even when there is no usable thumbnail, since a tap needs only the markup.
  embedData_ = answer;
  const auto thumbnail = answer.thumbnailUrl ? platform::URL::parse(*answer.thumbnailUrl) : std::nullopt;
  if (!thumbnail) return;
  const ui::Weak<VideoCell> weakSelf(this);
  ChatAPI::fetchImage(*thumbnail)
      .whenFulfilled(platform::dispatch::Queue::main(),
                     [weakSelf, forURL](const std::shared_ptr<ui::Image>& image) {
                       auto* self = weakSelf.get();
                       // Checked again because the image arrives later than the metadata. The
                       // embedData_ test covers a cell that was reset but not yet configured:
                       // prepareForReuse clears the metadata but leaves url_, so isCurrent alone
                       // would still accept the old image.
                       if (self && self->isCurrent(forURL) && self->embedData_)
                         self->videoBackground()->setImage(image);
                     })
      .whenRejected(
          [](const Error& error) { platform::Console::print("Error fetching image: " + error.description()); });
}

// Wraps the markup in a container whose direct children are stretched to full width and height,
// overriding the size the embed would otherwise take from the stylesheet.
std::string VideoCell::embedPage(const std::string& html) {
  return "<style>\n  .container {\n width: 100%;\n height: 100%;\n  }\n  .container > * {\n width: 100%;\n height: "
         "100%;\n  }\n</style>\n<div class=\"container\">\n  " +
         html + "\n</div>";
}

// Metadata takes precedence over the link's platform. An answer without markup ends the tap with
// no effect, even though the link is known.
void VideoCell::didPressVideoLink() {
  if (!url_) return;
  if (embedData_) {
    if (!embedData_->html) return;
    webView()->setHidden(false);
    playIconView()->setHidden(true);
    playerLayer()->setHidden(true);
    videoBackground()->setHidden(true);
    webView_->loadHTMLString(embedPage(*embedData_->html), std::nullopt);
    return;
  }
  if (TalvikUtils::videoPlatform(*url_) == VideoPlatform::mp4) {
    // An existing player means an earlier tap already began inline playback, so this tap moves it
    // to full screen.
    if (player_) {
      presentFullScreen();
    } else {
      playInline();
    }
    return;
  }
  Utils::openURL(*url_, true);
}

// Expects url_ to be set, which didPressVideoLink checks before calling.
void VideoCell::playInline() {
  webView()->setHidden(true);
  playIconView()->setHidden(true);
  videoBackground()->setHidden(true);
  playerLayer()->setHidden(false);
  // The bubble has its real size by now, while the frame set during construction was taken before
  // layout.
  playerLayer_->setFrame(chatBubbleView()->bounds());
  player_ = ui::Player::make(url_);
  playerLayer_->setPlayer(player_);
  player_->play();
}

// Does nothing without a key window or root controller. Otherwise it walks to the topmost
// presented controller, because one that already presents another cannot present a second.
void VideoCell::presentFullScreen() {
  auto window = ui::Application::shared().keyWindow();
  auto presenter = window ? window->rootViewController() : nullptr;
  if (!presenter) return;
  while (auto presented = presenter->presentedViewController()) presenter = presented;
  playerController_ = ui::PlayerViewController::make();
  // The delegate link follows the cell's own lifetime, so the player controller does not keep the
  // cell alive.
  playerController_->setDelegate(weakInterface<ui::PlayerViewControllerDelegate>(*this, this));
  // Handing over the same player lets playback go on from the current position.
  playerController_->setPlayer(player_);
  presenter->present(playerController_, true, [player = player_] { player->play(); });
}

void VideoCell::willEndFullScreenPresentation(ui::PlayerViewController& controller) { controller.dismiss(true); }

void VideoCell::setHighlighted(bool highlighted, bool) {
  // The caller's animation choice is ignored: the base class is always asked to animate.
  ui::TableViewCell::setHighlighted(highlighted, true);
  setAlpha(highlighted ? 0.6 : 1.0);
}

// Returns the row to thumbnail and icon. The metadata must go because didPressVideoLink would
// otherwise play the old embed for the next link, and player_ must be null so that the next mp4
// tap starts inline.
void VideoCell::prepareForReuse() {
  ui::TableViewCell::prepareForReuse();
  embedData_.reset();
  // A reused row must not keep playing the old video.
  if (player_) player_->pause();
  playerLayer()->setPlayer(nullptr);
  webView()->loadHTMLString("", std::nullopt);
  videoBackground()->setImage(nullptr);
  videoBackground_->setHidden(false);
  playIconView()->setHidden(false);
  webView_->setHidden(true);
  playerLayer_->setHidden(true);
  player_ = nullptr;
}

}  // namespace talvik
