#include "TerminalForm.hpp"

#include "AnswerFile.hpp"
#include "ChoiceNumbers.hpp"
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
  static const std::vector<talvik::FormFieldOptionDTO> none;
  return field.attributes && field.attributes->options ? *field.attributes->options : none;
}

bool hasChoices(const FormFieldDTO& field) {
  auto kind = field.inputType.known();
  return kind == FormFieldInputTypeCase::select || kind == FormFieldInputTypeCase::radio ||
         kind == FormFieldInputTypeCase::checkbox;
}

// The bounds a number field states, as the user reads them; empty without any.
std::string numberRange(const FormFieldDTO& field) {
  std::optional<std::int64_t> minimum;
  std::optional<std::int64_t> maximum;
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

// Why a submission failed, in words rather than the error's code name.
std::string submissionProblem(const talvik::Error& error) {
  const auto* upload = error.as<talvik::AttachmentError>();
  if (!upload) return error.description();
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

bool TerminalForm::start() {
  for (const auto& message : talvik::Session::shared()->messages()) {
    if (message->form && message->form->state.value() == talvik::FormSate::active) {
      form_ = message->form;
      messageId_ = message->id();
    }
  }
  if (!form_) return false;
  field_ = 0;
  answers_.clear();
  output_.notice("form " + form_->texts.title.value_or("") +
                 ": each line answers the field asked, an empty line skips it, /cancel stops");
  askField();
  return true;
}

bool TerminalForm::asksForFile() const {
  return form_ && field_ < form_->fields.size() &&
         form_->fields[field_].inputType.known() == FormFieldInputTypeCase::file;
}

void TerminalForm::cancel() {
  if (form_) output_.notice("form not sent");
  form_ = nullptr;
}

void TerminalForm::askField() {
  while (field_ < form_->fields.size() && form_->fields[field_].inputType.known() == std::nullopt) ++field_;
  if (field_ == form_->fields.size()) return submit();
  const auto& field = form_->fields[field_];
  std::string ask = field.texts.label + (field.required ? "*" : "");
  if (field.texts.helpText) ask += " (" + *field.texts.helpText + ")";
  output_.line("    " + ask + ":");
  const auto& options = optionsOf(field);
  for (std::size_t i = 0; i < options.size() && hasChoices(field); ++i) {
    output_.line("      [" + std::to_string(i + 1) + "] " + options[i].label);
  }
  if (field.inputType.known() == FormFieldInputTypeCase::file) {
    output_.line(std::string("      (the path of a ") + acceptedFileTypes + " file of up to 25 MB)");
  } else if (isNumberField(field)) {
    output_.line("      (" + numberRange(field) + ")");
  }
  output_.showPrompt();
}

void TerminalForm::handleLine(const std::string& line) {
  const auto& field = form_->fields[field_];
  if (!line.empty()) {
    std::string problem;
    auto value = answer(field, line, problem);
    if (!value) {
      output_.notice(problem);
      return askField();
    }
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
  switch (*field.inputType.known()) {
    case FormFieldInputTypeCase::file: {
      auto read = readAnswerFile(line);
      if (auto* refused = std::get_if<AnswerFileProblem>(&read)) {
        problem = refused->text;
        return std::nullopt;
      }
      auto& file = std::get<AnswerFile>(read);
      if (file.bytes.empty() && field.required) {
        problem = talvik::FormValidator::requiredFile;
        return std::nullopt;
      }
      return FormFieldValue::fileData(std::move(file.bytes), file.name);
    }
    case FormFieldInputTypeCase::select:
    case FormFieldInputTypeCase::radio:
    case FormFieldInputTypeCase::checkbox: {
      auto chosen = choiceNumbers(line, options.size());
      const bool many = field.inputType.known() == FormFieldInputTypeCase::checkbox;
      if (!chosen || chosen->empty() || (!many && chosen->size() > 1)) {
        problem = many ? "type one or more of the numbers" : "type one of the numbers";
        return std::nullopt;
      }
      std::string values;
      for (auto index : *chosen) values += (values.empty() ? "" : ",") + options[index].value;
      return FormFieldValue::text(values);
    }
    default: {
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
  auto form = std::exchange(form_, nullptr);
  output_.notice("sending the form");
  auto& uploads = uploads_[messageId_];
  if (!uploads) uploads = std::make_shared<talvik::FormSubmission::Uploads>();
  talvik::FormSubmission::start(
      form, messageId_, answers_,
      [this, form](const talvik::FormSubmission::Success& success) {
        form->setSubmittedFields(success.displayValues);
        form->state.send(talvik::FormSate::submitted);
        talvik::ChatAPI::triggerDialogue(talvik::TriggerDialogueRequest{form->submitDialogueId});
        output_.notice("form sent");
        output_.showPrompt();
      },
      [this](const talvik::Error& error) {
        output_.notice("the form could not be sent: " + submissionProblem(error) + "; /form fills it in again");
        output_.showPrompt();
      },
      uploads);
}

}  // namespace chatcli
