/*
 * Keeps the navigation title in step with the bot: each bot value from the subscription runs
 * update(), which shows either the plain name or, after an image fetch, the avatar with the name.
 * Every change to the screen goes through a main-queue step that holds the title weakly, and a
 * late image or failure is dropped once the bot has changed.
 */
#include "Talvik/ui/chat/ChatTitle.hpp"

#include "Talvik/core/Error.hpp"
#include "Talvik/core/MainQueueStep.hpp"
#include "Talvik/ui/kit/NavigationTitleView.hpp"
#include "platform/dispatch/Queue.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/ui/screens/NavigationItem.hpp"

namespace talvik {

std::shared_ptr<ChatTitle> ChatTitle::make(Environment environment) {
  return std::make_shared<ChatTitle>(std::move(environment));
}

ChatTitle::ChatTitle(Environment environment) : env_(std::move(environment)) {}

void ChatTitle::followBot() {
  // The title owns this subscription, so a strong capture would be a cycle that keeps both alive.
  botSubscription_ = env_.services.bot().sink([weak = weak_from_this()](const std::optional<Bot>&) {
    if (auto title = weak.lock()) title->update();
  });
}

void ChatTitle::update() {
  const auto bot = env_.services.bot().value();
  const std::string name = bot ? bot->name : "";
  // A failed fetch reports off the main queue, so steps hold the title weakly.
  const std::weak_ptr<ChatTitle> weak = weak_from_this();
  if (!bot || !bot->avatarURL) {
    // With no bot the name is empty, so this step blanks the title.
    onMainWhileAlive(weak, 0, [name](ChatTitle& title) { title.showPlainTitle(name); });
    return;
  }
  const auto avatarURL = *bot->avatarURL;
  // An avatar that arrives after the bot changed belongs to no title any more.
  const auto stillShown = [bots = env_.services.bot, name, avatarURL] {
    // If bot A gives way to B while A's image loads, name or URL differs and A's result is
    // ignored.
    auto current = bots().value();
    return current && current->name == name && current->avatarURL == avatarURL;
  };
  env_.services.fetchImage(avatarURL)
      .then(platform::dispatch::Queue::main(),
            [weak, name, stillShown](const std::shared_ptr<ui::Image>& image) {
              onMainWhileAlive(weak, 0, [name, image, stillShown](ChatTitle& title) {
                // Tested inside the main-queue step, right before showing, so a bot change during
                // the hop counts too.
                if (stillShown()) title.showAvatar(image, name);
              });
            })
      .catchError([weak, name, stillShown](const Error&) {
        platform::Console::print("Error fetching bot avatar");
        if (!stillShown()) return;
        onMainWhileAlive(weak, 0, [name](ChatTitle& title) { title.showPlainTitle(name); });
      });
}

void ChatTitle::showPlainTitle(const std::string& name) {
  auto screen = env_.screen();
  if (!screen) return;
  // A title view would cover the title.
  screen->navigationItem()->setTitleView(nullptr);
  screen->setTitle(name);
}

void ChatTitle::showAvatar(const std::shared_ptr<ui::Image>& image, const std::string& name) {
  if (auto screen = env_.screen()) setTitleView(*screen->navigationItem(), image, name, 28);
}

}  // namespace talvik
