#pragma once

#include <functional>
#include <memory>

#include "Talvik/client/ChatPresenter.hpp"
#include "Talvik/client/ChatRow.hpp"
#include "Talvik/ui/chat/ChatFormsHost.hpp"
#include "Talvik/ui/chat/ChatSnapshotBuilder.hpp"
#include "platform/ui/lists/TableView.hpp"

namespace talvik {

// The chat table's cells: one cell class per row kind, wired to the presenter
// where the cell reports taps; form rows go to the forms host.
class ChatCellProvider {
public:
  struct Environment {
    std::function<std::shared_ptr<ChatPresenter>()> presenter;
    std::shared_ptr<ChatFormsHost> forms;
  };

  explicit ChatCellProvider(Environment environment) : env_(std::move(environment)) {}

  // Registers every cell class with the table.
  static void registerCells(ui::TableView& table);
  // The table's data source; once `provider` is gone it answers empty cells.
  static std::shared_ptr<ChatDataSource> makeDataSource(const std::shared_ptr<ui::TableView>& table,
                                                        std::weak_ptr<ChatCellProvider> provider);
  std::shared_ptr<ui::TableViewCell> provideCell(ui::TableView& table, const ui::IndexPath& indexPath,
                                                 const ChatRow& row);

private:
  Environment env_;
};

}  // namespace talvik
