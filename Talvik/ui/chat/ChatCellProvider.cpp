#include "Talvik/ui/chat/ChatCellProvider.hpp"

#include "Talvik/core/SentryHelper.hpp"
#include "Talvik/ui/cells/AttachmentCell.hpp"
#include "Talvik/ui/cells/ButtonGroupCell.hpp"
#include "Talvik/ui/cells/ImageCarouselCell.hpp"
#include "Talvik/ui/cells/IncomingMessageCell.hpp"
#include "Talvik/ui/cells/SentMessageCell.hpp"
#include "Talvik/ui/cells/SystemMessageCell.hpp"
#include "Talvik/ui/cells/TypingIndicatorCell.hpp"
#include "Talvik/ui/cells/VideoCell.hpp"
#include "Talvik/ui/chat/ChatSnapshotBuilder.hpp"
#include "platform/ui/app/Error.hpp"

namespace talvik {

namespace {

// Dequeues the cell registered under the class's own name; a failure is
// reported and answers nothing, so the caller falls back to an empty cell.
template <class Cell>
std::shared_ptr<Cell> dequeueCell(const std::string& className, ui::TableView& table, const ui::IndexPath& indexPath) {
  if (auto cell = std::dynamic_pointer_cast<Cell>(table.dequeueReusableCell(className, indexPath))) return cell;
  SentryHelper::reportError(Error(ui::Error{"ChatViewController", -1, "Failed to dequeue cell of type " + className}),
                            {{"component", "ChatViewController"}, {"method", "makeDataSource"}},
                            {{"identifier", className}, {"indexPath", indexPath.description()}});
  return nullptr;
}

std::string rowDescription(const ChatRow& row) {
  static const char* names[] = {"attachment", "buttonGroup", "imageGroup",   "message",
                                "video",      "form",        "eventMessage", "typingPlaceholder"};
  return names[row.value.index()];
}

// Attaches the presenter to a cell that reports taps.
template <class Cell>
void connect(Cell& cell, const std::shared_ptr<ChatPresenter>& presenter) {
  cell.delegate = std::weak_ptr<ChatInteractionDelegate>(presenter);
}

void configureSentMessage(SentMessageCell& cell, const ChatMessage& message) {
  if (message.text && !message.text->empty()) {
    cell.configure(*message.text);
    return;
  }
  // A reused cell must not keep the text of the row it showed before.
  cell.messageLabel()->setAttributedText(std::nullopt);
  cell.messageLabel()->setText(std::nullopt);
}

}  // namespace

void ChatCellProvider::registerCells(ui::TableView& table) {
  table.registerClass<AttachmentCell>("AttachmentCell");
  table.registerClass<ButtonGroupCell>("ButtonGroupCell");
  table.registerClass<ImageCarouselCell>("ImageCarouselCell");
  table.registerClass<IncomingMessageCell>("IncomingMessageCell");
  table.registerClass<SentMessageCell>("SentMessageCell");
  table.registerClass<TypingIndicatorCell>("TypingIndicatorCell");
  table.registerClass<VideoCell>("VideoCell");
  table.registerClass<SystemMessageCell>("SystemMessageCell");
  table.registerClass<FormCell>("FormCell");
}

std::shared_ptr<ChatDataSource> ChatCellProvider::makeDataSource(const std::shared_ptr<ui::TableView>& table,
                                                                 std::weak_ptr<ChatCellProvider> provider) {
  auto dataSource = std::make_shared<ChatDataSource>(
      table,
      [provider = std::move(provider)](ui::TableView& shown, const ui::IndexPath& indexPath, const ChatRow& row) {
        if (auto cells = provider.lock()) return cells->provideCell(shown, indexPath, row);
        auto cell = ui::TableViewCell::make();
        cell->setBackgroundColor(ui::Color::clear());
        cell->contentView()->setBackgroundColor(ui::Color::clear());
        return cell;
      });
  dataSource->setDefaultRowAnimation(ui::RowAnimation::fade);
  return dataSource;
}

std::shared_ptr<ui::TableViewCell> ChatCellProvider::provideCell(ui::TableView& table, const ui::IndexPath& indexPath,
                                                                 const ChatRow& row) {
  SentryHelper::addBreadcrumb("Dequeuing cell for row type: " + rowDescription(row));
  const auto presenter = env_.presenter();
  std::shared_ptr<ui::TableViewCell> result;
  std::visit(
      [&](const auto& payload) {
        using Payload = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<Payload, ChatRow::Message>) {
          if (payload.message->isFromUser) {
            auto cell = dequeueCell<SentMessageCell>("SentMessageCell", table, indexPath);
            if (cell) configureSentMessage(*cell, *payload.message);
            result = cell;
          } else {
            auto cell = dequeueCell<IncomingMessageCell>("IncomingMessageCell", table, indexPath);
            if (cell) {
              cell->chatMessage = payload.message;
              cell->updateMessageText(*payload.message);
              cell->updateSources(*payload.message);
            }
            result = cell;
          }
        } else if constexpr (std::is_same_v<Payload, ChatRow::EventMessage>) {
          auto cell = dequeueCell<SystemMessageCell>("SystemMessageCell", table, indexPath);
          if (cell) cell->configure(payload.message);
          result = cell;
        } else if constexpr (std::is_same_v<Payload, ChatRow::ImageGroup>) {
          auto cell = dequeueCell<ImageCarouselCell>("ImageCarouselCell", table, indexPath);
          if (cell) {
            connect(*cell, presenter);
            cell->configure(payload.images, payload.size);
          }
          result = cell;
        } else if constexpr (std::is_same_v<Payload, ChatRow::ButtonGroup>) {
          auto cell = dequeueCell<ButtonGroupCell>("ButtonGroupCell", table, indexPath);
          if (cell) {
            connect(*cell, presenter);
            cell->configure(payload.buttons, payload.message);
          }
          result = cell;
        } else if constexpr (std::is_same_v<Payload, ChatRow::AttachmentRow>) {
          auto cell = dequeueCell<AttachmentCell>("AttachmentCell", table, indexPath);
          if (cell) {
            connect(*cell, presenter);
            cell->state = payload.attachmentState;
            const auto& state = payload.attachmentState.value;
            if (const auto* content = std::get_if<AttachmentCellState::Content>(&state)) {
              cell->configureContent(content->attachment);
            } else if (const auto* uploading = std::get_if<AttachmentCellState::Uploading>(&state)) {
              cell->configureUploading(uploading->previewImage);
            } else {
              cell->configureUploadFailed();
            }
          }
          result = cell;
        } else if constexpr (std::is_same_v<Payload, ChatRow::Video>) {
          auto cell = dequeueCell<VideoCell>("VideoCell", table, indexPath);
          if (cell) {
            connect(*cell, presenter);
            cell->configure(payload.url);
          }
          result = cell;
        } else if constexpr (std::is_same_v<Payload, ChatRow::TypingPlaceholder>) {
          auto cell = dequeueCell<TypingIndicatorCell>("TypingIndicatorCell", table, indexPath);
          if (cell) cell->animateIn();
          result = cell;
        } else {
          auto cell = dequeueCell<FormCell>("FormCell", table, indexPath);
          if (cell) env_.forms->configure(*cell, payload);
          result = cell;
        }
      },
      row.value);
  return result ? result : ChatDataSource::makeFallbackCell();
}

}  // namespace talvik
