#pragma once

#include <functional>
#include <memory>

#include "Talvik/client/ChatPresenter.hpp"
#include "Talvik/ui/chat/ChatBannerStack.hpp"
#include "Talvik/ui/chat/ChatComposer.hpp"
#include "Talvik/ui/chat/ChatScreenServices.hpp"
#include "Talvik/ui/chat/ChatTableUpdater.hpp"
#include "platform/reactive/AnyCancellable.hpp"
#include "platform/ui/lists/TableView.hpp"

namespace talvik {

// Puts the chat screen together: its views and their constraints, the
// table's look, the updater that feeds the table, and the subscriptions that
// carry the running chat to the parts. Holds the parts it is handed; every
// subscription holds them weakly, so the screen's parts end with the screen.
class ChatScreenAssembly {
public:
  struct Environment {
    ChatScreenServices services;
    std::shared_ptr<ui::TableView> tableView;
    std::shared_ptr<ChatComposer> composer;
    std::shared_ptr<ChatBannerStack> banners;
    std::function<void()> tableTapped;
  };

  explicit ChatScreenAssembly(Environment environment) : env_(std::move(environment)) {}

  // The table, the composer bar and the loading cover, bottom first.
  void installViews(ui::View& root) const;
  // The banners above the table, then every constraint of the screen.
  void layOut(const std::shared_ptr<ui::View>& root) const;
  // The presenter the screen owns, driving `view` and sending attachments
  // through a client of its own.
  std::shared_ptr<ChatPresenter> makePresenter(const std::shared_ptr<ChatView>& view) const;
  // The table's look, its cells, its delegate and a tap that does not cancel
  // touches, so taps still reach the cells.
  void styleTable(std::weak_ptr<ui::TableViewDelegate> delegate) const;
  std::shared_ptr<ChatTableUpdater> makeTableUpdater(const std::shared_ptr<ui::View>& root,
                                                     std::shared_ptr<ChatDataSource> dataSource) const;
  // The session's list to the table, the connection and hand-over states to
  // the banners, the attachment switch to the composer.
  platform::reactive::CancellableSet subscribe(const std::shared_ptr<ChatTableUpdater>& updater) const;
  // While an agent chats, messages may have arrived while the screen was away.
  void fetchLatestDuringHandover() const;

private:
  Environment env_;
};

}  // namespace talvik
