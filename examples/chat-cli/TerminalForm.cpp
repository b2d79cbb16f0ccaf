/*
 * Fills in a bot form line by line and sends it. start() picks the form, askField() prints the
 * field at the current position, and handleLine() has answer() check the line, stores the value
 * and asks the next field. When askField() runs past the last field it calls submit(). The form
 * pointer also marks whether a form is being filled: cancel() and submit() clear it, and
 * handleLine() may only be called while it is set.
 */
#include "TerminalForm.hpp"

#include <algorithm>
#include <tuple>

#include "AnswerFile.hpp"
#include "ChoiceNumbers.hpp"
#include "RequestProblem.hpp"
#include "SliderRange.hpp"
#include "Talvik/api/AttachmentError.hpp"
#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/client/Session.hpp"
#include "Talvik/ui/chat/FormSubmission.hpp"
#include "Talvik/ui/forms/FormValidator.hpp"

namespace chatcli {

namespace {

using talvik::FormFieldDTO;
using talvik::FormFieldInputTypeCase;
using talvik::FormFieldValue;

const std::vector<talvik::FormFieldOptionDTO>& optionsOf(const FormFieldDTO& field) {
  // Static, so that the reference returned for a field without options stays valid. Otherwise the
  // reference points into the field and lives as long as it does.
  static const std::vector<talvik::FormFieldOptionDTO> none;
  return field.attributes && field.attributes->options ? *field.attributes->options : none;
}

bool hasChoices(const FormFieldDTO& field) {
  // A kind the library does not know gives an empty value here, which equals none of the three.
  auto kind = field.inputType.known();
  return kind == FormFieldInputTypeCase::select || kind == FormFieldInputTypeCase::radio ||
         kind == FormFieldInputTypeCase::checkbox;
}

// The bounds a number field states, as the user reads them; empty without any.
std::string numberRange(const FormFieldDTO& field) {
  std::optional<std::int64_t> minimum;
  std::optional<std::int64_t> maximum;
  // Bounds may be spread over several validators: one with minimum 1 and another with maximum 10
  // give "a number from 1 to 10". If two state the same bound, the later one counts.
  for (const auto& validator : field.validators.value_or(std::vector<talvik::FormFieldValidatorDTO>{})) {
    if (validator.minimum) minimum = validator.minimum;
    if (validator.maximum) maximum = validator.maximum;
  }
  if (minimum && maximum) return "a number from " + std::to_string(*minimum) + " to " + std::to_string(*maximum);
  if (minimum) return "a number of at least " + std::to_string(*minimum);
  if (maximum) return "a number of at most " + std::to_string(*maximum);
  return "a number";
}

bool isNumberField(const FormFieldDTO& field) {
  auto kind = field.inputType.known();
  return kind == FormFieldInputTypeCase::number || kind == FormFieldInputTypeCase::range;
}

// Takes a copy, so sorting leaves the caller's order alone. Sorting puts equal numbers side by
// side: 3, 1, 3 becomes 1, 3, 3, and the pair of 3s is found.
bool hasRepeats(std::vector<std::size_t> chosen) {
  std::sort(chosen.begin(), chosen.end());
  return std::adjacent_find(chosen.begin(), chosen.end()) != chosen.end();
}

// Why a submission failed, in words rather than the error's code name.
std::string submissionProblem(const talvik::Error& error) {
  // Only attachment errors are worded here; all others go to requestProblem().
  const auto* upload = error.as<talvik::AttachmentError>();
  if (!upload) return requestProblem(error);
  using Case = talvik::AttachmentError::Case;
  switch (upload->errorCase) {
    case Case::googleUploadFailed: return "a file could not be uploaded to the chat's storage";
    case Case::invalidFormat: return std::string("the chat takes only ") + acceptedFileTypes + " files";
    case Case::invalidUploadURL: return "the chat gave no address to upload a file to";
    case Case::networkConnection: return "there is no network connection";
    case Case::rejected: return "the chat did not take the file";
    case Case::fileTooLarge: return talvik::AttachmentRequest::payloadTooLargeText;
  }
  return error.description();
}

}  // namespace

namespace {

// The latest form of the chat still open to fill in, with its message's id.
std::pair<std::shared_ptr<talvik::FormDTO>, std::string> latestOpenForm() {
  std::pair<std::shared_ptr<talvik::FormDTO>, std::string> latest;
  for (const auto& message : talvik::Session::shared()->messages()) {
    // The loop runs on to the end of the list, so a later open form replaces an earlier one.
    // Submitted forms are passed over.
    if (message->form && message->form->state.value() == talvik::FormSate::active) latest = {message->form, message->id()};
  }
  return latest;
}

}  // namespace

bool TerminalForm::hasOpenForm() { return latestOpenForm().first != nullptr; }

bool TerminalForm::start() {
  // Both members are replaced even when nothing is found, which leaves no form active. Starting
  // again in the middle of a form drops the answers given so far.
  std::tie(form_, messageId_) = latestOpenForm();
  if (!form_) return false;
  field_ = 0;
  answers_.clear();
  output_.notice("form " + form_->texts.title.value_or("") +
                 ": each line answers the field asked, an empty line skips it, /cancel stops");
  askField();
  return true;
}

bool TerminalForm::asksForFile() const {
  // The position is checked before the field is read, as it can stand past the last field.
  return form_ && field_ < form_->fields.size() &&
         form_->fields[field_].inputType.known() == FormFieldInputTypeCase::file;
}

void TerminalForm::cancel() {
  if (form_) output_.notice("form not sent");
  form_ = nullptr;
}

// Fields of an unknown kind are passed over without an answer, even required ones, as there is no
// way to ask them. With a text, an unknown and a number field, the position goes from 0 to 1 and
// on to 2. A form with no field left to ask is sent at once.
void TerminalForm::askField() {
  while (field_ < form_->fields.size() && form_->fields[field_].inputType.known() == std::nullopt) ++field_;
  if (field_ == form_->fields.size()) return submit();
  const auto& field = form_->fields[field_];
  std::string ask = field.texts.label + (field.required ? "*" : "");
  if (field.texts.helpText) ask += " (" + *field.texts.helpText + ")";
  output_.line("    " + ask + ":");
  const auto& options = optionsOf(field);
  // Options are listed only for kinds answered by number; on another kind they are ignored.
  for (std::size_t i = 0; i < options.size() && hasChoices(field); ++i) {
    output_.line("      [" + std::to_string(i + 1) + "] " + options[i].label);
  }
  if (field.inputType.known() == FormFieldInputTypeCase::file) {
    output_.line(std::string("      (the path of a ") + acceptedFileTypes + " file of up to 25 MB)");
  } else if (field.inputType.known() == FormFieldInputTypeCase::range) {
    // Ranges are handled before the number test, which is true for them too, because a slider
    // accepts only its own stops.
    output_.line("      (" + SliderRange(field).words() + ")");
  } else if (isNumberField(field)) {
    output_.line("      (" + numberRange(field) + ")");
  }
  output_.showPrompt();
}

// A refused line leaves the position as it is and asks the same field again. An empty line on an
// optional field stores nothing, so the field is absent from the answers rather than empty.
void TerminalForm::handleLine(const std::string& line) {
  const auto& field = form_->fields[field_];
  if (!line.empty()) {
    std::string problem;
    auto value = answer(field, line, problem);
    if (!value) {
      output_.notice(problem);
      return askField();
    }
    // Answers are kept by slug, so a second value under the same slug replaces the first.
    answers_.insert_or_assign(field.slug, *value);
  } else if (field.required) {
    output_.notice(talvik::FormValidator::requiredText);
    return askField();
  }
  ++field_;
  askField();
}

std::optional<FormFieldValue> TerminalForm::answer(const FormFieldDTO& field, const std::string& line,
                                                   std::string& problem) const {
  const auto& options = optionsOf(field);
  // The kind can be read without a check because askField() stops only at fields whose kind is
  // known.
  switch (*field.inputType.known()) {
    case FormFieldInputTypeCase::file: {
      auto read = readAnswerFile(line);
      // The result holds either a problem or a file, so the file may be taken out only after this
      // test.
      if (auto* refused = std::get_if<AnswerFileProblem>(&read)) {
        problem = refused->text;
        return std::nullopt;
      }
      auto& file = std::get<AnswerFile>(read);
      // A required field gets the library's own wording. The next check then meets only optional
      // fields, where skipping can be offered as a way out.
      if (file.bytes.empty() && field.required) {
        problem = talvik::FormValidator::requiredFile;
        return std::nullopt;
      }
      // The chat's storage takes no empty file, and would fail the whole form.
      if (file.bytes.empty()) {
        problem = file.name + " is empty, and an empty file cannot be sent; an empty line skips the field";
        return std::nullopt;
      }
      return FormFieldValue::fileData(std::move(file.bytes), file.name);
    }
    case FormFieldInputTypeCase::select:
    case FormFieldInputTypeCase::radio:
    case FormFieldInputTypeCase::checkbox: {
      auto chosen = choiceNumbers(line, options.size());
      const bool many = field.inputType.known() == FormFieldInputTypeCase::checkbox;
      // Radio buttons and selects take exactly one number, check boxes one or more.
      if (!chosen || chosen->empty() || (!many && chosen->size() > 1)) {
        problem = many ? "type one or more of the numbers" : "type one of the numbers";
        return std::nullopt;
      }
      // A check box is ticked or not: each choice counts once.
      if (hasRepeats(*chosen)) {
        problem = "type each number once";
        return std::nullopt;
      }
      std::string values;
      // The options' values are sent, not their labels, joined by commas in the order chosen:
      // indices 2 and 0 of the values a, b and c give "c,a". A single choice has no comma.
      for (auto index : *chosen) values += (values.empty() ? "" : ",") + options[index].value;
      return FormFieldValue::text(values);
    }
    case FormFieldInputTypeCase::range:
      if (!SliderRange(field).reaches(line)) {
        problem = "type " + SliderRange(field).words();
        return std::nullopt;
      }
      // Parsing and writing the number again gives it one plain spelling, without leading zeros or
      // a plus sign. The conversion relies on reaches() having accepted the line.
      return FormFieldValue::text(std::to_string(std::stoll(line)));
    default: {
      // Every other kind, plain numbers included, is judged by the library's validator, and its
      // message is shown if it gives one.
      auto checked = talvik::FormValidator::validate(field, line);
      if (!checked.valid) {
        problem = checked.message.value_or("not a valid answer");
        return std::nullopt;
      }
      return FormFieldValue::text(line);
    }
  }
}

void TerminalForm::submit() {
  // Clearing the member first ends the filling, so typed lines no longer go to this form while it
  // is sent. The success callback holds the local pointer, which keeps the form alive until then.
  auto form = std::exchange(form_, nullptr);
  output_.notice("sending the form");
  // Set before the submission starts, so a callback that came at once would still have the last
  // word on it.
  sending_ = true;
  // The first send for a message creates the record, and a later send for the same message finds
  // it here and passes it on again.
  auto& uploads = uploads_[messageId_];
  if (!uploads) uploads = std::make_shared<talvik::FormSubmission::Uploads>();
  talvik::FormSubmission::start(
      form, messageId_, answers_,
      [this, form](const talvik::FormSubmission::Success& success) {
        // The values are stored before the state changes, so whoever watches the state finds them
        // in place. Once submitted, the form is no longer picked by latestOpenForm().
        form->setSubmittedFields(success.displayValues);
        form->state.send(talvik::FormSate::submitted);
        talvik::ChatAPI::triggerDialogue(talvik::TriggerDialogueRequest{form->submitDialogueId});
        sending_ = false;
        output_.notice("form sent");
        output_.showPrompt();
      },
      [this](const talvik::Error& error) {
        // The form's state is left as it was, so an open form can be picked by start() again. Its
        // fields are then asked from the beginning, since start() clears the answers.
        sending_ = false;
        ++failedSubmissions_;
        output_.notice("the form could not be sent: " + submissionProblem(error) + "; /form fills it in again");
        output_.showPrompt();
      },
      uploads, outgoing_ ? outgoing_() : nullptr);
}

}  // namespace chatcli
