#include "Talvik/ui/chat/ChatFormsHost.hpp"

#include "Talvik/api/AttachmentError.hpp"
#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/client/Session.hpp"
#include "Talvik/core/QueueExecutor.hpp"
#include "Talvik/ui/kit/AlertHelper.hpp"
#include "platform/coding/RawValues.hpp"
#include "platform/dispatch/Queue.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/UUID.hpp"

namespace talvik {

namespace {

void print(const std::string& line) { platform::Console::print(line); }

std::string registerKeys(const std::map<std::string, std::shared_ptr<FormDTO>>& storage) {
  std::string keys;
  for (const auto& [key, form] : storage) keys += (keys.empty() ? "\"" : ", \"") + key + "\"";
  return "[" + keys + "]";
}

// What the backend's acceptance makes of the form, with or without a screen.
void markSubmitted(FormDTO& form, const std::map<std::string, std::string>& displayValues) {
  form.setSubmittedFields(displayValues);
  form.state.send(FormSate::submitted);
}

// Only while the cell still shows `form`: a reused cell shows another row,
// perhaps of the next chat, whose buttons are not this submission's.
void setButtonsEnabledLater(const std::weak_ptr<FormCell>& cell, const std::shared_ptr<FormDTO>& form, bool enabled) {
  runOnMain([cell, form, enabled] {
    auto formCell = cell.lock();
    if (formCell && formCell->form == form) formCell->setButtonsEnabled(enabled);
  });
}

// The session's, so a form on its way stays so on every screen it shows.
std::shared_ptr<SubmittingForms> submittingFormsOf(const ChatScreenServices& services) {
  auto session = services.session ? services.session() : nullptr;
  return session ? session->submittingForms() : std::make_shared<SubmittingForms>();
}

void printFormProcessing(const std::string& formKey, const FormDTO& form, const ChatMessage& message) {
  print("===== FORM PROCESSING =====");
  print("Form KEY: " + formKey);
  print("Form submission ID: " + form.submissionId);
  print("Form message ID: " + message.id());
  print("Form state: " + std::string(platform::coding::caseName(form.state.value())));
  print("Form has fields: " + std::to_string(form.fields.size()));
}

}  // namespace

std::shared_ptr<ChatFormsHost> ChatFormsHost::make(Environment environment) {
  auto host = std::make_shared<ChatFormsHost>(std::move(environment));
  host->submissionEndings_ = host->submitting_->ended().sink(
      [weak = std::weak_ptr<ChatFormsHost>(host)](const std::shared_ptr<FormDTO>& form) {
        if (auto shown = weak.lock()) shown->showOutcome(form);
      });
  return host;
}

ChatFormsHost::ChatFormsHost(Environment environment)
    : env_(std::move(environment)), submitting_(submittingFormsOf(env_.services)) {}

// Form rows -----------------------------------------------------------------

void ChatFormsHost::configure(FormCell& cell, const ChatRow::Form& row) {
  cell.prepareForReuse();
  const auto& form = row.form;
  const auto& message = row.message;
  const std::string formKey =
      "form_" + form->submissionId + "_" + message->id() + "_" + platform::UUID::make().uuidString();
  const FormSate state = form->state.value();
  printFormProcessing(formKey, *form, *message);

  const bool configure = state == FormSate::active || state == FormSate::submitted || state == FormSate::cancelled;
  if (state == FormSate::active) {
    formStateStorage_.clear();
    forgetEndedChats();
    // Answers typed before the row last left the screen.
    if (auto saved = activeFormAnswers_.find(form); saved != activeFormAnswers_.end()) {
      cell.formFields = saved->second;
    }
  } else if (configure) {
    formStateStorage_[formKey] = form;
  }
  if (configure) {
    cell.form = form;
    cell.chatMessage = message;
    cell.containingTableView = env_.tableView;
    cell.buildForm();
  }
  // A reused cell, or a new one, must not offer to send it a second time.
  if (submitting_->contains(form)) cell.setButtonsEnabled(false);
  installFormCallbacks(cell, form, formKey);
}

void ChatFormsHost::installFormCallbacks(FormCell& cell, const std::shared_ptr<FormDTO>& form,
                                         const std::string& formKey) {
  // The cell lives in the screen's table: strong links back would keep the
  // screen, its presenter and the cell alive after the chat closes.
  std::weak_ptr<ChatFormsHost> weakHost = weak_from_this();
  std::weak_ptr<FormCell> cellLink = cell.sharedAs<FormCell>();
  cell.cancelCallback = [weakHost, cellLink, form](const std::shared_ptr<ChatMessage>&) {
    auto host = weakHost.lock();
    auto formCell = cellLink.lock();
    if (host && formCell) host->handleFormCancel(form, formCell);
  };
  cell.submitCallback = [weakHost, cellLink, form, formKey](const std::shared_ptr<ChatMessage>&) {
    auto host = weakHost.lock();
    auto formCell = cellLink.lock();
    if (host && formCell) host->handleFormSubmit(form, formCell, formKey);
  };
}

void ChatFormsHost::didEndDisplaying(ui::TableViewCell& cell) {
  auto* formCell = dynamic_cast<FormCell*>(&cell);
  if (!formCell || !formCell->form || !formCell->chatMessage) return;
  if (formCell->form->state.value() != FormSate::active) return;
  activeFormAnswers_[formCell->form] = formCell->formFields;
}

void ChatFormsHost::forgetEndedChats() {
  const auto session = env_.services.session ? env_.services.session() : nullptr;
  const auto generation = session ? session->chatGeneration().value() : 0;
  if (generation == keptGeneration_) return;
  keptGeneration_ = generation;
  activeFormAnswers_.clear();
  formUploads_.clear();
}

// Cancel and Submit -----------------------------------------------------------

// Prints the register after a form changed, or "none" once the screen is gone.
void ChatFormsHost::afterFormChange(const std::string& heading) {
  std::weak_ptr<ChatFormsHost> weak = weak_from_this();
  platform::dispatch::Queue::main()->asyncAfter(platform::dispatch::seconds(formReloadDelay), [weak, heading] {
    auto host = weak.lock();
    if (!host) {
      print(heading + "none");
      return;
    }
    host->env_.scheduleDataSourceUpdate(host->env_.services.messages());
    print(heading + registerKeys(host->formStateStorage_));
  });
}

void ChatFormsHost::handleFormCancel(const std::shared_ptr<FormDTO>& form, const std::shared_ptr<FormCell>& cell) {
  // A tap right after Submit may come before the buttons go off.
  if (submitting_->contains(form)) return;
  form->state.send(FormSate::cancelled);
  formStateStorage_.clear();
  activeFormAnswers_.erase(form);
  formUploads_.erase(form);
  ChatAPI::triggerDialogue(TriggerDialogueRequest{form->cancelDialogueId});
  cell->buildForm();
  afterFormChange("After cancel, form states: ");
}

void ChatFormsHost::handleFormSubmit(const std::shared_ptr<FormDTO>& form, const std::shared_ptr<FormCell>& cell,
                                     const std::string& formKey) {
  print("Submit button callback");
  // A cell may still hold a form the backend has already accepted, and a
  // second tap may come before the buttons go off.
  if (form->state.value() == FormSate::submitted || submitting_->contains(form)) return;
  std::weak_ptr<FormCell> weakCell = cell;
  setButtonsEnabledLater(weakCell, form, false);
  submitting_->start(form);
  formStateStorage_.clear();
  const std::string messageId = cell->chatMessage ? cell->chatMessage->id() : "";
  std::weak_ptr<ChatFormsHost> weak = weak_from_this();
  auto& uploads = formUploads_[form];
  if (!uploads) uploads = std::make_shared<FormSubmission::Uploads>();
  // What follows the outcome belongs to the chat the form was answered in.
  const auto chat = FormSubmission::Chat::open();
  FormSubmission::start(
      form, messageId, cell->collectedValues(),
      [weak, weakCell, form, messageId, formKey, chat,
       submitting = submitting_](const FormSubmission::Success& success) {
        // The backend has the answers: the form follows it even when the
        // screen, the row's cell or the chat is gone by now.
        if (auto host = weak.lock()) {
          host->handleFormSubmitSuccess(form, weakCell.lock(), messageId, success, formKey, chat.isOpen());
        } else {
          markSubmitted(*form, success.displayValues);
          submitting->end(form);
          if (chat.isOpen()) ChatAPI::triggerDialogue(TriggerDialogueRequest{form->submitDialogueId});
        }
      },
      [weak, weakCell, form, chat, submitting = submitting_](const Error& error) {
        print("Form submission failed: " + error.description());
        auto host = weak.lock();
        if (!host) return submitting->end(form);
        // A failure in a chat that has ended shows nothing: the next chat's
        // screen has no part in it, and the ended one cannot send it again.
        // Nor does one of a form the backend took meanwhile.
        if (chat.isOpen() && form->state.value() != FormSate::submitted) {
          host->handleFormSubmitFailure(form, weakCell.lock(), error);
        } else {
          host->submissionEnded(form);
          setButtonsEnabledLater(weakCell, form, true);
        }
      },
      uploads, env_.outgoing ? env_.outgoing() : nullptr);
}

void ChatFormsHost::handleFormSubmitSuccess(const std::shared_ptr<FormDTO>& form, const std::shared_ptr<FormCell>& cell,
                                            const std::string& /*messageId*/, const FormSubmission::Success& success,
                                            const std::string& formKey, bool chatOpen) {
  const bool withUploads = success.withUploads;
  setButtonsEnabledLater(cell, form, true);
  markSubmitted(*form, success.displayValues);
  activeFormAnswers_.erase(form);
  formUploads_.erase(form);
  // The cell may show another row by now; it then keeps what it shows.
  if (cell && cell->form == form) cell->buildForm();
  submissionEnded(form);
  print(std::string(withUploads ? "Form with images submitted successfully, formKey: "
                                : "Form submitted successfully, formKey: ") +
        formKey);
  // The register and the table are the open chat's now.
  if (!chatOpen) {
    print("Form submitted in a chat that has ended, formKey: " + formKey);
    return;
  }
  if (form->state.value() == FormSate::submitted) {
    formStateStorage_[formKey] = form;
    print(std::string(withUploads ? "Form with images submitted, storing state for key: "
                                  : "Form submitted, storing state for key: ") +
          formKey);
  }
  ChatAPI::triggerDialogue(TriggerDialogueRequest{form->submitDialogueId});
  afterFormChange(withUploads ? "After image submit, form states: " : "After submit, form states: ");
}

void ChatFormsHost::handleFormSubmitFailure(const std::shared_ptr<FormDTO>& form, const std::shared_ptr<FormCell>& cell,
                                            const std::optional<Error>& error) {
  // The answers stay in the cell, so Submit sends them again.
  submissionEnded(form);
  if (cell && cell->form == form) cell->setButtonsEnabled(true);
  AlertHelper::showOkAlert("Failed to submit form", failureAdvice(error));
}

void ChatFormsHost::submissionEnded(const std::shared_ptr<FormDTO>& form) { submitting_->end(form); }

// The row may have been given another cell while the form was on its way,
// and the data refresh leaves an unchanged row's cell as it is.
void ChatFormsHost::showOutcome(const std::shared_ptr<FormDTO>& form) {
  if (!env_.tableView) return;
  for (const auto& shown : env_.tableView->visibleCells()) {
    auto* cell = dynamic_cast<FormCell*>(shown.get());
    if (!cell || cell->form != form) continue;
    cell->setButtonsEnabled(true);
    if (form->state.value() != FormSate::active) cell->buildForm();
  }
}

// Trying again cannot help a file over the limit: the user needs another file.
std::string ChatFormsHost::failureAdvice(const std::optional<Error>& error) {
  const auto* attachment = error ? error->as<AttachmentError>() : nullptr;
  if (attachment && attachment->errorCase == AttachmentError::Case::fileTooLarge) {
    return std::string(AttachmentRequest::payloadTooLargeText) +
           " Your answers are kept: choose a smaller file and submit again.";
  }
  return "Your answers are kept. Please try again.";
}

}  // namespace talvik
