/*
 * Builds the table cell for a chat row by visiting the row's variant, dequeuing the matching cell
 * class and filling it from the payload. Cells that report taps get the presenter as their
 * delegate, while form rows take a longer path through provideFormCell. That path shares two maps
 * with the form handlers: finished forms by key, and unsent answers by message id. Answers are
 * saved when an active form leaves the screen and put back when its row is built again.
 */
#include "Talvik/core/SentryHelper.hpp"
#include "Talvik/ui/cells/AttachmentCell.hpp"
#include "Talvik/ui/cells/ButtonGroupCell.hpp"
#include "Talvik/ui/cells/ImageCarouselCell.hpp"
#include "Talvik/ui/cells/IncomingMessageCell.hpp"
#include "Talvik/ui/cells/SentMessageCell.hpp"
#include "Talvik/ui/cells/SystemMessageCell.hpp"
#include "Talvik/ui/cells/TypingIndicatorCell.hpp"
#include "Talvik/ui/cells/VideoCell.hpp"
#include "Talvik/ui/chat/ChatViewController.hpp"
#include "platform/coding/RawValues.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/UUID.hpp"
#include "platform/ui/Error.hpp"

// The cell provider: one cell class per row kind, wired to the presenter
// where the cell reports taps, and the form rows with their callbacks.

namespace talvik {

namespace {

void print(const std::string& line) { platform::Console::print(line); }

// Dequeues the cell registered under the class's own name; a failure is
// reported and answers nothing, so the caller falls back to an empty cell.
template <class Cell>
std::shared_ptr<Cell> dequeueCell(const std::string& className, ui::TableView& table,
                                  const ui::IndexPath& indexPath) {
  // The cast also yields null when the table returns a cell of another class, so a wrong
  // registration is reported the same way as a missing cell.
  if (auto cell = std::dynamic_pointer_cast<Cell>(table.dequeueReusableCell(className, indexPath))) return cell;
  SentryHelper::reportError(Error(ui::Error{"ChatViewController", -1, "Failed to dequeue cell of type " + className}),
                            {{"component", "ChatViewController"}, {"method", "makeDataSource"}},
                            {{"identifier", className}, {"indexPath", indexPath.description()}});
  return nullptr;
}

std::string rowDescription(const ChatRow& row) {
  // The order must match the alternatives of the row variant, because index() picks the name:
  // index 0 gives "attachment". A new alternative needs its name at the same position, or the
  // lookup gives a wrong name or reads past the end.
  static const char* names[] = {"attachment", "buttonGroup", "imageGroup", "message",
                                "video",      "form",        "eventMessage", "typingPlaceholder"};
  return names[row.value.index()];
}

// Attaches the presenter to a cell that reports taps.
template <class Cell>
void connect(Cell& cell, const std::shared_ptr<ChatPresenter>& presenter) {
  // The link is weak, so a cell waiting for reuse does not keep the presenter alive.
  cell.delegate = std::weak_ptr<ChatInteractionDelegate>(presenter);
}

void configureSentMessage(SentMessageCell& cell, const ChatMessage& message) {
  // Missing text and empty text are treated alike: both clear the label below.
  if (message.text && !message.text->empty()) {
    cell.configure(*message.text);
    return;
  }
  // A reused cell must not keep the text of the row it showed before.
  cell.messageLabel()->setAttributedText(std::nullopt);
  cell.messageLabel()->setText(std::nullopt);
}

}  // namespace

// Each branch stores its cell in result, which stays null when the dequeue fails. The single check
// at the end then supplies the fallback, so the branches need not handle that case beyond skipping
// the configuration.
std::shared_ptr<ui::TableViewCell> ChatViewController::provideCell(ui::TableView& table,
                                                                   const ui::IndexPath& indexPath, const ChatRow& row) {
  SentryHelper::addBreadcrumb("Dequeuing cell for row type: " + rowDescription(row));
  auto fallback = [] { return ChatDataSource::makeFallbackCell(); };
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
            // The delegate is set on every dequeue, before the content, so a reused cell points at
            // the current presenter.
            connect(*cell, presenter_);
            cell->configure(payload.images, payload.size);
          }
          result = cell;
        } else if constexpr (std::is_same_v<Payload, ChatRow::ButtonGroup>) {
          auto cell = dequeueCell<ButtonGroupCell>("ButtonGroupCell", table, indexPath);
          if (cell) {
            connect(*cell, presenter_);
            cell->configure(payload.buttons, payload.message);
          }
          result = cell;
        } else if constexpr (std::is_same_v<Payload, ChatRow::AttachmentRow>) {
          auto cell = dequeueCell<AttachmentCell>("AttachmentCell", table, indexPath);
          if (cell) {
            connect(*cell, presenter_);
            // The cell keeps the state itself, and the layout is then chosen from the same
            // payload. Whatever is neither content nor uploading is drawn as a failed upload, so a
            // newly added state would appear as failed until it gets its own branch.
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
            connect(*cell, presenter_);
            cell->configure(payload.url);
          }
          result = cell;
        } else if constexpr (std::is_same_v<Payload, ChatRow::TypingPlaceholder>) {
          auto cell = dequeueCell<TypingIndicatorCell>("TypingIndicatorCell", table, indexPath);
          // Runs on each dequeue, so the animation starts again when the row comes back on screen.
          if (cell) cell->animateIn();
          result = cell;
        } else {
          // Takes whatever payload has no branch above. Since provideFormCell expects a form row,
          // a new row kind without its own branch would normally stop the build here.
          result = provideFormCell(table, indexPath, payload);
        }
      },
      row.value);
  return result ? result : fallback();
}

