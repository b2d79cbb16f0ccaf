/*
 * Pins the exact texts of the message, button, attachment and public enumerations, and the rules
 * that pick file formats and carousel sizes. expectRawValues runs tables of texts through
 * fromRawValue and, for those that match, back through rawValue and the encoder. decodedUnmatched
 * goes through the decoder instead, which may replace an unmatched text with a fallback case, so
 * the two routes can give different results for the same text. The remaining tests are tables of
 * inputs and expected results for plain functions.
 */
#include "ConversationFixtures.hpp"

#include "Talvik/model/conversation/MessageKinds.hpp"
#include "Talvik/model/conversation/EndHandoverRequest.hpp"
#include "Talvik/model/conversation/FileFormat.hpp"
#include "Talvik/model/conversation/ImageCarouselSize.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace talvik;
using platform::coding::fromRawValue;
using platform::coding::rawValue;

namespace {

// One row of a table. An empty expected value means that the text must match no case.
template <class E>
struct RawCase {
  std::string text;
  std::optional<E> expected;
};

// Exact, case-sensitive matches; every case's raw value comes back unchanged
// and encodes as a JSON string.
template <class E>
void expectRawValues(const std::vector<RawCase<E>>& cases) {
  for (const auto& [text, expected] : cases) {
    // All rows share this one check, so the text is added to the failure message to tell which row
    // failed.
    EXPECT_EQ(fromRawValue<E>(text), expected) << "\"" << text << "\"";
    // The way back is checked only for texts that matched, since otherwise there is no case to
    // turn into text.
    if (expected) {
      EXPECT_EQ(rawValue(*expected), text);
      EXPECT_EQ(platform::coding::encodeToJSON(*expected), nlohmann::json(text));
    }
  }
}

// What a wire field of this type decodes to when its text matches no case.
template <class E>
std::optional<E> decodedUnmatched(const std::string& text) {
  // Decoding as an optional shows which rule the type follows: a fallback case if it has one,
  // otherwise nothing.
  return conversation_test::decodeValue<std::optional<E>>(nlohmann::json(text));
}

}  // namespace

TEST(MessageEnumerations, RawValuesAreExactAndCaseSensitive) {
  using S = ChatMessageSender;
  // "unknown" is the one lower-case text among upper-case senders, so "UNKNOWN" must not match.
  expectRawValues<S>({{"AGENT", S::agent},
                      {"BOT", S::bot},
                      {"SYSTEM", S::system},
                      {"unknown", S::unknown},
                      {"USER", S::user},
                      {"WEBHOOK", S::webhook},
                      {"EXTERNAL", S::external},
                      {"user", {}},
                      {"Agent", {}},
                      {"UNKNOWN", {}},
                      {"", {}}});
  using X = ExchangeType;
  // The separators are mixed: "system-dialogue" has a hyphen and "user_says" an underscore. Both
  // are also tried with the other separator and must fail.
  expectRawValues<X>({{"dialogue", X::dialogue},
                      {"fallback", X::fallback},
                      {"greeting", X::greeting},
                      {"system-dialogue", X::systemDialogue},
                      {"user_says", X::userSays},
                      {"system_dialogue", {}},
                      {"user-says", {}},
                      {"Dialogue", {}}});
  expectRawValues<MessageFormatType>(
      {{"txt", MessageFormatType::txt}, {"html", MessageFormatType::html}, {"HTML", {}}});
  expectRawValues<HandlerType>({{"GREETING", HandlerType::greeting}, {"greeting", {}}});
  expectRawValues<ReplyType>({{"STANDARD", ReplyType::standard}, {"standard", {}}});
  expectRawValues<SystemDialogueCategoryType>({{"takeover", SystemDialogueCategoryType::takeover}, {"TAKEOVER", {}}});
  using D = SystemDialogueMessageType;
  // The wire uses snake_case, so the C++ name liveTranslationStart is not accepted as a text.
  expectRawValues<D>({{"request", D::request},
                      {"start", D::start},
                      {"end", D::end},
                      {"cancel", D::cancel},
                      {"live_translation_start", D::liveTranslationStart},
                      {"live_translation_end", D::liveTranslationEnd},
                      {"liveTranslationStart", {}},
                      {"END", {}}});
}

