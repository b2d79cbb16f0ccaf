/*
 * Covers the form definition as a decoded value and as a live object. Decoding yields a
 * shared_ptr<FormDTO>, whose definition comes from the document, while its state and submitted
 * answers start out as active and empty and change later through state.send and
 * setSubmittedFields. Equality and hash look at the definition alone, holders of the pointer see
 * the same state and answers, and the answers may be replaced while another thread reads them. The
 * remaining tests cover errors with their paths and the text form used in logs.
 */
#include "Talvik/model/settings/FormDTO.hpp"

#include "platform/coding/Coding.hpp"
#include "tests/model/settings/DecodingErrors.hpp"
#include "tests/model/settings/Fixtures.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <unordered_set>

namespace settings_test {
namespace {

using nlohmann::json;
using platform::coding::Decoder;
using talvik::FormDTO;
using talvik::FormFieldInputTypeCase;
using talvik::FormSate;
using Kind = CodingError::Kind;

std::shared_ptr<FormDTO> decodeForm(const json& document) {
  return Decoder(document).decode<std::shared_ptr<FormDTO>>();
}

TEST(FormDTO, DecodesTheDefinitionAndStartsActiveWithNoAnswers) {
  const auto form = decodeForm(fixtureJSON("form-definition.json"));
  EXPECT_EQ(form->id, "form-19");
  EXPECT_EQ(form->createdAt, talvik::DateUtils::date("2024-03-05T14:07:09.123Z"));
  // With an offset of +0100, a local time of 15:07:09.456 is 14:07:09.456 in UTC; ignoring the
  // offset would be an hour out.
  EXPECT_EQ(form->updatedAt, talvik::DateUtils::date("2024-03-05T14:07:09.456Z"));  // +0100 read as an offset
  EXPECT_EQ(form->submitDialogueId, "dlg-submit");
  EXPECT_EQ(form->cancelDialogueId, "dlg-cancel");
  EXPECT_EQ(form->languageCode, "en");
  EXPECT_EQ(form->submissionId, "sub-7781");
  EXPECT_EQ(form->texts.title, "Contact details");
  EXPECT_EQ(form->texts.unansweredText, "The form was not answered.");
  // The "state" member of the document does not set the form's state.
  EXPECT_EQ(form->state.value(), FormSate::active);
  EXPECT_TRUE(form->submittedFields().empty());

  // Array order is kept, whatever "order" says.
  ASSERT_EQ(form->fields.size(), 5U);
  // Collecting the slugs first checks the complete sequence in one comparison and prints it whole
  // on failure.
  std::vector<std::string> slugs;
  for (const auto& field : form->fields) slugs.push_back(field.slug);
  EXPECT_EQ(slugs, (std::vector<std::string>{"email", "message", "rating", "topics", "visit"}));
  // The first field has order 3, so position and order plainly disagree, and sorting on decode
  // would be noticed.
  EXPECT_EQ(form->fields[0].order, 3);

  const auto& email = form->fields[0];
  EXPECT_EQ(email.inputType, FormFieldInputTypeCase::email);
  EXPECT_TRUE(email.required);
  EXPECT_EQ(email.texts.placeholderText, "you@example.test");
  EXPECT_FALSE(email.texts.helpText);
  EXPECT_FALSE(email.attributes);
  ASSERT_TRUE(email.validators);
  EXPECT_EQ(email.validators->at(0).maxLength, 120);
  EXPECT_FALSE(email.validators->at(0).minimum);

  const auto& message = form->fields[1];
  // An input type outside the known cases keeps its text, so a new type does not make the whole
  // form fail.
  EXPECT_EQ(message.inputType.wireName(), "TEXT_AREA");                         // unknown, still decodes
  EXPECT_FALSE(message.attributes);                                             // null
  EXPECT_EQ(message.validators, std::vector<talvik::FormFieldValidatorDTO>{});  // empty, not absent

  // step accepts fractions, while minimum, checked next, takes whole numbers.
  EXPECT_EQ(form->fields[2].attributes->step, 0.5);
  EXPECT_EQ(form->fields[2].validators->at(0).minimum, 1);
  const auto& options = *form->fields[3].attributes->options;
  EXPECT_EQ(options[0], (talvik::FormFieldOptionDTO{.id = "o1", .label = "Billing", .value = "billing"}));
  // An option without an id is still valid; in the broken cases below, a value of the wrong type
  // is not.
  EXPECT_FALSE(options[1].id);
  EXPECT_EQ(form->fields[4].inputType.wireName(), "DATE");
  EXPECT_FALSE(form->fields[4].validators);  // missing
}

class BrokenForm : public testing::TestWithParam<BrokenCase> {};

// Decodes through shared_ptr<FormDTO>, the same type decodeForm uses. A fault deep inside a field,
// an option or a validator rejects the entire form, not just that part.
TEST_P(BrokenForm, FailsTheWholeFormNamingThePath) {
  expectFailure<std::shared_ptr<FormDTO>>(fixtureJSON("form-definition.json"), GetParam());
}

// A date given as text in the wrong format is dataCorrupted, while one given as a number is
// typeMismatch. In the same way "0.5" is the wrong type for step, but 2.5 is a number that cannot
// become an integer minimum and counts as dataCorrupted.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenForm,
    testing::Values(
        BrokenCase{"no fields", "/fields", std::nullopt, "fields", Kind::keyNotFound},
        BrokenCase{"no submission id", "/submission_id", std::nullopt, "submission_id", Kind::keyNotFound},
        BrokenCase{"unreadable date", "/created_at", "2024-03-05 14:07", "created_at", Kind::dataCorrupted},
        BrokenCase{"date as number", "/updated_at", 1709647629, "updated_at", Kind::typeMismatch},
        BrokenCase{"null texts", "/texts", nullptr, "texts", Kind::valueNotFound},
        BrokenCase{"no error text", "/texts/error_text", std::nullopt, "texts.error_text", Kind::keyNotFound},
        BrokenCase{"input type not text", "/fields/1/input_type", 3, "fields[1].input_type", Kind::typeMismatch},
        BrokenCase{"required as text", "/fields/0/required", "true", "fields[0].required", Kind::typeMismatch},
        BrokenCase{"no label", "/fields/4/texts/label", std::nullopt, "fields[4].texts.label", Kind::keyNotFound},
        BrokenCase{"option value as number", "/fields/3/attributes/options/1/value", 5,
                   "fields[3].attributes.options[1].value", Kind::typeMismatch},
        BrokenCase{"step as text", "/fields/2/attributes/step", "0.5", "fields[2].attributes.step", Kind::typeMismatch},
        BrokenCase{"fractional minimum", "/fields/2/validators/0/minimum", 2.5, "fields[2].validators[0].minimum",
                   Kind::dataCorrupted}));

TEST(FormDTO, IntegralMinimumDecodes) {
  auto document = fixtureJSON("form-definition.json");
  // The C++ double is stored as a floating-point JSON number. It must still decode to 2 because
  // nothing is lost, in contrast to the 2.5 in the cases above.
  document["fields"][2]["validators"][0]["minimum"] = 2.0;
  EXPECT_EQ(decodeForm(document)->fields[2].validators->at(0).minimum, 2);
}

TEST(FormDTO, EqualityAndHashIgnoreStateAndAnswers) {
  const auto document = fixtureJSON("form-definition.json");
  const auto form = decodeForm(document);
  // A second decode gives a separate object with the same definition, so the changes to form below
  // do not touch it.
  const auto copy = decodeForm(document);
  form->setSubmittedFields({{"email", "a@example.test"}});
  form->state.send(FormSate::submitted);
  // Both pointers are dereferenced, because comparing the shared_ptrs themselves would compare
  // addresses.
  EXPECT_EQ(*form, *copy);
  // Equal objects must have equal hashes for unordered containers to work, so the hash has to
  // leave out the same members as the equality.
  EXPECT_EQ(std::hash<FormDTO>{}(*form), std::hash<FormDTO>{}(*copy));

  auto changed = document;
  // A label nested inside an option of the fourth field must still count towards the equality of
  // the form.
  changed["fields"][3]["attributes"]["options"][1]["label"] = "Shipping";
  EXPECT_NE(*form, *decodeForm(changed));
  // Goes back to the original document before each edit, so every inequality is caused by one
  // change.
  changed = document;
  changed["fields"][0]["validators"] = nullptr;  // absent differs from present
  EXPECT_NE(*form, *decodeForm(changed));
  changed = document;
  // One millisecond later than the .456 in the fixture, so equality must not round dates to
  // seconds.
  changed["updated_at"] = "2024-03-05T14:07:09.457Z";
  EXPECT_NE(*form, *decodeForm(changed));

  // The copies of the fields are equal to those already in the set, so inserting them must add
  // nothing. The final size also requires the fields of one form to differ from each other.
  std::unordered_set<talvik::FormFieldDTO> fields(form->fields.begin(), form->fields.end());
  fields.insert(copy->fields.begin(), copy->fields.end());
  EXPECT_EQ(fields.size(), form->fields.size());
}

TEST(FormDTO, HoldersShareOneStateAndSeeEveryChange) {
  const auto form = decodeForm(fixtureJSON("form-definition.json"));
  const std::shared_ptr<FormDTO> cellHolder = form;
  // Declared before the subscription, whose callback refers to it, so that it is destroyed after
  // the subscription.
  std::vector<FormSate> seen;
  // sink reports the current value at once: active is recorded here, before anything is sent, and
  // submitted follows with send below.
  auto subscription = cellHolder->state.sink([&](const FormSate& state) { seen.push_back(state); });
  // The answers are stored before the state is sent, so an observer that reacts to submitted
  // already finds them.
  form->setSubmittedFields({{"email", "a@example.test"}, {"topics", "billing, delivery"}});
  form->state.send(FormSate::submitted);
  EXPECT_EQ(seen, (std::vector<FormSate>{FormSate::active, FormSate::submitted}));
  EXPECT_EQ(cellHolder->state.value(), FormSate::submitted);
  EXPECT_EQ(cellHolder->submittedFields().at("topics"), "billing, delivery");
}

TEST(FormDTO, AnswersCanBeReplacedWhileOtherThreadsReadThem) {
  const auto form = decodeForm(fixtureJSON("form-definition.json"));
  std::thread writer([&] {
    // Each round replaces the map with one of exactly two entries, which is what lets the reader
    // recognise a half-finished change.
    for (int i = 0; i < 500; ++i) form->setSubmittedFields({{"n", std::to_string(i)}, {"m", "x"}});
  });
  for (int i = 0; i < 500; ++i) {
    // A copy of its own, so both conditions below look at the same snapshot. It is empty before
    // the first write and has two entries afterwards; a size of 1 would mean that a replacement
    // was seen halfway.
    const auto answers = form->submittedFields();
    EXPECT_TRUE(answers.empty() || answers.size() == 2U);
  }
  // The join comes before the last read, so the final write, i = 499, is certain to be visible.
  writer.join();
  EXPECT_EQ(form->submittedFields().at("n"), "499");
}

TEST(FormDTO, DescribesItselfForLogs) {
  // Leaves out most optional members on purpose, so the expected text shows how absent values are
  // printed.
  const auto form = decodeForm(json::parse(R"({
        "id": "f", "created_at": "2024-03-05T14:07:09.123Z", "updated_at": "2024-03-05T14:07:09.123Z",
        "submit_dialogue_id": "s", "cancel_dialogue_id": "c", "language_code": "en", "submission_id": "sub",
        "texts": {"submit_button_text": "Send", "cancel_button_text": "Cancel", "cancel_text": "Cancelled",
                  "error_text": "Error", "unanswered_text": "Unanswered"},
        "fields": [{"input_type": "range", "required": false, "order": 0, "slug": "r",
                    "texts": {"label": "Rate", "help_text": "1-5"},
                    "attributes": {"options": []}, "validators": [{"pattern": "^[0-9]$"}]}]})"));
  // The log text drops the .123 milliseconds and writes the UTC offset as +0000.
  const std::string date = "2024-03-05 14:07:09 +0000";
  // Absent texts print as nil, but absent numbers print as zero: step becomes 0.0, and minimum,
  // maximum and maxLength become 0. A 0 in a log therefore does not show whether a limit was set.
  // The input type is printed in capitals although the document has it in lower case.
  EXPECT_EQ(form->description(),
            "FormDTO(\n"
            "id: f,\n"
            "createdAt: " +
                date +
                ",\n"
                "updatedAt: " +
                date +
                ",\n"
                "submitDialogueId: s,\n"
                "cancelDialogueId: c,\n"
                "languageCode: en,\n"
                "texts: FormTextsDTO(\n title: nil,\n submitButtonText: Send,\n cancelButtonText: Cancel,\n"
                " cancelText: Cancelled,\n errorText: Error,\n unansweredText: Unanswered\n),\n"
                "fields: [FormFieldDTO(\n inputType: RANGE,\n required: false,\n order: 0,\n slug: r,\n"
                " texts: FormFieldTextsDTO(\n label: Rate,\n placeholderText: nil,\n helpText: 1-5\n),\n"
                " attributes: FormFieldAttributesDTO(\n step: 0.0,\n options: []\n),\n"
                " validators: [FormFieldValidatorDTO(\n minimum: 0,\n maximum: 0,\n maxLength: 0,\n pattern: "
                "^[0-9]$\n)]\n)],\n"
                "submissionId: sub\n"
                ")");
}

}  // namespace
}  // namespace settings_test
