#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct URLQueryItem {
  std::string name;
  std::optional<std::string> value;

  bool operator==(const URLQueryItem&) const = default;
};

// A URL reference as RFC 3986 writes it: absolute ("https://host/path") or
// relative ("path/to", "//host/path"). Parsing is strict; characters outside
// the URL alphabet (spaces, controls, non-ASCII, "<", "{", ...) must arrive
// percent-encoded.
class URL {
public:
  // Nothing for the empty text or anything that is not a valid reference.
  static std::optional<URL> parse(std::string_view text);
  // The same for a text handed over, which the URL keeps instead of a copy;
  // a text that is no valid reference is left as it was.
  template <class Text>
  requires std::same_as<Text, std::string>
  static std::optional<URL> parse(Text&& text) { return parseKeeping(text); }

  const std::string& absoluteString() const { return text_; }
  // Empty for a relative reference.
  const std::string& scheme() const { return scheme_; }
  // Raw, as written before the "@".
  const std::optional<std::string>& userInfo() const { return userInfo_; }
  // Percent-decoded; an IPv6 literal comes without its brackets. Nothing
  // without an authority or with an empty host.
  std::optional<std::string> host() const;
  // Nothing when the authority names no port.
  std::optional<int> port() const;
  // Percent-decoded, without a trailing "/" (the root path stays "/").
  std::string path() const;
  // The last segment of path(): "/" for the root path, empty for no path.
  std::string lastPathComponent() const;
  // After the last "." of the last component, without the dot; empty when
  // there is none or the component only starts with a dot.
  std::string pathExtension() const;
  // Raw text after "?", before "#".
  const std::optional<std::string>& query() const { return query_; }
  // The query split on "&" and at the first "="; names and values
  // percent-decoded, "+" left as it stands.
  std::vector<URLQueryItem> queryItems() const;
  // Raw text after "#".
  const std::optional<std::string>& fragment() const { return fragment_; }

  // The component is taken as plain text and percent-encoded for a path;
  // exactly one "/" separates it from the current path.
  URL appendingPathComponent(std::string_view component) const;
  // Replaces the whole query with the items, each name and value
  // percent-encoded; an empty list removes the query.
  URL withQueryItems(const std::vector<URLQueryItem>& items) const;

  bool operator==(const URL& other) const { return text_ == other.text_; }

private:
  URL() = default;
  static std::optional<URL> parseKeeping(std::string& text);
  // Splits text_ into the parts; false when it is no valid reference.
  bool readComponents();
  void recompose();

  std::string text_;
  std::string scheme_;
  bool hasAuthority_ = false;
  std::optional<std::string> userInfo_;
  std::string host_;                 // raw, brackets kept
  std::optional<std::string> port_;  // raw digits, may be empty
  std::string path_;                 // raw
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// Percent-encodes every byte except ALPHA / DIGIT / "-" / "." / "_" / "~",
// so the result is safe as a query name or value, also inside another URL.
std::string percentEncodeQueryValue(std::string_view text);

// Percent-encodes what may not stand bare in a query: everything except the
// unreserved characters, the sub-delimiters, ":", "@", "/" and "?". A "%"
// is encoded too.
std::string percentEncodeQueryAllowed(std::string_view text);

// Nothing when a "%" is not followed by two hexadecimal digits.
std::optional<std::string> percentDecode(std::string_view text);

}  // namespace platform

template <>
struct std::hash<platform::URL> {
  std::size_t operator()(const platform::URL& url) const noexcept {
    return std::hash<std::string>{}(url.absoluteString());
  }
};