TEST(MessageEnumerations, ButtonAttachmentAndPublicRawValues) {
  using B = ButtonType;
  // "unknown" is a real text here, not just a fallback. An empty or unfamiliar text gives no case
  // in this table, although the decoder would turn it into unknown.
  expectRawValues<B>({{"abort_followup", B::abortFollowup},
                      {"dialogue_trigger", B::dialogueTrigger},
                      {"email", B::email},
                      {"link", B::link},
                      {"phone", B::phone},
                      {"quick_reply", B::quickReply},
                      {"suggestion_dialogue_trigger", B::suggestionDialogueTrigger},
                      {"takeover_request", B::takeoverRequest},
                      {"unknown", B::unknown},
                      {"upload_attachment", B::uploadAttachment},
                      {"QUICK_REPLY", {}},
                      {"", {}},
                      {"button", {}}});
  using A = AttachmentStatus;
  expectRawValues<A>({{"CLEAN", A::clean},
                      {"ERROR", A::error},
                      {"PROCESSING", A::processing},
                      {"unknown", A::unknown},
                      {"clean", {}},
                      {"Processing", {}}});
  using F = FileFormat;
  // Only "jpeg" is a raw value. The short form "jpg" is understood by the file extension lookup,
  // not here.
  expectRawValues<F>({{"jpeg", F::jpeg},
                      {"pdf", F::pdf},
                      {"png", F::png},
                      {"txt", F::txt},
                      {"unsupported", F::unsupported},
                      {"jpg", {}},
                      {"PNG", {}}});
  using EX = ExternalExchangeType;
  // The public type writes "system_dialogue" where ExchangeType writes "system-dialogue", so the
  // text of one can't be read as the other and a conversion has to go case by case.
  expectRawValues<EX>({{"dialogue", EX::dialogue},
                       {"fallback", EX::fallback},
                       {"greeting", EX::greeting},
                       {"system_dialogue", EX::systemDialogue},
                       {"user_says", EX::userSays},
                       {"system-dialogue", {}}});
  using ES = ExternalChatMessageSender;
  // The public senders have no webhook or external case, so those two texts, valid for
  // ChatMessageSender, match nothing here.
  expectRawValues<ES>({{"AGENT", ES::agent},
                       {"BOT", ES::bot},
                       {"SYSTEM", ES::system},
                       {"unknown", ES::unknown},
                       {"USER", ES::user},
                       {"WEBHOOK", {}},
                       {"EXTERNAL", {}}});
  EXPECT_EQ(platform::coding::encodeToJSON(EndHandoverRequest::Source::endUser), nlohmann::json("end-user"));
}

TEST(MessageEnumerations, UnmatchedTextsFollowEachTypesRule) {
  // Sender, button kind and attachment status fall back to unknown ...
  EXPECT_EQ(decodedUnmatched<ChatMessageSender>("user"), ChatMessageSender::unknown);
  // fromRawValue finds no case for a text in the wrong letter case, but the decoder answers with
  // unknown, so the field still holds a value.
  EXPECT_EQ(decodedUnmatched<ButtonType>("Quick_Reply"), ButtonType::unknown);
  EXPECT_EQ(decodedUnmatched<AttachmentStatus>("clean"), AttachmentStatus::unknown);
  // ... every other message enumeration leaves the field absent.
  EXPECT_EQ(decodedUnmatched<ExchangeType>("system_dialogue"), std::nullopt);
  // An unmatched text leaves these optional fields empty instead of throwing, so one new text from
  // the server doesn't make the field's decoding fail.
  EXPECT_EQ(decodedUnmatched<MessageFormatType>("markdown"), std::nullopt);
  EXPECT_EQ(decodedUnmatched<HandlerType>("greeting"), std::nullopt);
  EXPECT_EQ(decodedUnmatched<ReplyType>("FANCY"), std::nullopt);
  EXPECT_EQ(decodedUnmatched<SystemDialogueCategoryType>("TAKEOVER"), std::nullopt);
  EXPECT_EQ(decodedUnmatched<SystemDialogueMessageType>("pause"), std::nullopt);
}

