#pragma once

#include <atomic>
#include "Talvik/core/DateUtils.hpp"
#include "Talvik/model/conversation/Attachment.hpp"
#include "Talvik/model/conversation/ChatButton.hpp"
#include "Talvik/model/conversation/ChatImage.hpp"
#include "Talvik/model/conversation/ChatMessageFields.hpp"
#include "Talvik/model/conversation/ChatMessageReference.hpp"
#include "Talvik/model/conversation/MessageKinds.hpp"
#include "Talvik/model/conversation/ImageCarouselSize.hpp"
#include "Talvik/model/settings/FormDTO.hpp"
#include "platform/foundation/URL.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace talvik {

// One message of the conversation, shared by the session's list, the rows and
// the cells. Only the id (a sent message gets the backend's id) and the creation
// text change after construction; both are guarded because the session changes
// them on its queue while the screen reads them.
class ChatMessage {
public:
  // Every field, for the builders.
  struct Fields {
    std::string id{};
    std::optional<std::string> persistentLocalId{};  // the id when not given
    std::optional<std::int64_t> botId{};
    std::optional<std::string> chatSource{};
    std::optional<std::string> chatLanguageCode{};
    TALVIK_CHAT_MESSAGE_CONTENT(TALVIK_FIELD_MEMBER)
    ChatMessageSender sender = ChatMessageSender::unknown;
    std::optional<platform::URL> videoSource{};
    std::string created{};
    Date createdAsDate{};
    std::optional<MessageFormatType> messageFormat{};
    std::optional<HandlerType> handler{};
    std::optional<ReplyType> replyType{};
    std::optional<SystemDialogueCategoryType> systemDialogueCategory{};
    std::optional<SystemDialogueMessageType> systemDialogueMessageType{};
    TALVIK_CHAT_MESSAGE_DETAILS(TALVIK_FIELD_MEMBER)
    bool isFromUser = false;
  };

  explicit ChatMessage(Fields&& fields) : ChatMessage(std::in_place, fields) {}
  static std::shared_ptr<ChatMessage> make(Fields fields) { return std::make_shared<ChatMessage>(std::move(fields)); }
  // Built straight from `source`, which has the members of Fields, each a
  // value or a reference: a wire record's conversion then moves (or, from a
  // const record, copies) each of its members once, with no Fields between.
  template <class Source>
  static std::shared_ptr<ChatMessage> makeFrom(Source&& source) {
    return std::make_shared<ChatMessage>(std::in_place, source);
  }
  template <class Source>
  ChatMessage(std::in_place_t, Source& f);

  // The local echo of a text the user sends: a fresh upper-case UUID as its
  // temporary id, created now, a dialogue exchange by the user.
  static std::shared_ptr<ChatMessage> fromUserText(std::string userText);

  ChatMessage(const ChatMessage&) = delete;
  ChatMessage& operator=(const ChatMessage&) = delete;

  // The same message, ids and times included, carrying these files instead.
  std::shared_ptr<ChatMessage> withAttachments(std::vector<Attachment> files) const;

  std::string id() const;
  void setId(std::string id);
  // How many times any message got a new id. Rows keyed by ids were built
  // before a change if it moved since: their keys may be stale.
  static std::uint64_t idChangeCount();
  // How many times this message got a new id.
  std::uint32_t idRevision() const { return idRevision_.load(std::memory_order_relaxed); }
  std::string created() const;
  void setCreated(std::string created);

  const std::string persistentLocalId;
  const std::optional<std::int64_t> botId;
  const std::optional<std::string> chatSource;
  const std::optional<std::string> chatLanguageCode;
  TALVIK_CHAT_MESSAGE_CONTENT(TALVIK_FIELD_CONST_MEMBER)
  const ChatMessageSender sender;
  const Date createdAsDate;  // the ordering key; not changed with `created`
  const std::optional<MessageFormatType> messageFormat;
  const std::optional<HandlerType> handler;
  const std::optional<ReplyType> replyType;
  const std::optional<SystemDialogueCategoryType> systemDialogueCategory;
  const std::optional<SystemDialogueMessageType> systemDialogueMessageType;
  TALVIK_CHAT_MESSAGE_DETAILS(TALVIK_FIELD_HELD_CONST_MEMBER)
  const bool isFromUser;

