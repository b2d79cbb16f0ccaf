/*
 * Splits URL text into components, checks each against the characters allowed there, and builds
 * changed URLs from them. Both parse functions end in readComponents(), which cuts fragment,
 * query, scheme and authority off the text in turn and takes what is left as the path. Components
 * are stored still percent-encoded; the accessors decode them on each call and rely on the parser
 * having checked them. The two functions that derive a URL change the components of a copy and
 * must then call recompose(), which keeps the full text in step with them.
 */
#include "platform/foundation/URL.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>

namespace platform {

namespace {

constexpr bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

constexpr bool isHexDigit(char c) { return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// The character classes below, one bit each, looked up per byte: URLs are
// checked character by character, many of them per decoded message.
enum CharacterClass : unsigned char { unreserved = 1, subDelimiter = 2, colonOrAt = 4, slashOrQuestion = 8 };

// Filled at compile time, with an entry for every byte value. "%" and the bytes from 0x80 up
// belong to no class, so escapes need handling of their own and raw non-ASCII text is refused.
constexpr std::array<unsigned char, 256> characterClasses = [] {
  std::array<unsigned char, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    if (isAlpha(ch) || isDigit(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '~') classes[c] |= unreserved;
  }
  // The string_view leaves out the literal's terminating NUL; looping over the bare literal would
  // put the NUL byte in the class too.
  for (const char c : std::string_view("!$&'()*+,;=")) classes[static_cast<unsigned char>(c)] |= subDelimiter;
  for (const char c : std::string_view(":@")) classes[static_cast<unsigned char>(c)] |= colonOrAt;
  for (const char c : std::string_view("/?")) classes[static_cast<unsigned char>(c)] |= slashOrQuestion;
  return classes;
}();

bool isIn(char c, unsigned classes) { return (characterClasses[static_cast<unsigned char>(c)] & classes) != 0; }

bool isUnreserved(char c) { return isIn(c, unreserved); }

bool isSubDelimiter(char c) { return isIn(c, subDelimiter); }

// A path character other than a percent escape.
bool isPathCharacter(char c) { return isIn(c, unreserved | subDelimiter | colonOrAt); }

bool isQueryCharacter(char c) { return isIn(c, unreserved | subDelimiter | colonOrAt | slashOrQuestion); }

int hexValue(char c) {
  if (isDigit(c)) {
    return c - '0';
  }
  // Setting bit 0x20 turns a capital into its small letter: 'F' (0x46) becomes 'f' (0x66), which
  // gives 15. The caller must have checked the digit with isHexDigit.
  return (c | 0x20) - 'a' + 10;
}

// Every "%" starts an escape of two hexadecimal digits; every other
// character satisfies the predicate.
template <typename Allowed>
bool consistsOf(std::string_view text, Allowed allowed) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      // The second digit's index, i + 2, must lie inside the text, so "%4" at the end is refused
      // before anything past it is read.
      if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])) {
        return false;
      }
      i += 2;
    } else if (!allowed(text[i])) {
      return false;
    }
  }
  return true;
}

bool isValidScheme(std::string_view scheme) {
  if (scheme.empty() || !isAlpha(scheme.front())) {
    return false;
  }
  return std::all_of(scheme.begin(), scheme.end(),
                     [](char c) { return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.'; });
}

bool isValidIPv6(std::string_view address) {
  // inet_pton needs a terminated string, and the view is a slice of a longer text.
  const std::string terminated(address);
  in6_addr parsed{};
  return ::inet_pton(AF_INET6, terminated.c_str(), &parsed) == 1;
}

// "v" 1*HEXDIG "." 1*( unreserved / sub-delims / ":" )
bool isValidIPvFuture(std::string_view address) {
  // The shortest valid form has four characters, such as "v1.a".
  if (address.size() < 4 || (address[0] != 'v' && address[0] != 'V')) {
    return false;
  }
  const auto dot = address.find('.');
  if (dot == std::string_view::npos || dot < 2 || dot + 1 == address.size()) {
    return false;
  }
  const auto version = address.substr(1, dot - 1);
  const auto rest = address.substr(dot + 1);
  return std::all_of(version.begin(), version.end(), isHexDigit) &&
         std::all_of(rest.begin(), rest.end(), [](char c) { return isUnreserved(c) || isSubDelimiter(c) || c == ':'; });
}

bool isValidPort(std::string_view digits) {
  if (!std::all_of(digits.begin(), digits.end(), isDigit)) {
    return false;
  }
  // For an empty or all-zero port the search finds nothing, and std::min turns that into the
  // length, so substr gives an empty view. "00080" leaves "80".
  const auto significant = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
  // Six significant digits are above 65535 anyway, and refusing them here keeps std::stoi from
  // throwing on a number too long for an int.
  if (significant.size() > 5) {
    return false;
  }
  return significant.empty() || std::stoi(std::string(significant)) <= 65535;
}

std::string percentEncode(std::string_view text, bool (*keep)(char)) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (keep(c)) {
      out.push_back(c);
    } else {
      const auto byte = static_cast<unsigned char>(c);
      out.push_back('%');
      out.push_back(hex[byte >> 4]);
      out.push_back(hex[byte & 0x0F]);
    }
  }
  return out;
}

