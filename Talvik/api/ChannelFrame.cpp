#include "Talvik/api/ChannelFrame.hpp"

#include <cmath>
#include <string_view>
#include <vector>

#include "Talvik/api/FlatEnvelope.hpp"
#include "Talvik/api/QuickJsonReader.hpp"
#include "json/JSONSerialization.hpp"

namespace talvik {

namespace {

using Json = nlohmann::json;
using Sax = nlohmann::json_sax<Json>;

constexpr std::size_t maximumDepth = json::JSONSerialization::maximumDepth;

// Builds one JSON value from the parser's events. The containers under
// construction wait on an explicit stack, so depth costs no call stack.
class ValueBuilder {
public:
  void add(Json value) { place(std::move(value)); }
  void open(Json container) { open_.push_back(place(std::move(container))); }
  void close() { open_.pop_back(); }
  void key(std::string name) { key_ = std::move(name); }
  bool isOpen() const { return !open_.empty(); }
  Json take() { return std::move(root_); }

private:
  Json* place(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& top = *open_.back();
    if (top.is_array()) {
      top.push_back(std::move(value));
      return &top.back();
    }
    // A repeated key keeps its last value, as the platform reader does.
    Json& slot = top[std::move(key_)];
    slot = std::move(value);
    return &slot;
  }

  std::vector<Json*> open_;
  std::string key_;
  Json root_;
};

// The JSON text of a "data" member: an object or a list, nothing else.
class DataTextReader : public Sax {
public:
  bool null() override { return add(nullptr); }
  bool boolean(bool value) override { return add(value); }
  bool number_integer(number_integer_t value) override { return add(value); }
  bool number_unsigned(number_unsigned_t value) override { return add(value); }
  bool number_float(number_float_t value, const string_t&) override { return std::isfinite(value) && add(value); }
  bool string(string_t& value) override { return add(std::move(value)); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(Json::object()); }
  bool key(string_t& name) override {
    builder_.key(std::move(name));
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  Json take() { return builder_.take(); }

private:
  bool add(Json value) {
    if (depth_ == 0) return false;  // a bare value is no document here
    builder_.add(std::move(value));
    return true;
  }
  bool open(Json container) {
    if (depth_ >= maximumDepth) return false;
    ++depth_;
    builder_.open(std::move(container));
    return true;
  }
  bool close() {
    --depth_;
    builder_.close();
    return true;
  }

  ValueBuilder builder_;
  std::size_t depth_ = 0;
};

Json emptyObject() { return Json::object(); }

bool holdsOnlyObjects(const Json& list) {
  for (const auto& element : list) {
    if (!element.is_object()) return false;
  }
  return true;
}

// What a handler gets for a data text.
Json payloadOfText(std::string_view text) {
  auto read = QuickJsonReader::read(text);
  if (!read) {
    DataTextReader reader;
    if (!Json::sax_parse(text.begin(), text.end(), &reader)) return emptyObject();
    read = reader.take();
  }
  auto& value = *read;
  if (value.is_object()) return std::move(value);
  if (holdsOnlyObjects(value)) return Json::object({{"data", std::move(value)}});
  return emptyObject();
}

// The envelope: follows its members, keeps "event" and "channel" when they are
// texts, builds "data" as it goes and checks everything else without keeping it.
class EnvelopeReader : public Sax {
public:
  bool null() override { return scalar(nullptr); }
  bool boolean(bool value) override { return scalar(value); }
  bool number_integer(number_integer_t value) override { return scalar(value); }
  bool number_unsigned(number_unsigned_t value) override { return scalar(value); }
  bool number_float(number_float_t value, const string_t&) override { return std::isfinite(value) && scalar(value); }
  bool string(string_t& value) override {
    if (depth_ != 1) return scalar(std::move(value));
    switch (member_) {
      case Member::event: event_ = std::move(value); break;
      case Member::channel: channel_ = std::move(value); break;
      case Member::data: payload_ = payloadOfText(value); break;
      case Member::other: break;
    }
    return true;
  }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(Json::object()); }
  bool key(string_t& name) override {
    if (depth_ == 1) {
      member_ = memberNamed(name);
    } else if (data_.isOpen()) {
      data_.key(std::move(name));
    }
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return depth_ > 0 && open(Json::array()); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  std::optional<ChannelFrame> take() {
    if (!event_ || !channel_) return std::nullopt;
    return ChannelFrame{std::move(*event_), std::move(*channel_), ChannelData::fromJSON(std::move(payload_))};
  }

private:
  enum class Member { other, event, channel, data };

  static Member memberNamed(std::string_view name) {
    if (name == "event") return Member::event;
    if (name == "channel") return Member::channel;
    if (name == "data") return Member::data;
    return Member::other;
  }

  // A value that is not a text where a text is wanted undoes an earlier one.
  void replaceMember() {
    switch (member_) {
      case Member::event: event_.reset(); break;
      case Member::channel: channel_.reset(); break;
      case Member::data: payload_ = emptyObject(); break;
      case Member::other: break;
    }
  }

  bool scalar(Json value) {
    if (depth_ == 0) return false;  // the frame is an object
    if (depth_ == 1) {
      replaceMember();
    } else if (data_.isOpen()) {
      data_.add(std::move(value));
    }
    return true;
  }

  bool open(Json container) {
    if (depth_ >= maximumDepth) return false;
    ++depth_;
    if (depth_ == 1) return true;  // the envelope itself
    if (depth_ == 2) {
      replaceMember();
      if (member_ != Member::data) return true;
    } else if (!data_.isOpen()) {
      return true;
    }
    data_.open(std::move(container));
    return true;
  }

  bool close() {
    --depth_;
    if (!data_.isOpen()) return true;
    data_.close();
    if (!data_.isOpen()) {
      auto value = data_.take();
      // Only an object is data as it stands; a list is not.
      if (value.is_object()) payload_ = std::move(value);
    }
    return true;
  }

  std::size_t depth_ = 0;
  Member member_ = Member::other;
  std::optional<std::string> event_;
  std::optional<std::string> channel_;
  Json payload_ = emptyObject();
  ValueBuilder data_;
};

}  // namespace

std::optional<ChannelFrame> ChannelFrame::read(std::span<const std::uint8_t> bytes) {
  // The usual frame, all of its members texts, needs no general reader.
  if (auto flat = FlatEnvelope::scan(bytes)) {
    if (!flat->event || !flat->channel) return std::nullopt;
    return ChannelFrame{std::move(*flat->event), std::move(*flat->channel),
                        ChannelData::fromJSON(flat->data ? payloadOfText(*flat->data) : emptyObject())};
  }
  EnvelopeReader reader;
  if (!Json::sax_parse(bytes.begin(), bytes.end(), &reader)) return std::nullopt;
  return reader.take();
}

}  // namespace talvik
