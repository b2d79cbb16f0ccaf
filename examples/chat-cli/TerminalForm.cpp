#include "TerminalForm.hpp"

#include <fstream>
#include <iterator>
#include <sstream>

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

// "2 3" → {1, 2} within `count` choices; nothing when a word is no such number.
std::optional<std::vector<std::size_t>> choiceNumbers(const std::string& line, std::size_t count) {
  std::istringstream words(line);
  std::vector<std::size_t> chosen;
  std::string word;
  while (words >> word) {
    if (word.find_first_not_of("0123456789") != std::string::npos || word.size() > 6) return std::nullopt;
    auto number = static_cast<std::size_t>(std::stoul(word));
    if (number < 1 || number > count) return std::nullopt;
    chosen.push_back(number - 1);
  }
  return chosen;
}

std::optional<std::vector<std::uint8_t>> fileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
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
  output_.notice("form " + form_->texts.title.value_or("") + ": an empty line skips a field, /cancel stops");
  askField();
  return true;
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
  if (field.inputType.known() == FormFieldInputTypeCase::file) output_.line("      (the path of a file)");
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
      auto bytes = fileBytes(line);
      if (!bytes) problem = "cannot read " + line;
      if (!bytes) return std::nullopt;
      return FormFieldValue::fileData(std::move(*bytes), std::filesystem::path(line).filename().string());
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
        output_.notice("the form could not be sent: " + error.description() + "; /form fills it in again");
        output_.showPrompt();
      });
}

}  // namespace chatcli