// Cuts what follows `marker` off `rest` into `part`. False when that holds a
// character no query or fragment may hold (both allow the same ones).
bool takeQueryOrFragment(std::string_view& rest, char marker, std::optional<std::string>& part) {
  // With no marker, `part` stays unset; with nothing after the marker it becomes an empty string.
  // recompose() needs that difference to write "a?" back with its "?".
  const auto at = rest.find(marker);
  if (at == std::string_view::npos) return true;
  const auto text = rest.substr(at + 1);
  if (!consistsOf(text, isQueryCharacter)) return false;
  part = std::string(text);
  rest = rest.substr(0, at);
  return true;
}

// Text already validated by the parser always decodes.
std::string decodeValidated(std::string_view text) { return percentDecode(text).value_or(std::string(text)); }

}  // namespace

std::optional<URL> URL::parse(std::string_view text) {
  std::string copy(text);
  return parseKeeping(copy);
}

// Takes over the caller's text instead of copying it. On failure the text is moved back, so the
// caller still has it; after a success its content belongs to the URL.
std::optional<URL> URL::parseKeeping(std::string& text) {
  if (text.empty()) {
    return std::nullopt;
  }
  URL url;
  url.text_ = std::move(text);
  if (!url.readComponents()) {
    text = std::move(url.text_);
    return std::nullopt;
  }
  return url;
}

bool URL::readComponents() {
  const std::string_view text = text_;
  std::string_view rest = text;

  // The fragment must go first, as it may hold a "?": "a#b?c" has the fragment "b?c" and no query.
  if (!takeQueryOrFragment(rest, '#', fragment_) || !takeQueryOrFragment(rest, '?', query_)) {
    return false;
  }

  // A colon before the first slash ends the scheme; a relative reference may
  // not have a colon in its first segment, so an invalid scheme is an error.
  if (const auto colon = rest.find_first_of(":/"); colon != std::string_view::npos && rest[colon] == ':') {
    const auto scheme = rest.substr(0, colon);
    if (!isValidScheme(scheme)) {
      return false;
    }
    scheme_ = std::string(scheme);
    rest = rest.substr(colon + 1);
  }

  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const auto slash = rest.find('/');
    auto authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    hasAuthority_ = true;

    // The first "@" ends the user information. A second one lands in the host or port, where it is
    // not allowed, and the parse fails.
    if (const auto at = authority.find('@'); at != std::string_view::npos) {
      const auto userInfo = authority.substr(0, at);
      if (!consistsOf(userInfo, [](char c) { return isUnreserved(c) || isSubDelimiter(c) || c == ':'; })) {
        return false;
      }
      userInfo_ = std::string(userInfo);
      authority = authority.substr(at + 1);
    }

    std::string_view host;
    std::string_view afterHost;
    if (authority.starts_with('[')) {
      const auto close = authority.find(']');
      if (close == std::string_view::npos) {
        return false;
      }
      const auto literal = authority.substr(1, close - 1);
      if (!isValidIPv6(literal) && !isValidIPvFuture(literal)) {
        return false;
      }
      // The brackets stay in host_ so that recompose() can write the host back as it is; host()
      // takes them off.
      host = authority.substr(0, close + 1);
      afterHost = authority.substr(close + 1);
    } else {
      // The first colon ends the host: "a:1:2" leaves ":1:2", and the port check then refuses
      // "1:2".
      const auto colon = authority.find(':');
      host = authority.substr(0, colon);
      afterHost = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
      if (!consistsOf(host, [](char c) { return isUnreserved(c) || isSubDelimiter(c); })) {
        return false;
      }
    }
    if (!afterHost.empty()) {
      if (afterHost.front() != ':' || !isValidPort(afterHost.substr(1))) {
        return false;
      }
      port_ = std::string(afterHost.substr(1));
    }
    host_ = std::string(host);
  }

  if (!consistsOf(rest, [](char c) { return isPathCharacter(c) || c == '/'; })) {
    return false;
  }
  path_ = std::string(rest);
  return true;
}

std::optional<std::string> URL::host() const {
  if (!hasAuthority_ || host_.empty()) {
    return std::nullopt;
  }
  if (host_.front() == '[') {
    return host_.substr(1, host_.size() - 2);
  }
  return decodeValidated(host_);
}

std::optional<int> URL::port() const {
  if (!port_ || port_->empty()) {
    return std::nullopt;
  }
  // Cannot overflow: isValidPort has bounded the value, and leading zeros do not count, so "0080"
  // gives 80.
  return std::stoi(*port_);
}

std::string URL::path() const {
  auto decoded = decodeValidated(path_);
  // Drops one trailing slash at most, so "/a//" becomes "/a/"; the size check keeps the root path
  // "/".
  if (decoded.size() > 1 && decoded.back() == '/') {
    decoded.pop_back();
  }
  return decoded;
}

