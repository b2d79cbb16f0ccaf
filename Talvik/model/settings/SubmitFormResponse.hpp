#pragma once

#include "Talvik/model/CoderDeclarations.hpp"
#include "Talvik/model/settings/FormSate.hpp"

#include <map>
#include <string>

namespace talvik {

// The conversation context after a form submission.
struct UpdatedContext {
  static constexpr const char* fixedName = "_name";
  static constexpr const char* fixedOrganizationName = "_organization_name";

  std::string name;
  std::string organizationName;
  // Every other member whose value is text. Members holding anything else
  // are skipped like null ones: the submission has already been accepted.
  std::map<std::string, std::string> dynamicContext;

  static UpdatedContext decode(const platform::coding::Decoder& decoder);
  friend bool operator==(const UpdatedContext&, const UpdatedContext&) = default;
};

// Answer of "form/submit".
struct SubmitFormResponse {
  std::string formSubmissionId;
  std::string formId;
  FormSate state = FormSate::submitted;
  UpdatedContext updatedContext;

  static SubmitFormResponse decode(const platform::coding::Decoder& decoder);
  friend bool operator==(const SubmitFormResponse&, const SubmitFormResponse&) = default;
};

}  // namespace talvik
