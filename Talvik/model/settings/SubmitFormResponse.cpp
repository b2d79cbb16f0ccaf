/*
 * Reads the answer to a form submission, with its updated context nested inside. Two context
 * members have fixed names; the remaining text members are collected by key.
 */
#include "Talvik/model/settings/SubmitFormResponse.hpp"

#include "platform/coding/Decoder.hpp"

namespace talvik {

using platform::coding::Decoder;

UpdatedContext UpdatedContext::decode(const Decoder& decoder) {
  UpdatedContext context;
  context.name = decoder.required<std::string>(fixedName);
  context.organizationName = decoder.required<std::string>(fixedOrganizationName);
  decoder.forEachMember([&](const std::string& key, const Decoder& member) {
    // Both fixed members were read above; skipping them keeps them from appearing a second time in
    // the map.
    if (key == fixedName || key == fixedOrganizationName) return;
    // Tests the JSON type before decoding as text: given "plan": "pro" and "age": 3, only "plan"
    // reaches the map.
    if (!member.json().is_string()) return;
    context.dynamicContext[key] = member.decode<std::string>();
  });
  return context;
}

SubmitFormResponse SubmitFormResponse::decode(const Decoder& decoder) {
  SubmitFormResponse response;
  response.formSubmissionId = decoder.required<std::string>("form_submission_id");
  response.formId = decoder.required<std::string>("form_id");
  response.state = decoder.required<FormSate>("state");
  response.updatedContext = decoder.required<UpdatedContext>("updated_context");
  return response;
}

}  // namespace talvik
