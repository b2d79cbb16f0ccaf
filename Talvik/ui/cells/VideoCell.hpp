#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Talvik/ui/cells/RowCell.hpp"
#include "Talvik/client/ChatInteractionDelegate.hpp"
#include "Talvik/model/conversation/OEmbedRespnse.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/media/Player.hpp"
#include "platform/ui/media/PlayerLayer.hpp"
#include "platform/ui/media/PlayerViewController.hpp"
#include "platform/ui/screens/WebView.hpp"

namespace talvik {

// One video link of a bot message: a dark bubble with the thumbnail and a
// play icon. A tap plays the embed markup of a YouTube or Vimeo link in the
// bubble, plays an mp4 link in the bubble (full screen on a later tap), or
// opens any other link in the in-app browser.
class VideoCell : public RowCell<VideoCell>, public ui::PlayerViewControllerDelegate {
public:
  inline static const std::string identifier = "VideoCell";
  inline static const std::string bubbleHex = "#2C2C2C";

  // Where oEmbed answers come from; the public services unless a host or a
  // test points them elsewhere.
  struct OEmbedEndpoints {
    platform::URL youtube;
    platform::URL vimeo;
  };
  static OEmbedEndpoints oEmbedEndpoints();
  static void setOEmbedEndpoints(std::optional<OEmbedEndpoints> endpoints);

  explicit VideoCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::default_,
                     std::optional<std::string> reuseIdentifierText = std::nullopt);

  std::weak_ptr<ChatInteractionDelegate> delegate;

  void configure(const platform::URL& with);
  void didPressVideoLink();
  void willEndFullScreenPresentation(ui::PlayerViewController& controller) override;
  void setHighlighted(bool highlighted, bool animated) override;
  void prepareForReuse() override;

  const std::optional<platform::URL>& url() const { return url_; }
  const std::optional<OEmbedRespnse>& embedData() const { return embedData_; }
  const std::shared_ptr<ui::Player>& player() const { return player_; }
  const std::shared_ptr<ui::PlayerViewController>& playerController() const { return playerController_; }
  const std::shared_ptr<ui::View>& chatBubbleView();
  const std::shared_ptr<ui::ImageView>& videoBackground();
  const std::shared_ptr<ui::ImageView>& playIconView();
  const std::shared_ptr<ui::PlayerLayer>& playerLayer();
  const std::shared_ptr<ui::WebView>& webView();

  // The page that shows the embed markup filling the bubble.
  static std::string embedPage(const std::string& html);

private:
  void buildViewTree();
  void apply(const platform::URL& forURL, const OEmbedRespnse& answer);
  void playInline();
  void presentFullScreen();
  bool isCurrent(const platform::URL& link) const { return url_ && *url_ == link; }

  std::optional<platform::URL> url_;
  std::optional<OEmbedRespnse> embedData_;
  std::shared_ptr<ui::View> chatBubbleView_;
  std::shared_ptr<ui::ImageView> videoBackground_;
  std::shared_ptr<ui::ImageView> playIconView_;
  std::shared_ptr<ui::Player> player_;
  std::shared_ptr<ui::PlayerLayer> playerLayer_;
  std::shared_ptr<ui::PlayerViewController> playerController_;
  std::shared_ptr<ui::WebView> webView_;
};

}  // namespace talvik
