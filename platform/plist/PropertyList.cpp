/*
 * Converts between property-list bytes and Value trees by way of libplist. parse() checks the raw
 * bytes, lets libplist build its node tree and copies that into a Value; toXML() builds nodes from
 * a Value and prints them. An item that cannot be converted makes the whole parse fail with
 * nullopt. Values share no memory with libplist, whose trees and buffers are freed here.
 */
#include "platform/plist/PropertyList.hpp"

#include <plist/plist.h>

#include "platform/foundation/FileLocations.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace platform::plist {

namespace {

// Seconds between 1 January 1970 and the property-list epoch, 1 January 2001.
constexpr double referenceDateOffset = 978307200.0;

// libplist frees a node together with its children, so only the root of a tree belongs in a Node.
struct NodeDeleter {
  void operator()(plist_t node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

std::optional<Value> convert(plist_t node, int depth);

// The first byte is the most significant: 01 02 gives 258. The caller makes sure that the range
// lies inside `bytes` and that `size` is at most 8.
std::uint64_t bigEndian(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value = (value << 8) | bytes[at + i];
  return value;
}

// Whether the object at `offset` is a UTF-16 string holding U+0000; an object
// header that cannot be read counts as such, so the list is refused.
bool isUtf16StringWithNul(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
  if (offset >= bytes.size()) return true;
  const std::uint8_t marker = bytes[offset];
  if ((marker >> 4) != 0x6) return false;
  // The low four bits count the 16-bit units, and 0x0F means that an integer object with the count
  // follows. So 0x63 has 3 units starting one byte on, while 6F 10 14 has 20 units starting three
  // bytes on.
  std::uint64_t units = marker & 0x0F;
  std::size_t at = offset + 1;
  if (units == 0x0F) {
    // The count must be an integer object of 1, 2, 4 or 8 bytes; a larger one would not fit in 64
    // bits.
    if (at >= bytes.size() || (bytes[at] >> 4) != 0x1 || (bytes[at] & 0x0F) > 3) return true;
    const std::size_t size = std::size_t{1} << (bytes[at] & 0x0F);
    if (at + 1 + size > bytes.size()) return true;
    units = bigEndian(bytes, at + 1, size);
    at += 1 + size;
  }
  // Dividing the space left avoids the overflow that doubling a huge count could cause. The checks
  // above keep `at` within the size, so the subtraction cannot wrap.
  if (units > (bytes.size() - at) / 2) return true;
  for (std::size_t unit = 0; unit < units; ++unit) {
    // Both bytes of one unit must be zero. In 01 00 00 41 the two zeros belong to different units,
    // so the text passes.
    if (bytes[at + 2 * unit] == 0 && bytes[at + 2 * unit + 1] == 0) return true;
  }
  return false;
}

// libplist stops the whole process on an assertion when asked for a string or
// dictionary key holding U+0000, so lists that can hold one are refused before
// libplist reads them: XML with a NUL byte (XML allows none), and binary lists
// with a UTF-16 text holding U+0000 or tables out of bounds.
bool isSafeForLibplist(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t headerSize = 8;
  constexpr std::size_t trailerSize = 32;
  // Whatever lacks the binary header is treated as text. This refuses XML in UTF-16 too, whose
  // ASCII characters each carry a zero byte.
  if (bytes.size() < headerSize || std::memcmp(bytes.data(), "bplist00", headerSize) != 0) {
    return std::find(bytes.begin(), bytes.end(), std::uint8_t{0}) == bytes.end();
  }
  if (bytes.size() < headerSize + trailerSize) return false;
  const std::size_t trailer = bytes.size() - trailerSize;
  const std::size_t offsetSize = bytes[trailer + 6];
  const std::uint64_t objects = bigEndian(bytes, trailer + 8, 8);
  const std::uint64_t table = bigEndian(bytes, trailer + 24, 8);
  // The order matters: a zero offset size is caught before the division, and a table beyond the
  // trailer before the subtraction. In a list of 100 bytes the trailer starts at 68, so a table at
  // 60 with one-byte offsets has room for 8 objects.
  if (offsetSize < 1 || offsetSize > 8 || table > trailer || objects > (trailer - table) / offsetSize) return false;
  for (std::uint64_t i = 0; i < objects; ++i) {
    if (isUtf16StringWithNul(bytes, bigEndian(bytes, table + i * offsetSize, offsetSize))) return false;
  }
  return true;
}

std::optional<Value> convertDictionary(plist_t node, int depth) {
  Value::Dictionary dictionary;
  plist_dict_iter iter = nullptr;
  plist_dict_new_iter(node, &iter);
  if (!iter) return dictionary;
  for (;;) {
    char* key = nullptr;
    plist_t item = nullptr;
    plist_dict_next_item(node, iter, &key, &item);
    if (!item) {
      std::free(key);
      break;
    }
    // The item still belongs to the tree, but the key is a copy to be freed in every round. A
    // failed item ends the walk early, so that path frees the iterator as well.
    auto value = convert(item, depth + 1);
    if (key && value) dictionary.emplace(key, std::move(*value));
    std::free(key);
    if (!value) {
      std::free(iter);
      return std::nullopt;
    }
  }
  std::free(iter);
  return dictionary;
}

// The root has depth 0, so depth 64 still converts and 65 is refused. A null node, such as the
// root when libplist could not read the bytes, gives nullopt too.
std::optional<Value> convert(plist_t node, int depth) {
  // Deeper nesting than any list of ours means a hostile or broken file.
  if (!node || depth > 64) return std::nullopt;
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      std::uint8_t flag = 0;
      plist_get_bool_val(node, &flag);
      return Value(flag != 0);
    }
    case PLIST_UINT: {
      // Negative integers come back as their two's complement.
      std::uint64_t number = 0;
      plist_get_uint_val(node, &number);
      // -1 arrives as 2^64 - 1, and the cast makes it -1 again.
      return Value(static_cast<std::int64_t>(number));
    }
    case PLIST_REAL: {
      double number = 0;
      plist_get_real_val(node, &number);
      return Value(number);
    }
    case PLIST_STRING: {
      // The pointer reader keeps clear of libplist's length assertion.
      std::uint64_t length = 0;
      const char* text = plist_get_string_ptr(node, &length);
      return Value(text ? std::string(text, length) : std::string());
    }
    case PLIST_DATA: {
      char* bytes = nullptr;
      std::uint64_t length = 0;
      plist_get_data_val(node, &bytes, &length);
      Value::Data data(bytes, bytes + length);
      std::free(bytes);
      return Value(std::move(data));
    }
    case PLIST_DATE: {
      std::int32_t seconds = 0;
      std::int32_t microseconds = 0;
      plist_get_date_val(node, &seconds, &microseconds);
      // libplist counts from 2001, a Value from 1970: 1 second and 500000 microseconds become
      // 978307201.5.
      return Value(Value::Date{referenceDateOffset + seconds + microseconds / 1e6});
    }
    case PLIST_ARRAY: {
      Value::Array array;
      auto count = plist_array_get_size(node);
      for (std::uint32_t i = 0; i < count; ++i) {
        auto item = convert(plist_array_get_item(node, i), depth + 1);
        if (!item) return std::nullopt;
        array.push_back(std::move(*item));
      }
      return Value(std::move(array));
    }
    case PLIST_DICT: return convertDictionary(node, depth);
    default: return std::nullopt;
  }
}

// The caller owns the node returned. Arrays and dictionaries take over the children added to them,
// so freeing the root is enough.
plist_t build(const Value& value) {
  struct Builder {
    plist_t operator()(const std::string& text) const { return plist_new_string(text.c_str()); }
    plist_t operator()(std::int64_t number) const { return plist_new_uint(static_cast<std::uint64_t>(number)); }
    plist_t operator()(double number) const { return plist_new_real(number); }
    plist_t operator()(bool flag) const { return plist_new_bool(flag ? 1 : 0); }
    plist_t operator()(const Value::Date& date) const {
      // libplist counts whole seconds from 2001 in 32 bits (1933 to 2069);
      // dates beyond are written at those ends.
      double since = date.secondsSince1970 - referenceDateOffset;
      // std::clamp lets NaN through, and casting NaN or a number out of range to an integer is
      // undefined, so both are dealt with before the casts.
      if (std::isnan(since)) since = 0;
      since = std::clamp(since, double{std::numeric_limits<std::int32_t>::min()},
                         double{std::numeric_limits<std::int32_t>::max()});
      // Rounding down keeps the microseconds from going negative: -0.25 becomes second -1 and
      // 750000 microseconds.
      const double seconds = std::floor(since);
      return plist_new_date(static_cast<std::int32_t>(seconds), static_cast<std::int32_t>((since - seconds) * 1e6));
    }
    plist_t operator()(const Value::Data& data) const {
      return plist_new_data(reinterpret_cast<const char*>(data.data()), data.size());
    }
    plist_t operator()(const Value::Array& array) const {
      auto node = plist_new_array();
      for (const auto& item : array) plist_array_append_item(node, build(item));
      return node;
    }
    plist_t operator()(const Value::Dictionary& dictionary) const {
      auto node = plist_new_dict();
      for (const auto& [key, item] : dictionary) plist_dict_set_item(node, key.c_str(), build(item));
      return node;
    }
  };
  return std::visit(Builder{}, value.storage);
}

}  // namespace

std::optional<Value> parse(std::span<const std::uint8_t> bytes) {
  // libplist takes the length as 32 bits, so a larger input is refused rather than cut short by
  // the cast.
  if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  if (!isSafeForLibplist(bytes)) return std::nullopt;
  plist_t root = nullptr;
  plist_from_memory(reinterpret_cast<const char*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()), &root);
  // Owns the tree before the conversion starts, so it is freed on success and on failure alike.
  Node owner(root);
  return convert(root, 0);
}

std::optional<Value> readFile(const std::filesystem::path& file) {
  const auto text = platform::readWholeFile(file);
  // A file that cannot be read and one that cannot be parsed both give nullopt, so the caller
  // cannot tell them apart.
  if (!text) return std::nullopt;
  return parse({reinterpret_cast<const std::uint8_t*>(text->data()), text->size()});
}

std::string toXML(const Value& value) {
  Node node(build(value));
  char* xml = nullptr;
  std::uint32_t length = 0;
  plist_to_xml(node.get(), &xml, &length);
  // Without a buffer from libplist the length stays 0 and the result is an empty string.
  std::string text(xml ? xml : "", length);
  std::free(xml);
  return text;
}

}  // namespace platform::plist