  // The rarely set fields; absent ones read as empty.
  const std::optional<platform::URL>& videoSource() const { return extras().videoSource; }
  TALVIK_CHAT_MESSAGE_DETAILS(TALVIK_FIELD_EXTRAS_ACCESSOR)

  // Identity is the id alone: equal messages must hash alike, so the hash
  // feeds nothing else either.
  friend bool operator==(const ChatMessage& lhs, const ChatMessage& rhs) { return lhs.id() == rhs.id(); }
  std::size_t hashValue() const;

  // Earlier creation first; equal instants are not ordered either way.
  friend bool operator<(const ChatMessage& lhs, const ChatMessage& rhs) {
    return lhs.createdAsDate < rhs.createdAsDate;
  }
  friend bool operator>(const ChatMessage& lhs, const ChatMessage& rhs) { return rhs < lhs; }
  friend bool operator<=(const ChatMessage& lhs, const ChatMessage& rhs) { return !(rhs < lhs); }
  friend bool operator>=(const ChatMessage& lhs, const ChatMessage& rhs) { return !(lhs < rhs); }

private:
  // Kept apart because most messages set none of them: a held message then
  // pays for one null pointer instead of their storage.
  struct Extras {
    std::optional<platform::URL> videoSource{};
    TALVIK_CHAT_MESSAGE_DETAILS(TALVIK_FIELD_EXTRAS_MEMBER)
  };
  template <class Source>
  static std::unique_ptr<const Extras> extrasFrom(Source& f);
  static const Extras& noExtras();
  const Extras& extras() const { return extras_ ? *extras_ : noExtras(); }

  const std::unique_ptr<const Extras> extras_;
  mutable std::mutex mutex_;
  std::string id_;
  std::atomic<std::uint32_t> idRevision_{0};
  std::string created_;
};

template <class Source>
ChatMessage::ChatMessage(std::in_place_t, Source& f)
    : persistentLocalId(f.persistentLocalId.value_or(f.id)),
      botId(f.botId),
      chatSource(std::move(f.chatSource)),
      chatLanguageCode(std::move(f.chatLanguageCode)),
      TALVIK_CHAT_MESSAGE_CONTENT(TALVIK_FIELD_MOVED_FROM_F) sender(f.sender),
      createdAsDate(f.createdAsDate),
      messageFormat(f.messageFormat),
      handler(f.handler),
      replyType(f.replyType),
      systemDialogueCategory(f.systemDialogueCategory),
      systemDialogueMessageType(f.systemDialogueMessageType),
      TALVIK_CHAT_MESSAGE_DETAILS(TALVIK_FIELD_HELD_MOVED_FROM_F) isFromUser(f.isFromUser),
      extras_(extrasFrom(f)),
      id_(std::move(f.id)),
      created_(std::move(f.created)) {}

template <class Source>
std::unique_ptr<const ChatMessage::Extras> ChatMessage::extrasFrom(Source& f) {
  if (!(f.videoSource TALVIK_CHAT_MESSAGE_DETAILS(TALVIK_FIELD_EXTRAS_SET_IN_F))) return nullptr;
  return std::make_unique<const Extras>(
      Extras{.videoSource = std::move(f.videoSource), TALVIK_CHAT_MESSAGE_DETAILS(TALVIK_FIELD_EXTRAS_MOVED_FROM_F)});
}

}  // namespace talvik

template <>
struct std::hash<talvik::ChatMessage> {
  std::size_t operator()(const talvik::ChatMessage& message) const { return message.hashValue(); }
};
