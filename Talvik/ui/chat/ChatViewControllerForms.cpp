/*
 * Carries a form from Cancel or Submit to its final state and brings the conversation up to date.
 * Submit hands the collected values to FormSubmission, whose callbacks mark the form submitted or
 * re-enable its buttons for another try. Both outcomes that finish a form clear its saved answers
 * and uploads, trigger the follow-up dialogue and schedule a delayed reload. The register of
 * finished forms, the saved answers and the uploads are shared with the code that builds form
 * cells.
 */
#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/client/AlertHelper.hpp"
#include "Talvik/client/Session.hpp"
#include "Talvik/core/QueueExecutor.hpp"
#include "Talvik/ui/chat/ChatViewController.hpp"
#include "Talvik/ui/chat/FormSubmission.hpp"
#include "platform/dispatch/Queue.hpp"
#include "platform/foundation/Console.hpp"

// Forms inside the conversation: the register of finished forms, Cancel,
// Submit and the reloads that follow them.

namespace talvik {

namespace {

void print(const std::string& line) { platform::Console::print(line); }

std::string registerKeys(const std::map<std::string, std::shared_ptr<FormDTO>>& storage) {
  std::string keys;
  // Keys come out in map order, quoted and separated by commas: a and b give ["a", "b"], and an
  // empty register gives [].
  for (const auto& [key, form] : storage) keys += (keys.empty() ? "\"" : ", \"") + key + "\"";
  return "[" + keys + "]";
}

// What the backend's acceptance makes of the form, with or without a screen.
void markSubmitted(FormDTO& form, const std::map<std::string, std::string>& displayValues) {
  // The values go in before the state is sent, so whoever reacts to the submitted state already
  // finds them.
  form.setSubmittedFields(displayValues);
  form.state.send(FormSate::submitted);
}

// Defers the change to the main queue and holds the cell weakly, so a cell released in the
// meantime is skipped.
void setButtonsEnabledLater(const std::weak_ptr<FormCell>& cell, bool enabled) {
  runOnMain([cell, enabled] {
    if (auto formCell = cell.lock()) formCell->setButtonsEnabled(enabled);
  });
}

}  // namespace

void ChatViewController::logFormStates(const std::string& heading) const {
  print(heading + registerKeys(formStateStorage_));
}

namespace {

// Prints the register after a form changed, or "none" once the screen is gone.
void afterFormChange(const std::weak_ptr<ChatViewController>& weak, const std::string& heading) {
  // The register is read when the delay ends, not when this is called, so the printed keys include
  // what was stored or cleared in between.
  platform::dispatch::Queue::main()->asyncAfter(
      platform::dispatch::seconds(ChatViewController::formReloadDelay), [weak, heading] {
        auto screen = weak.lock();
        if (!screen) {
          print(heading + "none");
          return;
        }
        screen->scheduleDataSourceUpdate(Session::shared()->messages());
        print(heading + registerKeys(screen->formStateStorage()));
      });
}

}  // namespace

// The state changes before buildForm, so the cell is rebuilt as cancelled. The form is not stored
// in the register here; that happens when provideFormCell next builds its row.
void ChatViewController::handleFormCancel(const std::shared_ptr<FormDTO>& form, const std::shared_ptr<FormCell>& cell) {
  form->state.send(FormSate::cancelled);
  formStateStorage_.clear();
  // Saved answers and uploads are filed by message id, so without a message there is nothing to
  // look up.
  if (cell->chatMessage) {
    activeFormAnswers_.erase(cell->chatMessage->id());
    formUploads_.erase(cell->chatMessage->id());
  }
  ChatAPI::triggerDialogue(TriggerDialogueRequest{form->cancelDialogueId});
  cell->buildForm();
  afterFormChange(weakSelf(), "After cancel, form states: ");
}

void ChatViewController::handleFormSubmit(const std::shared_ptr<FormDTO>& form, const std::shared_ptr<FormCell>& cell,
                                          const std::string& formKey) {
  print("Submit button callback");
  std::weak_ptr<FormCell> weakCell = cell;
  setButtonsEnabledLater(weakCell, false);
  formStateStorage_.clear();
  const std::string messageId = cell->chatMessage ? cell->chatMessage->id() : "";
  std::weak_ptr<ChatViewController> weak = weakSelf();
  // The uploads object is created on the first attempt and stays after a failure, so a second
  // attempt for the same message passes the same one. Success and Cancel remove it.
  auto& uploads = formUploads_[messageId];
  if (!uploads) uploads = std::make_shared<FormSubmission::Uploads>();
  // The values are collected now, so later edits or reuse of the cell do not change what is sent.
  // The callbacks hold the screen and cell weakly but the form strongly, since its state must
  // still be updated after the chat closes.
  FormSubmission::start(
      form, messageId, cell->collectedValues(),
      [weak, weakCell, form, messageId, formKey](const FormSubmission::Success& success) {
        // The backend has the answers: the form follows it even when the
        // screen or the row's cell is gone by now.
        if (auto screen = weak.lock()) {
          screen->handleFormSubmitSuccess(form, weakCell.lock(), messageId, success.displayValues, formKey,
                                          success.withUploads);
        } else {
          // Without a screen there is no register or row to update, so only the form's state and
          // the follow-up dialogue remain.
          markSubmitted(*form, success.displayValues);
          ChatAPI::triggerDialogue(TriggerDialogueRequest{form->submitDialogueId});
        }
      },
      [weak, weakCell](const Error& error) {
        print("Form submission failed: " + error.description());
        if (auto screen = weak.lock()) screen->handleFormSubmitFailure(weakCell.lock());
      },
      uploads);
}

// The cell may be null if it was released during the submission; the form and the stored data are
// updated all the same.
void ChatViewController::handleFormSubmitSuccess(const std::shared_ptr<FormDTO>& form,
                                                 const std::shared_ptr<FormCell>& cell, const std::string& messageId,
                                                 const std::map<std::string, std::string>& displayValues,
                                                 const std::string& formKey, bool withUploads) {
  if (cell) setButtonsEnabledLater(cell, true);
  markSubmitted(*form, displayValues);
  // Uses the id captured when Submit was pressed, because the cell may belong to another message
  // by now.
  activeFormAnswers_.erase(messageId);
  formUploads_.erase(messageId);
  // The cell may show another row by now; it then keeps what it shows.
  if (cell && cell->form == form) cell->buildForm();
  print(std::string(withUploads ? "Form with images submitted successfully, formKey: "
                                : "Form submitted successfully, formKey: ") +
        formKey);
  // Something reacting to the state just sent may have changed it again, so the form is stored
  // only if it still reads as submitted.
  if (form->state.value() == FormSate::submitted) {
    formStateStorage_[formKey] = form;
    print(std::string(withUploads ? "Form with images submitted, storing state for key: "
                                  : "Form submitted, storing state for key: ") +
          formKey);
  }
  ChatAPI::triggerDialogue(TriggerDialogueRequest{form->submitDialogueId});
  afterFormChange(weakSelf(), withUploads ? "After image submit, form states: " : "After submit, form states: ");
}

void ChatViewController::handleFormSubmitFailure(const std::shared_ptr<FormCell>& cell) {
  // The answers stay in the cell, so Submit sends them again.
  if (cell) cell->setButtonsEnabled(true);
  // Appears even when the cell is gone, as long as the screen still exists, because the caller
  // checks the screen first.
  AlertHelper::showAlert("Your answers are kept. Please try again.", "Failed to submit form",
                         ui::AlertControllerStyle::alert,
                         {AlertHelper::AlertButton("OK", ui::AlertActionStyle::default_)});
}

void ChatViewController::reloadAfterAppearing() {
  reloadFromSession();
  // An empty conversation has no last message to scroll to.
  if (Session::shared()->messages().empty()) return;
  // The strong capture keeps the screen alive until the delayed scroll has run.
  platform::dispatch::Queue::main()->asyncAfter(platform::dispatch::seconds(appearScrollDelay),
                                                [screen = self()] { screen->scrollToBottom(true); });
}

}  // namespace talvik
