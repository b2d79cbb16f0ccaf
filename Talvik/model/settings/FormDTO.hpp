#pragma once

#include "Talvik/core/DateUtils.hpp"
#include "Talvik/model/CoderDeclarations.hpp"
#include "Talvik/model/settings/FormFieldDTO.hpp"
#include "Talvik/model/settings/FormSate.hpp"
#include "Talvik/model/settings/Hashing.hpp"
#include "platform/reactive/CurrentValueSubject.hpp"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace talvik {

// The texts of a form as a whole.
struct FormTextsDTO {
  std::optional<std::string> title;
  std::string submitButtonText;
  std::string cancelButtonText;
  std::string cancelText;
  std::string errorText;
  std::string unansweredText;

  static FormTextsDTO decode(const platform::coding::Decoder& decoder);
  std::string description() const;
  std::size_t hashValue() const;
  friend bool operator==(const FormTextsDTO&, const FormTextsDTO&) = default;
};

// A bot form. One instance is shared by the message that carried it, the
// session's list and the form cell, so a state change made through one holder
// is seen by all. The definition never changes after decoding; `state` and
// `submittedFields` do, from any thread.
class FormDTO {
public:
  using SubmittedFields = std::map<std::string, std::string>;

  const std::string id;
  const Date createdAt;
  const Date updatedAt;
  const std::string submitDialogueId;
  const std::string cancelDialogueId;
  const std::string languageCode;
  const FormTextsDTO texts;
  const std::vector<FormFieldDTO> fields;  // in the order they are shown
  const std::string submissionId;

  // Every form starts active; subscribers get the current state, then every change.
  const platform::reactive::CurrentValueSubject<FormSate> state{FormSate::active};

  FormDTO(std::string formId, Date created, Date updated, std::string submitDialogue, std::string cancelDialogue,
          std::string language, FormTextsDTO formTexts, std::vector<FormFieldDTO> formFields, std::string submission);
  FormDTO(const FormDTO&) = delete;
  FormDTO& operator=(const FormDTO&) = delete;

  static std::shared_ptr<FormDTO> decode(const platform::coding::Decoder& decoder);

  // The submitted answers, keyed by field slug; empty until a submission succeeds.
  SubmittedFields submittedFields() const;
  void setSubmittedFields(SubmittedFields answers);

  std::string description() const;
  // Over the nine decoded fields only: state and answers take no part.
  std::size_t hashValue() const;
  friend bool operator==(const FormDTO& lhs, const FormDTO& rhs);

private:
  mutable std::mutex mutex_;
  SubmittedFields submittedFields_;
};

}  // namespace talvik

template <>
struct std::hash<talvik::FormTextsDTO> : talvik::hashing::ByHashValue<talvik::FormTextsDTO> {};
template <>
struct std::hash<talvik::FormDTO> : talvik::hashing::ByHashValue<talvik::FormDTO> {};
