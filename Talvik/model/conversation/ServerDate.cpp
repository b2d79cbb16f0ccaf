/*
 * Turns a backend timestamp into its text and instant, and writes the current time as such a text.
 * Failures of the date parser are raised again on the field itself, so the error points at the
 * record's member.
 */
#include "Talvik/model/conversation/ServerDate.hpp"

#include "platform/foundation/Console.hpp"

#include <exception>

namespace talvik {

namespace {

constexpr std::string_view mismatch = "Date string does not match format expected by formatter. ";

std::string reasonOf(const std::exception& error) {
  if (const auto* coding = dynamic_cast<const platform::coding::CodingError*>(&error)) return coding->reason();
  return error.what();
}

}  // namespace

std::pair<std::string, Date> decodeServerDate(const platform::coding::Decoder& field) {
  using Kind = platform::coding::CodingError::Kind;
  if (field.isNull()) field.fail(Kind::dataCorrupted, std::string(mismatch) + "nil");
  // Read outside the try block: a value that is not text keeps the decoder's own error and is not
  // printed.
  std::string text = field.decode<std::string>();
  try {
    Date date = DateUtils::date(text);
    return {std::move(text), date};
  } catch (const std::exception& error) {
    // Only the bare reason of a coding error is taken, because fail reports it anew for this
    // field.
    const std::string reason = reasonOf(error);
    platform::Console::print("Error decoding date: " + reason);
    field.fail(Kind::dataCorrupted, reason);
  }
}

std::string utcTimestampNow() {
  return string(std::chrono::system_clock::now(), DateStringFormat::utcTimestamp, DateTimeZone::utc);
}

}  // namespace talvik
