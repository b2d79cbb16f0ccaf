#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Talvik/client/ChatRow.hpp"
#include "Talvik/client/OutgoingQueue.hpp"
#include "Talvik/client/SubmittingForms.hpp"
#include "Talvik/core/Error.hpp"
#include "Talvik/model/settings/FormDTO.hpp"
#include "Talvik/ui/chat/ChatScreenServices.hpp"
#include "Talvik/ui/chat/FormSubmission.hpp"
#include "Talvik/ui/forms/FormCell.hpp"
#include "platform/reactive/AnyCancellable.hpp"
#include "platform/ui/lists/TableView.hpp"

namespace talvik {

// The forms inside the conversation: the form rows' cells and their Cancel
// and Submit, the register of finished forms, what the user typed into an
// active form while its row is off screen, and a failed submission's uploads
// so a retry sends only what is missing. Owned by the chat screen; delayed
// steps and the cells' callbacks hold it weakly.
class ChatFormsHost : public std::enable_shared_from_this<ChatFormsHost> {
public:
  using FormAnswers = std::map<std::string, std::optional<FormCell::FieldValue>>;
  static constexpr double formReloadDelay = 0.1;

  struct Environment {
    ChatScreenServices services;
    std::shared_ptr<ui::TableView> tableView;
    std::function<void(const MessageList&)> scheduleDataSourceUpdate;
    // The line what the user sends takes, where a submission waits its turn.
    std::function<std::shared_ptr<OutgoingQueue>()> outgoing;
  };

  static std::shared_ptr<ChatFormsHost> make(Environment environment);
  explicit ChatFormsHost(Environment environment);
  ChatFormsHost(const ChatFormsHost&) = delete;
  ChatFormsHost& operator=(const ChatFormsHost&) = delete;

  // Shows the row's form in a dequeued cell and wires its buttons here.
  void configure(FormCell& cell, const ChatRow::Form& row);
  // The cell leaves the screen: an active form keeps what the user typed.
  void didEndDisplaying(ui::TableViewCell& cell);

  void handleFormCancel(const std::shared_ptr<FormDTO>& form, const std::shared_ptr<FormCell>& cell);
  void handleFormSubmit(const std::shared_ptr<FormDTO>& form, const std::shared_ptr<FormCell>& cell,
                        const std::string& formKey);
  // Runs the finished submission's success steps: the form is SUBMITTED with
  // the display values as its shown answers; the register and the bot's
  // dialogue follow only while the form's chat is open. The cell is null
  // once it is gone.
  void handleFormSubmitSuccess(const std::shared_ptr<FormDTO>& form, const std::shared_ptr<FormCell>& cell,
                               const std::string& messageId, const FormSubmission::Success& success,
                               const std::string& formKey, bool chatOpen = true);
  // Tells the user what to do about `error`; without one, to try again.
  // The cell's buttons come back while it still shows `form`.
  void handleFormSubmitFailure(const std::shared_ptr<FormDTO>& form, const std::shared_ptr<FormCell>& cell,
                               const std::optional<Error>& error = std::nullopt);

  const std::map<std::string, std::shared_ptr<FormDTO>>& formStateStorage() const { return formStateStorage_; }

private:
  void installFormCallbacks(FormCell& cell, const std::shared_ptr<FormDTO>& form, const std::string& formKey);
  void afterFormChange(const std::string& heading);
  static std::string failureAdvice(const std::optional<Error>& error);
  // What was kept for the forms of a chat that has ended goes with it.
  void forgetEndedChats();
  // The form's submission has its outcome, on every chat screen.
  void submissionEnded(const std::shared_ptr<FormDTO>& form);
  // Every cell of this screen showing the form offers its buttons again, and
  // shows the answers once the form is no longer active.
  void showOutcome(const std::shared_ptr<FormDTO>& form);

  Environment env_;
  std::map<std::string, std::shared_ptr<FormDTO>> formStateStorage_;
  // Kept by the form itself, never by its message's id, which the next chat
  // may give a message of its own: what the user entered in an active form
  // while its row has no cell, and the uploads of a form whose submission
  // failed, so a retry sends only what is missing.
  std::map<std::shared_ptr<FormDTO>, FormAnswers> activeFormAnswers_;
  std::map<std::shared_ptr<FormDTO>, std::shared_ptr<FormSubmission::Uploads>> formUploads_;
  // Forms whose submission is on its way, from this screen or one closed
  // before it: their cells keep Cancel and Submit off.
  std::shared_ptr<SubmittingForms> submitting_;
  platform::reactive::AnyCancellable submissionEndings_;
  // The session's count of cleared chats when the two were last emptied.
  std::uint64_t keptGeneration_ = 0;
};

}  // namespace talvik
