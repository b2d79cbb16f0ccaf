/*
 * Ties a layer to the player it shows and stores its video gravity and hidden flag; nothing here
 * acts on these values.
 */
#pragma once

#include <memory>

#include "platform/ui/app/Layer.hpp"
#include "platform/ui/media/Player.hpp"

namespace ui {

enum class VideoGravity { resize, resizeAspect, resizeAspectFill };

// The layer a player shows in.
class PlayerLayer : public Layer {
public:
  // Without an argument the layer starts with a null player, and setPlayer can supply one later.
  static std::shared_ptr<PlayerLayer> make(std::shared_ptr<Player> player = nullptr) {
    auto layer = std::make_shared<PlayerLayer>();
    layer->setPlayer(std::move(player));
    return layer;
  }

  const std::shared_ptr<Player>& player() const { return player_; }
  void setPlayer(std::shared_ptr<Player> player) { player_ = std::move(player); }
  VideoGravity videoGravity() const { return videoGravity_; }
  void setVideoGravity(VideoGravity gravity) { videoGravity_ = gravity; }
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden) { hidden_ = hidden; }

private:
  // Shared ownership: the layer keeps its player alive until another is set or the layer is
  // destroyed.
  std::shared_ptr<Player> player_;
  VideoGravity videoGravity_ = VideoGravity::resizeAspect;
  bool hidden_ = false;
};

}  // namespace ui
