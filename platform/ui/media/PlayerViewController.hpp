/*
 * Holds the player and the playback-controls flag of a full-screen player screen, and acts out the
 * user closing it. Setting either value only stores it: playback is neither started nor stopped
 * here.
 */
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/app/WeakDelegate.hpp"
#include "platform/ui/media/Player.hpp"
#include "platform/ui/screens/ViewController.hpp"

namespace ui {

class PlayerViewController;

class PlayerViewControllerDelegate {
public:
  virtual ~PlayerViewControllerDelegate() = default;
  // The empty body makes the hook optional for a delegate.
  virtual void willEndFullScreenPresentation(PlayerViewController&) {}
};

// The full-screen player screen.
class PlayerViewController : public ViewController, public WeakDelegate<PlayerViewControllerDelegate> {
public:
  static std::shared_ptr<PlayerViewController> make() { return std::make_shared<PlayerViewController>(); }
  std::string typeName() const override { return "PlayerViewController"; }

  const std::shared_ptr<Player>& player() const { return player_; }
  void setPlayer(std::shared_ptr<Player> player) { player_ = std::move(player); }
  bool showsPlaybackControls() const { return showsPlaybackControls_; }
  void setShowsPlaybackControls(bool shows) { showsPlaybackControls_ = shows; }

  // The user closes the full-screen player: the delegate hears it, then the
  // screen is dismissed.
  void simulateEndFullScreen(bool animated = true) {
    // The delegate is called before dismiss() starts, so it can still read the player from the
    // controller. Without a delegate the screen is dismissed all the same.
    if (auto listener = delegate()) listener->willEndFullScreenPresentation(*this);
    dismiss(animated);
  }

private:
  std::shared_ptr<Player> player_;
  bool showsPlaybackControls_ = true;
};

}  // namespace ui
