#pragma once

#include <memory>

#include "Talvik/ui/chat/ChatBannerStack.hpp"
#include "Talvik/ui/chat/ChatCellProvider.hpp"
#include "Talvik/ui/chat/ChatComposer.hpp"
#include "Talvik/ui/chat/ChatFormsHost.hpp"
#include "Talvik/ui/chat/ChatMenu.hpp"
#include "Talvik/ui/chat/ChatPickers.hpp"
#include "Talvik/ui/chat/ChatScreenAssembly.hpp"
#include "Talvik/ui/chat/ChatScreenServices.hpp"
#include "Talvik/ui/chat/ChatSnapshotBuilder.hpp"
#include "Talvik/ui/chat/ChatTitle.hpp"
#include "platform/ui/lists/TableView.hpp"

namespace talvik {

class ChatViewController;

// The chat screen's parts, each made with what it uses. What a part asks of
// the screen goes through a closure that holds the screen weakly, so no part
// keeps the screen alive.
struct ChatScreenParts {
  std::shared_ptr<ui::TableView> tableView;
  std::shared_ptr<ChatComposer> composer;
  std::shared_ptr<ChatBannerStack> banners;
  std::shared_ptr<ChatPickers> pickers;
  std::shared_ptr<ChatMenu> menu;
  std::shared_ptr<ChatFormsHost> forms;
  std::shared_ptr<ChatCellProvider> cells;
  std::shared_ptr<ChatTitle> title;
  std::shared_ptr<ChatDataSource> dataSource;
  ChatScreenAssembly assembly;

  // Called from the screen's constructor: `screen` is only stored, never
  // used, until the screen is owned.
  static ChatScreenParts make(const ChatScreenServices& services, ui::Weak<ChatViewController> screen);
};

}  // namespace talvik
