/*
 * Keeps the state a caller sets on a media player: play() and pause() switch the rate between 1
 * and 0 and count their calls, and the getters read it back.
 */
#pragma once

#include <memory>
#include <optional>

#include "platform/foundation/URL.hpp"
#include "platform/graphics/Object.hpp"

namespace ui {

// A media player that plays nothing: it records what it is asked.
class Player : public Object {
public:
  explicit Player(std::optional<platform::URL> url = std::nullopt) : url_(std::move(url)) {}
  static std::shared_ptr<Player> make(std::optional<platform::URL> url) {
    return std::make_shared<Player>(std::move(url));
  }

  const std::optional<platform::URL>& url() const { return url_; }
  // Swaps the URL alone: rate, counts and mute flag carry over, so a playing player still reports
  // that it plays.
  void replaceCurrentItem(std::optional<platform::URL> url) { url_ = std::move(url); }
  void play() {
    // Repeated calls count too: two in a row give a playCount of 2 with the rate still 1.
    ++playCount_;
    rate_ = 1;
  }
  void pause() {
    ++pauseCount_;
    rate_ = 0;
  }
  // 1 while playing, 0 while paused.
  double rate() const { return rate_; }
  bool isPlaying() const { return rate_ != 0; }
  int playCount() const { return playCount_; }
  int pauseCount() const { return pauseCount_; }
  bool isMuted() const { return muted_; }
  void setMuted(bool muted) { muted_ = muted; }

private:
  std::optional<platform::URL> url_;
  double rate_ = 0;
  int playCount_ = 0;
  int pauseCount_ = 0;
  bool muted_ = false;
};

}  // namespace ui
