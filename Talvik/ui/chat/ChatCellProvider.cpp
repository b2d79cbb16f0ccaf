/*
 * Turns a chat row into a table cell. The data source built here hands each row to provideCell,
 * where a visitor picks the cell class by the row's variant alternative, dequeues it and fills it
 * from the payload. A failed dequeue travels back as null, and provideCell swaps in a fallback
 * cell. Dequeuing goes by Cell::identifier, so registerCells has to run on the table first, with
 * the same strings as those identifiers.
 */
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
  // The cast makes a cell of another class under this name count as a failure, just like a null
  // from the table.
  if (auto cell = std::dynamic_pointer_cast<Cell>(table.dequeueReusableCell(className, indexPath))) return cell;
  SentryHelper::reportError(Error(ui::Error{"ChatViewController", -1, "Failed to dequeue cell of type " + className}),
                            {{"component", "ChatViewController"}, {"method", "makeDataSource"}},
                            {{"identifier", className}, {"indexPath", indexPath.description()}});
  return nullptr;
}

std::string rowDescription(const ChatRow& row) {
  // Indexed by the variant's position, so the order must follow the alternatives of
  // ChatRow::value: index 3 gives "message". A ninth alternative needs its name here too, or the
  // lookup reads past the end.
  static const char* names[] = {"attachment", "buttonGroup", "imageGroup",   "message",
                                "video",      "form",        "eventMessage", "typingPlaceholder"};
  return names[row.value.index()];
}

// Missing text and empty text are treated alike: both clear the label instead of configuring the
// cell.
void configureSentMessage(SentMessageCell& cell, const ChatMessage& message) {
  if (message.text && !message.text->empty()) {
    cell.configure(*message.text);
    return;
  }
  // A reused cell must not keep the text of the row it showed before.
  cell.messageLabel()->setAttributedText(std::nullopt);
  cell.messageLabel()->setText(std::nullopt);
}

void configureAttachment(AttachmentCell& cell, const AttachmentCellState& attachmentState) {
  cell.state = attachmentState;
  const auto& state = attachmentState.value;
  if (const auto* content = std::get_if<AttachmentCellState::Content>(&state)) {
    cell.configureContent(content->attachment);
  } else if (const auto* uploading = std::get_if<AttachmentCellState::Uploading>(&state)) {
    cell.configureUploading(uploading->previewImage);
  } else {
    // Whatever is neither Content nor Uploading ends here, so a newly added state would show as a
    // failed upload until it gets its own branch.
    cell.configureUploadFailed();
  }
}

// One row's cell: dequeued under its class's name and filled from the row's
// payload; a cell that reports taps is attached to the presenter first.
class RowCellMaker {
public:
  // Table, index path and forms host are held by reference. The maker must therefore not outlive
  // the call that builds it; provideCell uses it as a temporary inside one std::visit.
  RowCellMaker(ui::TableView& table, const ui::IndexPath& indexPath, std::shared_ptr<ChatPresenter> presenter,
               const std::shared_ptr<ChatFormsHost>& forms)
      : table_(table), indexPath_(indexPath), presenter_(std::move(presenter)), forms_(forms) {}

  // The one row kind with two cell classes, chosen by who wrote the message. Each overload returns
  // the base cell pointer because std::visit needs a single result type.
  std::shared_ptr<ui::TableViewCell> operator()(const ChatRow::Message& row) const {
    if (row.message->isFromUser) {
      return filled<SentMessageCell>([&](auto& cell) { configureSentMessage(cell, *row.message); });
    }
    return filled<IncomingMessageCell>([&](auto& cell) {
      cell.chatMessage = row.message;
      cell.updateMessageText(*row.message);
      cell.updateSources(*row.message);
    });
  }
  std::shared_ptr<ui::TableViewCell> operator()(const ChatRow::EventMessage& row) const {
    return filled<SystemMessageCell>([&](auto& cell) { cell.configure(row.message); });
  }
  std::shared_ptr<ui::TableViewCell> operator()(const ChatRow::ImageGroup& row) const {
    return tappable<ImageCarouselCell>([&](auto& cell) { cell.configure(row.images, row.size); });
  }
  std::shared_ptr<ui::TableViewCell> operator()(const ChatRow::ButtonGroup& row) const {
    return tappable<ButtonGroupCell>([&](auto& cell) { cell.configure(row.buttons, row.message); });
  }
  std::shared_ptr<ui::TableViewCell> operator()(const ChatRow::AttachmentRow& row) const {
    return tappable<AttachmentCell>([&](auto& cell) { configureAttachment(cell, row.attachmentState); });
  }
  std::shared_ptr<ui::TableViewCell> operator()(const ChatRow::Video& row) const {
    return tappable<VideoCell>([&](auto& cell) { cell.configure(row.url); });
  }
  // The entrance animation starts again whenever the table asks for this row's cell, not just when
  // the row is first added.
  std::shared_ptr<ui::TableViewCell> operator()(const ChatRow::TypingPlaceholder&) const {
    return filled<TypingIndicatorCell>([](auto& cell) { cell.animateIn(); });
  }
  // The forms host does the filling, and no delegate is set on this path.
  std::shared_ptr<ui::TableViewCell> operator()(const ChatRow::Form& row) const {
    return filled<FormCell>([&](auto& cell) { forms_->configure(cell, row); });
  }

private:
  // Runs `fill` only on a cell that was really dequeued, so the fill lambdas can take a reference
  // and skip null checks. Null is passed on to provideCell.
  template <class Cell, class Fill>
  std::shared_ptr<Cell> filled(Fill fill) const {
    auto cell = dequeueCell<Cell>(Cell::identifier, table_, indexPath_);
    if (cell) fill(*cell);
    return cell;
  }
  template <class Cell, class Fill>
  std::shared_ptr<Cell> tappable(Fill fill) const {
    return filled<Cell>([&](Cell& cell) {
      // Set on every dequeue, since a reused cell may still carry an earlier delegate. It is weak,
      // so a cell waiting for reuse does not keep the presenter alive.
      cell.delegate = std::weak_ptr<ChatInteractionDelegate>(presenter_);
      fill(cell);
    });
  }

  ui::TableView& table_;
  const ui::IndexPath& indexPath_;
  std::shared_ptr<ChatPresenter> presenter_;
  const std::shared_ptr<ChatFormsHost>& forms_;
};

}  // namespace

// Nine classes serve eight row kinds, because a message row needs both the sent and the incoming
// cell. A new cell class must be added here before a row can use it.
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
        // The lock keeps the provider, and with it the forms host that the visitor refers to,
        // alive until the cell is filled. Without a provider the row gets a transparent blank cell
        // made outside the reuse pool.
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
  // Left before the dequeue, so that an error reported from dequeueCell is preceded by the kind of
  // row that caused it.
  SentryHelper::addBreadcrumb("Dequeuing cell for row type: " + rowDescription(row));
  // The presenter is asked for anew with each cell, so a replaced presenter reaches the cells
  // provided from then on.
  auto result = std::visit(RowCellMaker(table, indexPath, env_.presenter(), env_.forms), row.value);
  return result ? result : ChatDataSource::makeFallbackCell();
}

}  // namespace talvik
