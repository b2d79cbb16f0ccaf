#include "Talvik/model/settings/FormDTO.hpp"

#include "Talvik/model/settings/Hashing.hpp"
#include "platform/coding/CodingError.hpp"
#include "platform/coding/Decoder.hpp"
#include "platform/coding/Description.hpp"

#include <array>
#include <chrono>
#include <ctime>
#include <utility>

namespace talvik {

using platform::coding::CodingError;
using platform::coding::Decoder;
using platform::coding::Description;

namespace {

// The standard log form of a date: "2024-03-05 14:07:09 +0000", whole seconds in UTC.
std::string describeDate(Date date) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(date));
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    std::array<char, 40> text{};
    const std::size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M:%S +0000", &utc);
    return std::string(text.data(), length);
}

std::size_t hashDate(Date date) {
    return std::hash<Date::rep>{}(date.time_since_epoch().count());
}

Date decodeDate(const Decoder& decoder, std::string_view key) {
    const Decoder member = decoder[key];
    const auto text = member.decode<std::string>();
    try {
        return DateUtils::date(text);
    } catch (const CodingError& error) {
        // Reported at the date's own key, not at the document root.
        member.fail(error.kind(), error.reason());
    }
}

}  // namespace

FormTextsDTO FormTextsDTO::decode(const Decoder& decoder) {
    FormTextsDTO texts;
    texts.title = decoder.optional<std::string>("title");
    texts.submitButtonText = decoder.required<std::string>("submit_button_text");
    texts.cancelButtonText = decoder.required<std::string>("cancel_button_text");
    texts.cancelText = decoder.required<std::string>("cancel_text");
    texts.errorText = decoder.required<std::string>("error_text");
    texts.unansweredText = decoder.required<std::string>("unanswered_text");
    return texts;
}

std::string FormTextsDTO::description() const {
    return Description("FormTextsDTO")
        .field("title", title)
        .field("submitButtonText", submitButtonText)
        .field("cancelButtonText", cancelButtonText)
        .field("cancelText", cancelText)
        .field("errorText", errorText)
        .field("unansweredText", unansweredText)
        .str();
}

std::size_t FormTextsDTO::hashValue() const {
    return hashing::hashFields(title, submitButtonText, cancelButtonText, cancelText, errorText, unansweredText);
}

FormDTO::FormDTO(std::string formId, Date created, Date updated, std::string submitDialogue,
                 std::string cancelDialogue, std::string language, FormTextsDTO formTexts,
                 std::vector<FormFieldDTO> formFields, std::string submission)
    : id(std::move(formId)),
      createdAt(created),
      updatedAt(updated),
      submitDialogueId(std::move(submitDialogue)),
      cancelDialogueId(std::move(cancelDialogue)),
      languageCode(std::move(language)),
      texts(std::move(formTexts)),
      fields(std::move(formFields)),
      submissionId(std::move(submission)) {}

std::shared_ptr<FormDTO> FormDTO::decode(const Decoder& decoder) {
    auto id = decoder.required<std::string>("id");
    auto createdAt = decodeDate(decoder, "created_at");
    auto updatedAt = decodeDate(decoder, "updated_at");
    auto submitDialogueId = decoder.required<std::string>("submit_dialogue_id");
    auto cancelDialogueId = decoder.required<std::string>("cancel_dialogue_id");
    auto languageCode = decoder.required<std::string>("language_code");
    auto texts = decoder.required<FormTextsDTO>("texts");
    auto fields = decoder.required<std::vector<FormFieldDTO>>("fields");
    auto submissionId = decoder.required<std::string>("submission_id");
    return std::make_shared<FormDTO>(std::move(id), createdAt, updatedAt, std::move(submitDialogueId),
                                     std::move(cancelDialogueId), std::move(languageCode), std::move(texts),
                                     std::move(fields), std::move(submissionId));
}

FormDTO::SubmittedFields FormDTO::submittedFields() const {
    std::lock_guard lock(mutex_);
    return submittedFields_;
}

void FormDTO::setSubmittedFields(SubmittedFields answers) {
    std::lock_guard lock(mutex_);
    submittedFields_ = std::move(answers);
}

std::string FormDTO::description() const {
    // The form's own lines carry no indent, unlike its nested records.
    return Description("FormDTO", "")
        .field("id", id)
        .line("createdAt", describeDate(createdAt))
        .line("updatedAt", describeDate(updatedAt))
        .field("submitDialogueId", submitDialogueId)
        .field("cancelDialogueId", cancelDialogueId)
        .field("languageCode", languageCode)
        .field("texts", texts)
        .field("fields", fields)
        .field("submissionId", submissionId)
        .str();
}

std::size_t FormDTO::hashValue() const {
    return hashing::hashFields(id, hashDate(createdAt), hashDate(updatedAt), submitDialogueId, cancelDialogueId,
                               languageCode, texts, fields, submissionId);
}

bool operator==(const FormDTO& lhs, const FormDTO& rhs) {
    return lhs.id == rhs.id && lhs.createdAt == rhs.createdAt && lhs.updatedAt == rhs.updatedAt &&
           lhs.submitDialogueId == rhs.submitDialogueId && lhs.cancelDialogueId == rhs.cancelDialogueId &&
           lhs.languageCode == rhs.languageCode && lhs.texts == rhs.texts && lhs.fields == rhs.fields &&
           lhs.submissionId == rhs.submissionId;
}

}  // namespace talvik
