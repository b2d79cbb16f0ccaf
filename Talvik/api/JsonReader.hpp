#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace talvik {

// Reads the JSON text of an object or a list in one pass. It takes and gives
// what nlohmann's reader does, value types included (a whole number without
// sign is unsigned, one too large for 64 bits a double), within the platform
// reader's limits: nesting no deeper than it allows and finite numbers only.
// A leading byte order mark is skipped, and a zero byte after the value ends
// the text. Anything else gives nothing.
class JsonReader {
public:
  static std::optional<nlohmann::json> read(std::span<const std::uint8_t> bytes);
  static std::optional<nlohmann::json> read(std::string_view text);

  // The value of one member of the object being read, still unread: the
  // visitor takes it exactly once, in one of these ways.
  class Member {
  public:
    virtual bool isText() const = 0;
    virtual bool value(nlohmann::json& out) = 0;
    // A text value, escapes resolved.
    virtual bool text(std::string& out) = 0;
    // A text value that holds the JSON text of an object, read as JsonReader
    // reads that text, in the same pass: true with the object. Otherwise
    // false, and the value is still unread.
    virtual bool heldObject(nlohmann::json& out) = 0;

  protected:
    ~Member() = default;
  };
  class MemberVisitor {
  public:
    // False ends the reading as failed.
    virtual bool visit(const std::string& name, Member& value) = 0;

  protected:
    ~MemberVisitor() = default;
  };
  // Reads the JSON text of an object, as read() does, handing its members to
  // `visitor` in the order written (a repeated name comes again). False when
  // the text is no object or is malformed; members visited before the fault
  // were visited all the same.
  static bool readMembers(std::span<const std::uint8_t> bytes, MemberVisitor& visitor);
};

}  // namespace talvik
