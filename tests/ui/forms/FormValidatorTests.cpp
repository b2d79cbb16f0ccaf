/*
 * Checks which answers the form validator accepts and the exact message it gives for the others.
 * The first test runs a table of single text answers through validate, one field type and
 * validator set per row. The second keeps one set of fields and one map of answers and mends them
 * step by step, so that firstProblem has to move on to the next fault each time.
 */
#include <gtest/gtest.h>

#include "FormFixtures.hpp"
#include "Talvik/ui/forms/FormValidator.hpp"
#include "platform/graphics/Image.hpp"

namespace talvik::testing {
namespace {

using Validators = std::vector<FormFieldValidatorDTO>;

// One row of the table: a field described by type, required flag and validators, the text typed
// into it, and the expected outcome.
struct TextCase {
  const char* type;
  bool required;
  Validators validators;
  const char* text;
  std::optional<std::string> message;  // none: valid
};

TEST(FormValidator, TextAnswersByFieldType) {
  // The flag emoji row depends on how length is counted: its four code points (16 bytes in UTF-8)
  // pair into two visible flags, so it is too short for a minimum of 3 only when visible
  // characters are counted.
  const Validators minimum3{validator(3)};
  // For text the maximum of 10 has no effect: the 27-character row passes, since text length is
  // capped by maxLength alone.
  const Validators range5to10{validator(5, 10)};
  const Validators maxLength5{validator(std::nullopt, std::nullopt, 5)};
  // The blanks and the newline around the pattern must not take part in the match, or "123" would
  // be refused.
  const Validators digitsOnly{validator(std::nullopt, std::nullopt, std::nullopt, "  ^[0-9]+$\n")};
  // The bracket is never closed, so this is no valid regular expression. The row using it expects
  // the answer to pass, not an error.
  const Validators brokenPattern{validator(std::nullopt, std::nullopt, std::nullopt, "([a-")};
  const std::string tooShort3 = "Text is too short. Minimum length is 3.";
  const std::string notNumber = "Text is not a valid number.";
  const std::vector<TextCase> cases{
      // Text kinds read the minimum as a length and never parse a number.
      {"TEXT", true, minimum3, "ab", tooShort3},
      {"TEXT", true, minimum3, "abc", std::nullopt},
      {"TEXT", true, minimum3, "5", tooShort3},
      {"TEXTAREA", true, minimum3, "🇪🇪🇪🇪", tooShort3},  // two characters
      {"TEXT", true, range5to10, "a much longer text than ten", std::nullopt},
      {"TEXT", true, maxLength5, "12345", std::nullopt},
      {"TEXT", true, maxLength5, "abcdef", "Text is too long. Maximum length is 5."},
      {"TEXT", true, digitsOnly, "12a", "Text does not match the required pattern."},
      {"TEXT", true, digitsOnly, "123", std::nullopt},
      {"TEXT", true, brokenPattern, "anything", std::nullopt},
      // Numbers read minimum and maximum as values.
      {"NUMBER", true, range5to10, "abc", notNumber},
      {"NUMBER", true, range5to10, "4.5", "Number is too small. Minimum value is 5."},
      {"NUMBER", true, range5to10, "10.5", "Number is too large. Maximum value is 10."},
      {"NUMBER", true, range5to10, "+7", std::nullopt},
      {"NUMBER", true, range5to10, "5e0", std::nullopt},
      {"NUMBER", true, range5to10, "inf", notNumber},
      {"NUMBER", true, range5to10, " 7", notNumber},
      {"RANGE", true, minimum3, "500", std::nullopt},
      {"RANGE", true, minimum3, "2", "Number is too small. Minimum value is 3."},
      {"NUMBER", true, maxLength5, "123456", "Text is too long. Maximum length is 5."},
      // E-mail addresses are checked only where the field has validators.
      {"EMAIL", true, {}, "not an address", "Please enter a valid email address."},
      {"EMAIL", true, {}, "ann@example.org", std::nullopt},
      {"EMAIL", true, minimum3, "a@b.co", std::nullopt},
      // An optional field left empty is valid whatever its validators.
      {"EMAIL", false, {}, "", std::nullopt},
      {"NUMBER", false, range5to10, "", std::nullopt},
      {"TEXT", false, minimum3, "", std::nullopt},
  };
  for (const auto& test : cases) {
    // The validators of a row always reach the field as a list, even when it is empty, so the
    // table cannot express a field without one.
    auto checked = FormValidator::validate(field(test.type, "slug", test.required, test.validators), test.text);
    // Expectations that do not stop the test let the remaining rows run, and the printed type and
    // text tell which row failed.
    EXPECT_EQ(checked.valid, !test.message) << test.type << " " << test.text;
    EXPECT_EQ(checked.message, test.message) << test.type << " " << test.text;
  }
  // With no list at all the address goes unchecked, while the same text with an empty list fails
  // in the table.
  EXPECT_TRUE(FormValidator::validate(field("EMAIL", "slug", true), "not an address").valid);
}

TEST(FormValidator, FirstProblemFollowsTheFieldOrder) {
  using Problem = FormValidator::Problem;
  // Their order is what the test is about: each step below mends the fault reported last, so the
  // next one in this list comes up.
  const std::vector<FormFieldDTO> fields{
      field("TEXT", "name", true, Validators{validator(3)}),
      field("NUMBER", "age", false, Validators{validator(18)}),
      field("FILE", "photo", true),
      field("FILE", "document", true),
      field("CHECKBOX", "topics", true),
      field("COLOUR_PICKER", "tint", true),
  };
  FormValidator::Answers answers;
  EXPECT_EQ(FormValidator::firstProblem(fields, answers), (Problem{"name", "This field is required."}));

  // Both answers are wrong now, 12 being under 18 and "Al" under three characters. Age is stored
  // first, yet name must be reported, because the fields set the order and not the map.
  answers["age"] = FormFieldValue::text("12");
  answers["name"] = FormFieldValue::text("Al");
  EXPECT_EQ(FormValidator::firstProblem(fields, answers), (Problem{"name", "Text is too short. Minimum length is 3."}));
  answers["name"] = FormFieldValue::text("Alan");
  EXPECT_EQ(FormValidator::firstProblem(fields, answers),
            (Problem{"age", "Number is too small. Minimum value is 18."}));
  // Age is optional, so an empty text passes where 12 did not, and the check moves on to the
  // photo.
  answers["age"] = FormFieldValue::text("");
  // Answers given are checked before required fields nobody touched.
  answers["photo"] = FormFieldValue::image(ui::Image::make());
  // An answer holding an image made from nothing still counts as missing, but its message speaks
  // of an image, where an untouched field gets the general wording.
  EXPECT_EQ(FormValidator::firstProblem(fields, answers), (Problem{"photo", "This image is required."}));
  answers["photo"] = FormFieldValue::image(ui::Image::placeholder({10, 10}));
  // A file name without bytes is not enough; two bytes are, a few lines down.
  answers["document"] = FormFieldValue::fileData({}, "empty.txt");
  EXPECT_EQ(FormValidator::firstProblem(fields, answers), (Problem{"document", "This file is required."}));
  answers["document"] = FormFieldValue::fileData({1, 2}, "notes.txt");
  EXPECT_EQ(FormValidator::firstProblem(fields, answers), (Problem{"topics", "This field is required."}));
  // An empty selection is treated like no answer and gives the same message.
  answers["topics"] = FormFieldValue::multipleText({});
  EXPECT_EQ(FormValidator::firstProblem(fields, answers), (Problem{"topics", "This field is required."}));
  answers["topics"] = FormFieldValue::multipleText({"a"});
  // The slug belongs to none of the fields, and such an entry must not cause a problem.
  answers["unknown"] = std::nullopt;
  // A required field of a kind nobody can answer does not hold the form back.
  EXPECT_EQ(FormValidator::firstProblem(fields, answers), std::nullopt);
  // A removed answer counts as none.
  answers["photo"] = std::nullopt;
  EXPECT_EQ(FormValidator::firstProblem(fields, answers), (Problem{"photo", "This field is required."}));
}

}  // namespace
}  // namespace talvik::testing