TEST(FileFormats, TranslationsFromMimeTypeIdentifierAndExtension) {
  using F = FileFormat;
  const std::vector<std::pair<std::optional<std::string>, F>> mimeTypes = {
      {"image/jpeg", F::jpeg}, {"application/pdf", F::pdf},    {"image/png", F::png},
      {"text/*", F::txt},      {"text/plain", F::unsupported}, {"IMAGE/JPEG", F::unsupported},
      {"", F::unsupported},    {std::nullopt, F::unsupported}};
  for (const auto& [text, expected] : mimeTypes) {
    EXPECT_EQ(fileFormatForMimeType(text), expected) << text.value_or("nil");
  }
  // Two identifiers lead to the text format, so this lookup can't be reversed to a single
  // identifier.
  const std::vector<std::pair<std::optional<std::string>, F>> identifiers = {
      {"public.jpeg", F::jpeg},           {"public.png", F::png},
      {"com.adobe.pdf", F::pdf},          {"public.plain-text", F::txt},
      {"public.utf8-plain-text", F::txt}, {"public.gif", F::unsupported},
      {std::nullopt, F::unsupported}};
  for (const auto& [text, expected] : identifiers) {
    EXPECT_EQ(fileFormatForUTI(text), expected) << text.value_or("nil");
  }
  // Unlike the MIME lookup, this one ignores letter case: "JPG" and "Png" are recognised. The
  // extension must come without its dot, so ".pdf" is unsupported.
  const std::vector<std::pair<std::string, F>> extensions = {
      {"jpg", F::jpeg}, {"JPG", F::jpeg},        {"jpeg", F::jpeg},    {"Png", F::png},         {"pdf", F::pdf},
      {"TXT", F::txt},  {"gif", F::unsupported}, {"", F::unsupported}, {".pdf", F::unsupported}};
  for (const auto& [text, expected] : extensions) {
    EXPECT_EQ(fileFormatForFileExtension(text), expected) << text;
  }
}

TEST(FileFormats, MimeTypesAndAllCases) {
  EXPECT_EQ(mimeType(FileFormat::jpeg), "image/jpeg");
  EXPECT_EQ(mimeType(FileFormat::pdf), "application/pdf");
  EXPECT_EQ(mimeType(FileFormat::png), "image/png");
  EXPECT_EQ(mimeType(FileFormat::txt), "text/*");
  EXPECT_EQ(mimeType(FileFormat::unsupported), "");
  // The size is asserted first because calling back() on an empty container would be undefined.
  ASSERT_EQ(allFileFormats.size(), 5U);
  EXPECT_EQ(allFileFormats.back(), FileFormat::unsupported);
}

TEST(FileFormats, PickerContentTypesFollowTheFormatsInOrder) {
  // The result has one entry per format in the same position, and repeats are kept: jpeg and png
  // both become the image type, and unsupported shares plain text with txt.
  const auto types = contentTypes(allFileFormats);
  const std::vector<ui::UTType> expected{ui::UTType::image(), ui::UTType::pdf(), ui::UTType::image(),
                                         ui::UTType::plainText(), ui::UTType::plainText()};
  EXPECT_EQ(types, expected);
  EXPECT_TRUE(contentTypes({}).empty());
}

TEST(ImageCarouselSizes, ChosenFromTheCarouselWidth) {
  // Only the exact widths 600 and 1000 select small and large; they are not limits of a range. 601
  // already gives medium, and so do 0 and a missing width.
  const std::vector<std::pair<std::optional<std::int64_t>, ImageCarouselSize>> cases = {
      {600, ImageCarouselSize::small},  {1000, ImageCarouselSize::large}, {800, ImageCarouselSize::medium},
      {601, ImageCarouselSize::medium}, {0, ImageCarouselSize::medium},   {std::nullopt, ImageCarouselSize::medium}};
  for (const auto& [width, expected] : cases) {
    // The -1 only marks a missing width in the failure message and is never passed to the
    // function.
    EXPECT_EQ(imageCarouselSizeForWidth(width), expected) << width.value_or(-1);
  }
}
