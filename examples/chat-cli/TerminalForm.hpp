#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Talvik/client/OutgoingQueue.hpp"
#include "Talvik/model/settings/FormDTO.hpp"
#include "Talvik/ui/chat/FormSubmission.hpp"
#include "Talvik/ui/forms/FormFieldValue.hpp"
#include "TerminalOutput.hpp"

namespace chatcli {

// A bot form filled in field by field: each field is asked in the form's
// order (choices numbered), every answer checked by the library's form rules,
// and the whole form sent through the library's submission with its files
// uploaded, as the chat screen's Submit does. Main queue only.
class TerminalForm {
public:
  // `outgoing` gives the line what the user sends takes, where a filled-in
  // form waits for what was sent before it.
  TerminalForm(TerminalOutput& output, std::function<std::shared_ptr<talvik::OutgoingQueue>()> outgoing)
      : output_(output), outgoing_(std::move(outgoing)) {}

  // Starts on the latest open form of the chat; false when there is none.
  bool start();
  // A form is being filled and takes the typed lines.
  bool isActive() const { return form_ != nullptr; }
  // The field asked now wants the path of a file.
  bool asksForFile() const;
  void handleLine(const std::string& line);
  void cancel();
  // The chat has a form open to fill in.
  static bool hasOpenForm();
  // A filled-in form is on its way to the backend.
  bool isSending() const { return sending_; }
  // How many filled-in forms the backend did not get.
  std::size_t failedSubmissions() const { return failedSubmissions_; }

private:
  void askField();
  // The answer to the asked field, or a reason to ask again.
  std::optional<talvik::FormFieldValue> answer(const talvik::FormFieldDTO& field, const std::string& line,
                                               std::string& problem) const;
  void submit();

  TerminalOutput& output_;
  std::function<std::shared_ptr<talvik::OutgoingQueue>()> outgoing_;
  std::shared_ptr<talvik::FormDTO> form_;
  std::string messageId_;
  std::size_t field_ = 0;
  std::map<std::string, talvik::FormFieldValue> answers_;
  bool sending_ = false;
  std::size_t failedSubmissions_ = 0;
  // Per form message, the files that reached the backend, so that sending a
  // form again after a failure uploads only what is missing.
  std::map<std::string, std::shared_ptr<talvik::FormSubmission::Uploads>> uploads_;
};

}  // namespace chatcli
