/*
 * Defines small enums and three nested records that go through the coding kit in both directions.
 * A static decode builds a record from a Decoder and encode writes the same keys to an Encoder, so
 * the two must name their keys alike for a round trip to compare equal. Threads hold notes and
 * notes hold references, and each level handles just its own keys. The enums get their wire
 * strings from RawValues specializations, which have to come before the records that use them.
 */
#pragma once

// Small made-up wire records that exercise the coding kit the way real ones do.

#include "platform/coding/Coding.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace coding_test {

enum class Sender { agent, bot, user, unknown };
enum class Format { txt, html };
enum class State { active, submitted };
enum class Mood { calm, angry };

}  // namespace coding_test

// Specialized at global scope because a template of platform::coding can't be specialized from
// inside coding_test.
template <>
struct platform::coding::RawValues<coding_test::Sender> {
  // Array type and length are deduced from the rows, so each row must spell out the same RawValue
  // type; a new row needs no count changed.
  static constexpr std::array table{
      RawValue<coding_test::Sender>{coding_test::Sender::agent, "AGENT", "agent"},
      RawValue<coding_test::Sender>{coding_test::Sender::bot, "BOT", "bot"},
      RawValue<coding_test::Sender>{coding_test::Sender::user, "USER", "user"},
      RawValue<coding_test::Sender>{coding_test::Sender::unknown, "unknown"},
  };
  static constexpr UnknownRawValue onUnknown = UnknownRawValue::unknownCase;
  static constexpr coding_test::Sender unknownCase = coding_test::Sender::unknown;
};

template <>
struct platform::coding::RawValues<coding_test::Format> {
  static constexpr std::array table{
      RawValue<coding_test::Format>{coding_test::Format::txt, "txt"},
      RawValue<coding_test::Format>{coding_test::Format::html, "html"},
  };
  static constexpr UnknownRawValue onUnknown = UnknownRawValue::absent;
};

template <>
struct platform::coding::RawValues<coding_test::State> {
  static constexpr std::array table{
      RawValue<coding_test::State>{coding_test::State::active, "ACTIVE"},
      RawValue<coding_test::State>{coding_test::State::submitted, "SUBMITTED"},
  };
  static constexpr UnknownRawValue onUnknown = UnknownRawValue::fail;
};

// Unlike the other three tables, this one sets no onUnknown; Note reads the enum through
// OpenRawValue.
template <>
struct platform::coding::RawValues<coding_test::Mood> {
  static constexpr std::array table{
      RawValue<coding_test::Mood>{coding_test::Mood::calm, "calm"},
      RawValue<coding_test::Mood>{coding_test::Mood::angry, "angry"},
  };
};

namespace coding_test {

using platform::coding::Decoder;
using platform::coding::Description;
using platform::coding::Encoder;
using platform::coding::OpenRawValue;

struct Reference {
  std::string url;
  std::int64_t offset = 0;

  // The braces fill the fields by position, so these arguments must follow the declaration order.
  static Reference decode(const Decoder& d) {
    return {d.required<std::string>("url"), d.required<std::int64_t>("offset")};
  }
  void encode(Encoder& e) const { e.set("url", url).set("offset", offset); }
  std::string description() const { return Description("Reference").field("url", url).field("offset", offset).str(); }
  friend bool operator==(const Reference&, const Reference&) = default;
};

struct Note {
  std::string text;
  // This default only matters for a Note built in code, since decode supplies a sender itself.
  Sender sender = Sender::unknown;
  std::optional<bool> pinned;
  std::optional<Format> format;
  // Absent and empty differ under the defaulted comparison: a note with no list is not equal to
  // one holding an empty list.
  std::optional<std::vector<Reference>> references;
  std::optional<std::map<std::string, std::string>> title;  // per language
  std::optional<OpenRawValue<Mood>> mood;

  static Note decode(const Decoder& d) {
    return {d.required<std::string>("text"),
            d.required<Sender>("sender"),
            d.optional<bool>("pinned"),
            d.optional<Format>("format"),
            d.optional<std::vector<Reference>>("references"),
            d.optional<std::map<std::string, std::string>>("title"),
            d.optional<OpenRawValue<Mood>>("mood")};
  }
  void encode(Encoder& e) const {
    e.set("text", text)
        .set("sender", sender)
        .setIfPresent("pinned", pinned)
        .setIfPresent("format", format)
        .setIfPresent("references", references)
        .setIfPresent("title", title)
        .setIfPresent("mood", mood);
  }
  friend bool operator==(const Note&, const Note&) = default;
};

struct Thread {
  std::vector<Note> messages;
  // Optional here and in both decode and encode, whereas messages is required.
  std::optional<State> state;

  static Thread decode(const Decoder& d) {
    return {d.required<std::vector<Note>>("messages"), d.optional<State>("state")};
  }
  void encode(Encoder& e) const { e.set("messages", messages).setIfPresent("state", state); }
  friend bool operator==(const Thread&, const Thread&) = default;
};

}  // namespace coding_test
