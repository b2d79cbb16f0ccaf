#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Talvik/ui/chat/ChatScreenServices.hpp"
#include "platform/reactive/AnyCancellable.hpp"
#include "platform/ui/screens/ViewController.hpp"

namespace talvik {

// The screen's title: the bot's name, with its avatar beside it once the
// avatar has loaded. Follows the bot while it lives; owned by the screen,
// which it holds weakly, and every delayed step holds it weakly.
class ChatTitle : public std::enable_shared_from_this<ChatTitle> {
public:
  struct Environment {
    ChatScreenServices services;
    std::function<std::shared_ptr<ui::ViewController>()> screen;  // null once it is gone
  };

  static std::shared_ptr<ChatTitle> make(Environment environment);
  explicit ChatTitle(Environment environment);
  ChatTitle(const ChatTitle&) = delete;
  ChatTitle& operator=(const ChatTitle&) = delete;

  // Shows the current bot now and each later one as it comes.
  void followBot();
  void update();

private:
  void showPlainTitle(const std::string& name);
  void showAvatar(const std::shared_ptr<ui::Image>& image, const std::string& name);

  Environment env_;
  platform::reactive::AnyCancellable botSubscription_;
};

}  // namespace talvik
