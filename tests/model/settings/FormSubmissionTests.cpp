/*
 * Checks both halves of submitting a form: the request encoded from the answers, and the response
 * decoded from what the backend returns. The response is strict about its own members, where a
 * missing, null or mistyped one fails with its path, but lenient about the additional members of
 * updated_context, where anything that is not text is skipped.
 */
#include "Talvik/model/settings/SubmitFormRequest.hpp"
#include "Talvik/model/settings/SubmitFormResponse.hpp"

#include "platform/coding/Coding.hpp"
#include "tests/model/settings/DecodingErrors.hpp"
#include "tests/model/settings/Fixtures.hpp"

#include <gtest/gtest.h>

namespace settings_test {
namespace {

using nlohmann::json;
using platform::coding::Decoder;
using platform::coding::encodeToJSON;
using talvik::FormSate;
using talvik::SubmitFormResponse;
using Kind = CodingError::Kind;

TEST(SubmitFormRequest, EncodesTheAnswersAndTheStateText) {
  talvik::SubmitFormRequest request{.submissionId = "sub-1", .context = {}, .state = FormSate::submitted};
  // An empty context is sent as an empty object and not left out, and the state travels in
  // capitals.
  EXPECT_EQ(encodeToJSON(request), json::parse(R"({"submission_id": "sub-1", "context": {}, "state": "SUBMITTED"})"));

  request.context = {{"email", "a@example.test"}, {"topics", "billing, delivery"}};
  EXPECT_EQ(encodeToJSON(request), json::parse(R"({"submission_id": "sub-1", "state": "SUBMITTED",
        "context": {"email": "a@example.test", "topics": "billing, delivery"}})"));
}

TEST(SubmitFormResponse, DecodesTheAnswerKeepingOnlyTextMembersOfTheContext) {
  const auto response = Decoder(fixtureJSON("form-submit-response.json")).decode<SubmitFormResponse>();
  EXPECT_EQ(response.formSubmissionId, "sub-7781");
  EXPECT_EQ(response.formId, "form-19");
  EXPECT_EQ(response.state, FormSate::submitted);
  // _name and _organization_name get fields of their own and do not appear again in
  // dynamicContext, as the exact map below shows.
  EXPECT_EQ(response.updatedContext.name, "Alex Example");
  EXPECT_EQ(response.updatedContext.organizationName, "Example Oy");
  EXPECT_EQ(response.updatedContext.dynamicContext,
            (std::map<std::string, std::string>{{"email", "alex@example.test"}, {"newsletter", "yes"}}));
}

// The backend has accepted the submission by the time it answers: a context
// member of another kind must not turn that into a failure.
TEST(SubmitFormResponse, ContextMembersThatAreNotTextAreSkippedNotFatal) {
  auto document = fixtureJSON("form-submit-response.json");
  // A reference into the document, so the assignments below change what is decoded.
  auto& context = document["updated_context"];
  context["age"] = 41;
  context["vip"] = true;
  context["tags"] = json::array({"a"});
  context["address"] = {{"city", "Oulu"}};
  const auto response = Decoder(document).decode<SubmitFormResponse>();
  // The expected map is the same as for the unchanged fixture: the number, the boolean, the list
  // and the object leave no trace.
  EXPECT_EQ(response.updatedContext.dynamicContext,
            (std::map<std::string, std::string>{{"email", "alex@example.test"}, {"newsletter", "yes"}}));
}

class BrokenSubmitAnswer : public testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenSubmitAnswer, FailsNamingThePath) {
  expectFailure<SubmitFormResponse>(fixtureJSON("form-submit-response.json"), GetParam());
}

// The state must match exactly: "submitted" is as invalid as "DONE", since the accepted text is in
// capitals. The two underscore members stay required text, so the skipping described above does
// not extend to them: _name with the value 3 is a typeMismatch, while age with 41 is passed over.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenSubmitAnswer,
    testing::Values(
        BrokenCase{"state in lower case", "/state", "submitted", "state", Kind::dataCorrupted},
        BrokenCase{"unknown state", "/state", "DONE", "state", Kind::dataCorrupted},
        BrokenCase{"no context", "/updated_context", std::nullopt, "updated_context", Kind::keyNotFound},
        BrokenCase{"no organization name", "/updated_context/_organization_name", std::nullopt,
                   "updated_context._organization_name", Kind::keyNotFound},
        BrokenCase{"null name", "/updated_context/_name", nullptr, "updated_context._name", Kind::valueNotFound},
        BrokenCase{"name as number", "/updated_context/_name", 3, "updated_context._name", Kind::typeMismatch},
        BrokenCase{"form id as number", "/form_id", 19, "form_id", Kind::typeMismatch}));

}  // namespace
}  // namespace settings_test
