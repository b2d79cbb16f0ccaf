/*
 * Decodes a bot form and its texts, and gives both their log text, hash and equality. Dates pass
 * through two helpers of their own, one for reading and one for printing. The field tables drive
 * decoding, description and the form's equality, while the hashes list their members by hand. A
 * new form field therefore has to go into the constructor, the table and the hash alike. Only the
 * submitted answers are guarded by the mutex here, as the decoded members are const.
 */
#include "Talvik/model/settings/FormDTO.hpp"

#include "Talvik/model/FieldTable.hpp"
#include "Talvik/model/settings/Hashing.hpp"
#include "platform/coding/CodingError.hpp"
#include "platform/coding/Decoder.hpp"
#include "platform/coding/Description.hpp"

#include <array>
#include <chrono>
#include <ctime>
#include <tuple>
#include <utility>

namespace talvik {

using platform::coding::CodingError;
using platform::coding::Decoder;

namespace {

// The standard log form of a date: "2024-03-05 14:07:09 +0000", whole seconds in UTC.
std::string describeDate(Date date) {
  // Floor rounds towards the past, also before 1970: half a second before the epoch becomes -1 and
  // prints as 1969-12-31 23:59:59.
  const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(date));
  std::tm utc{};
  // Fills the caller's own tm; plain gmtime hands out shared storage, which concurrent log calls
  // could overwrite.
  gmtime_r(&seconds, &utc);
  std::array<char, 40> text{};
  // A four-digit year gives 25 characters, well within the 40. strftime returns 0 when the text
  // does not fit, which would yield an empty string.
  const std::size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M:%S +0000", &utc);
  return std::string(text.data(), length);
}

struct DateForm {
  static std::string print(Date date) { return describeDate(date); }
};

// Hashes the full tick count, so two dates within the same second can print alike and still hash
// differently.
std::size_t hashDate(Date date) { return std::hash<Date::rep>{}(date.time_since_epoch().count()); }

// A date reads as text; one that does not parse fails at its own key, not at the document root.
struct DateCoding {
  static Date decode(const Decoder& member) {
    // Read outside the try, so a failure to get the text at all passes through unchanged.
    const auto text = member.decode<std::string>();
    try {
      return DateUtils::date(text);
    } catch (const CodingError& error) {
      // Reports the same kind and reason again through the member's decoder. The call must not
      // return, as no date follows it.
      member.fail(error.kind(), error.reason());
    }
  }
};

constexpr auto formTextsDTOFields = fields::table<FormTextsDTO>(
    fields::field("title", &FormTextsDTO::title), fields::field("submit_button_text", &FormTextsDTO::submitButtonText),
    fields::field("cancel_button_text", &FormTextsDTO::cancelButtonText),
    fields::field("cancel_text", &FormTextsDTO::cancelText), fields::field("error_text", &FormTextsDTO::errorText),
    fields::field("unanswered_text", &FormTextsDTO::unansweredText));

// In the order of FormDTO's constructor.
constexpr auto formDTOFields = fields::table<FormDTO>(
    fields::field("id", &FormDTO::id),
    fields::field<DateCoding>("created_at", &FormDTO::createdAt).printedAs<DateForm>(),
    fields::field<DateCoding>("updated_at", &FormDTO::updatedAt).printedAs<DateForm>(),
    fields::field("submit_dialogue_id", &FormDTO::submitDialogueId),
    fields::field("cancel_dialogue_id", &FormDTO::cancelDialogueId),
    fields::field("language_code", &FormDTO::languageCode), fields::field("texts", &FormDTO::texts),
    fields::field("fields", &FormDTO::fields), fields::field("submission_id", &FormDTO::submissionId));

}  // namespace

FormTextsDTO FormTextsDTO::decode(const Decoder& decoder) { return formTextsDTOFields.decode(decoder); }

std::string FormTextsDTO::description() const { return formTextsDTOFields.describe(*this, "FormTextsDTO"); }

std::size_t FormTextsDTO::hashValue() const {
  return hashing::hashFields(title, submitButtonText, cancelButtonText, cancelText, errorText, unansweredText);
}

FormDTO::FormDTO(std::string formId, Date created, Date updated, std::string submitDialogue, std::string cancelDialogue,
                 std::string language, FormTextsDTO formTexts, std::vector<FormFieldDTO> formFields,
                 std::string submission)
    : id(std::move(formId)),
      createdAt(created),
      updatedAt(updated),
      submitDialogueId(std::move(submitDialogue)),
      cancelDialogueId(std::move(cancelDialogue)),
      languageCode(std::move(language)),
      texts(std::move(formTexts)),
      fields(std::move(formFields)),
      submissionId(std::move(submission)) {}

// The nine values become constructor arguments by position. Swapping two string rows of the table,
// such as submit_dialogue_id and cancel_dialogue_id, would compile and exchange the ids. The form
// is built in place because it cannot be copied or moved.
std::shared_ptr<FormDTO> FormDTO::decode(const Decoder& decoder) {
  return std::apply([](auto&&... values) { return std::make_shared<FormDTO>(std::move(values)...); },
                    formDTOFields.values(decoder));
}

// Returns a copy made while the lock is held, so the caller can go through the answers without
// locking.
FormDTO::SubmittedFields FormDTO::submittedFields() const {
  std::lock_guard lock(mutex_);
  return submittedFields_;
}

// Replaces the whole map; answers from an earlier call are not merged in.
void FormDTO::setSubmittedFields(SubmittedFields answers) {
  std::lock_guard lock(mutex_);
  submittedFields_ = std::move(answers);
}

std::string FormDTO::description() const {
  // The form's own lines carry no indent, unlike its nested records.
  return formDTOFields.describe(*this, "FormDTO", "");
}

std::size_t FormDTO::hashValue() const {
  return hashing::hashFields(id, hashDate(createdAt), hashDate(updatedAt), submitDialogueId, cancelDialogueId,
                             languageCode, texts, fields, submissionId);
}

// The table has no row for state or answers, so a submitted form equals an active one with the
// same definition. A defaulted comparison is not possible, as std::mutex has none.
bool operator==(const FormDTO& lhs, const FormDTO& rhs) { return formDTOFields.equal(lhs, rhs); }

}  // namespace talvik