// Returns null when no cell can be dequeued, which provideCell turns into the fallback. Otherwise
// the form's state decides whether the cell is built and what happens to the register of finished
// forms.
std::shared_ptr<ui::TableViewCell> ChatViewController::provideFormCell(ui::TableView& table,
                                                                       const ui::IndexPath& indexPath,
                                                                       const ChatRow::Form& row) {
  auto cell = dequeueCell<FormCell>("FormCell", table, indexPath);
  if (!cell) return nullptr;
  // Has to come before the assignments below, so that its reset cannot wipe the restored answers
  // or the new form.
  cell->prepareForReuse();
  const auto& form = row.form;
  const auto& message = row.message;
  // The fresh UUID gives each call its own key, even for the same form and message. The key
  // therefore names one build of the row and cannot be worked out again later; the submit callback
  // has to carry it.
  const std::string formKey =
      "form_" + form->submissionId + "_" + message->id() + "_" + platform::UUID::make().uuidString();
  // Read once, so that the log and the decisions below agree on one value.
  const FormSate state = form->state.value();
  print("===== FORM PROCESSING =====");
  print("Form KEY: " + formKey);
  print("Form submission ID: " + form->submissionId);
  print("Form message ID: " + message->id());
  print("Form state: " + std::string(platform::coding::caseName(state)));
  print("Form has fields: " + std::to_string(form->fields.size()));

  // In other states the cell gets its callbacks but no form, message or table.
  const bool configure = state == FormSate::active || state == FormSate::submitted || state == FormSate::cancelled;
  if (state == FormSate::active) {
    // Building an active form empties the register. If form A is submitted and stored, building
    // active form B leaves the register empty, and building A's row again adds A under a new key.
    formStateStorage_.clear();
    // Answers typed before the row last left the screen.
    if (auto saved = activeFormAnswers_.find(message->id()); saved != activeFormAnswers_.end()) {
      // Set before buildForm, so the saved answers are in place when the fields are built.
      cell->formFields = saved->second;
    }
  } else if (configure) {
    formStateStorage_[formKey] = form;
  }
  if (configure) {
    cell->form = form;
    cell->chatMessage = message;
    cell->containingTableView = tableView_;
    // Comes last, once the form, message and table it may rely on are set.
    cell->buildForm();
  }
  installFormCallbacks(*cell, form, formKey);
  return cell;
}

void ChatViewController::installFormCallbacks(FormCell& cell, const std::shared_ptr<FormDTO>& form,
                                              const std::string& formKey) {
  // The cell lives in the screen's table: strong links back would keep the
  // screen, its presenter and the cell alive after the chat closes.
  std::weak_ptr<ChatViewController> weakScreen = weakSelf();
  std::weak_ptr<FormCell> cellLink = cell.sharedAs<FormCell>();
  // The form is captured strongly and comes from the row, so Cancel acts on the form these
  // callbacks were installed for. The message passed in is not used. Once the screen or the cell
  // is gone, the callback does nothing.
  cell.cancelCallback = [weakScreen, cellLink, form](const std::shared_ptr<ChatMessage>&) {
    auto screen = weakScreen.lock();
    auto formCell = cellLink.lock();
    if (screen && formCell) screen->handleFormCancel(form, formCell);
  };
  // Carries the key of this build to the submission, where it becomes the register key after
  // success.
  cell.submitCallback = [weakScreen, cellLink, form, formKey](const std::shared_ptr<ChatMessage>&) {
    auto screen = weakScreen.lock();
    auto formCell = cellLink.lock();
    if (screen && formCell) screen->handleFormSubmit(form, formCell, formKey);
  };
}

// Saves the answers under the message id, where provideFormCell looks them up. Finished forms are
// skipped: Cancel and a successful submit erase their entry, and saving here would bring it back.
void ChatViewController::didEndDisplaying(ui::TableView&, ui::TableViewCell& cell, const ui::IndexPath&) {
  auto* formCell = dynamic_cast<FormCell*>(&cell);
  if (!formCell || !formCell->form || !formCell->chatMessage) return;
  if (formCell->form->state.value() != FormSate::active) return;
  activeFormAnswers_[formCell->chatMessage->id()] = formCell->formFields;
}

}  // namespace talvik