std::string URL::lastPathComponent() const {
  const auto full = path();
  if (full.empty() || full == "/") {
    return full;
  }
  // Without a slash, rfind gives npos, and npos + 1 wraps to 0, so the whole path is returned.
  return full.substr(full.rfind('/') + 1);
}

std::string URL::pathExtension() const {
  const auto component = lastPathComponent();
  const auto dot = component.rfind('.');
  // A leading dot starts a name, not an extension: ".profile" has none, while "a.tar.gz" gives
  // "gz".
  if (dot == std::string::npos || dot == 0) {
    return {};
  }
  return component.substr(dot + 1);
}

std::vector<URLQueryItem> URL::queryItems() const {
  std::vector<URLQueryItem> items;
  if (!query_ || query_->empty()) {
    return items;
  }
  std::string_view rest = *query_;
  // Each "&" separates two items, even with nothing between them: "a=1&&b" gives "a" with value
  // "1", an item with an empty name, and "b" without a value.
  while (true) {
    const auto amp = rest.find('&');
    const auto pair = rest.substr(0, amp);
    const auto equals = pair.find('=');
    // Splits at the first "=" before decoding, so an escaped "%3D" stays part of the name or
    // value, and "k=a=b" has the value "a=b".
    URLQueryItem item{decodeValidated(pair.substr(0, equals)), std::nullopt};
    if (equals != std::string_view::npos) {
      item.value = decodeValidated(pair.substr(equals + 1));
    }
    items.push_back(std::move(item));
    if (amp == std::string_view::npos) {
      break;
    }
    rest = rest.substr(amp + 1);
  }
  return items;
}

URL URL::appendingPathComponent(std::string_view component) const {
  // A colon in the first segment of a scheme-less reference would read as a
  // scheme, so it is escaped there.
  const bool firstSegment = scheme_.empty() && !hasAuthority_ && path_.empty();
  // The component is taken as plain text: a "%" in it is escaped again ("a%20b" becomes
  // "a%2520b"), while "/" still separates segments.
  auto encoded = percentEncode(
      component, firstSegment ? +[](char c) { return (isPathCharacter(c) && c != ':') || c == '/'; }
                              : +[](char c) { return isPathCharacter(c) || c == '/'; });

  URL url = *this;
  if (path_.empty()) {
    url.path_ = hasAuthority_ ? "/" + encoded : encoded;
  } else if (path_.back() == '/') {
    url.path_ = path_ + (encoded.starts_with('/') ? encoded.substr(1) : encoded);
  } else {
    url.path_ = path_ + (encoded.starts_with('/') ? encoded : "/" + encoded);
  }
  // Without an authority a path may not start with "//", which would read as one.
  if (!hasAuthority_ && url.path_.starts_with("//")) {
    // Cuts the leading slashes down to one: in "///a" the first other character is at 3, so two
    // are erased. A path of slashes alone becomes "/".
    const auto first = url.path_.find_first_not_of('/');
    url.path_.erase(0, first == std::string::npos ? url.path_.size() - 1 : first - 1);
  }
  url.recompose();
  return url;
}

URL URL::withQueryItems(const std::vector<URLQueryItem>& items) const {
  URL url = *this;
  if (items.empty()) {
    url.query_.reset();
  } else {
    std::string query;
    for (const auto& item : items) {
      if (!query.empty()) {
        query.push_back('&');
      }
      // Everything but unreserved characters is escaped, so "a&b" becomes "a%26b" and queryItems()
      // reads it back as one value.
      query += percentEncodeQueryValue(item.name);
      if (item.value) {
        query += '=' + percentEncodeQueryValue(*item.value);
      }
    }
    url.query_ = std::move(query);
  }
  url.recompose();
  return url;
}

void URL::recompose() {
  std::string text;
  if (!scheme_.empty()) {
    text += scheme_ + ':';
  }
  if (hasAuthority_) {
    text += "//";
    // Optional parts are tested for presence, not for content, so an empty user information, port,
    // query or fragment keeps its delimiter.
    if (userInfo_) {
      text += *userInfo_ + '@';
    }
    text += host_;
    if (port_) {
      text += ':' + *port_;
    }
  }
  text += path_;
  if (query_) {
    text += '?' + *query_;
  }
  if (fragment_) {
    text += '#' + *fragment_;
  }
  text_ = std::move(text);
}

// Meant for a single name or value, as it also escapes delimiters: "a=b&c" becomes "a%3Db%26c".
// percentEncodeQueryAllowed leaves that text alone, but both escape "%".
std::string percentEncodeQueryValue(std::string_view text) { return percentEncode(text, isUnreserved); }

std::string percentEncodeQueryAllowed(std::string_view text) { return percentEncode(text, isQueryCharacter); }

std::optional<std::string> percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // One broken escape fails the whole text, so a caller never gets a partly decoded result.
    if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])) {
      return std::nullopt;
    }
    // "%C3" gives 12 * 16 + 3 = 195, a single byte; the decoded bytes need not form valid UTF-8.
    out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
    i += 2;
  }
  return out;
}

}  // namespace platform
