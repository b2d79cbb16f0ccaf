/*
 * Writes a form submission through one constant table of wire names and member pointers.
 */
#include "Talvik/model/settings/SubmitFormRequest.hpp"

#include "Talvik/model/FieldTable.hpp"

namespace talvik {

namespace {

// Internal to this source file. A member added to SubmitFormRequest is not sent until it has an
// entry here.
constexpr auto wireFields = fields::table<SubmitFormRequest>(
    fields::field("submission_id", &SubmitFormRequest::submissionId),
    fields::field("context", &SubmitFormRequest::context), fields::field("state", &SubmitFormRequest::state));

}  // namespace

void SubmitFormRequest::encode(platform::coding::Encoder& encoder) const { wireFields.encode(encoder, *this); }

}  // namespace talvik
