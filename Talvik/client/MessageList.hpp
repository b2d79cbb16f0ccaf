#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "Talvik/model/conversation/ChatMessage.hpp"

namespace talvik {

// The session's message list as a value that is cheap to pass on: a copy
// shares everything with the original. Messages sit in short runs, runs in
// chunks, chunks in a spine; a change copies only the run and the chunk it
// touches and the short spine, so its cost does not grow with the list.
// Consumers ask two versions what changed between them instead of comparing
// every message.
class MessageList {
  // The creation date beside its message: searches by date read the run
  // alone, not every message it points to.
  struct Entry {
    std::shared_ptr<ChatMessage> message;
    Date created;
  };
  using Run = std::vector<Entry>;
  template <class Child>
  struct Level;
  using Chunk = Level<Run>;
  using Spine = Level<Chunk>;

public:
  using value_type = std::shared_ptr<ChatMessage>;
  using size_type = std::size_t;
  using reference = const value_type&;
  using const_reference = const value_type&;

  class const_iterator {
  public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = MessageList::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    const_iterator() = default;
    reference operator*() const;
    pointer operator->() const { return &**this; }
    const_iterator& operator++();
    const_iterator operator++(int) {
      auto before = *this;
      ++*this;
      return before;
    }
    const_iterator& operator--();
    const_iterator operator--(int) {
      auto before = *this;
      --*this;
      return before;
    }
    bool operator==(const const_iterator& other) const {
      return chunk_ == other.chunk_ && run_ == other.run_ && offset_ == other.offset_;
    }
    // How far apart two positions of one list are.
    difference_type operator-(const const_iterator& other) const {
      return static_cast<difference_type>(position()) - static_cast<difference_type>(other.position());
    }

  private:
    friend class MessageList;
    const_iterator(const Spine* spine, std::size_t chunk, std::size_t run, std::size_t offset)
        : spine_(spine), chunk_(chunk), run_(run), offset_(offset) {}
    const Chunk& chunk() const;
    std::size_t position() const;
    const Spine* spine_ = nullptr;
    std::size_t chunk_ = 0;
    std::size_t run_ = 0;
    std::size_t offset_ = 0;
  };
  using iterator = const_iterator;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  MessageList() = default;
  MessageList(std::initializer_list<value_type> messages);
  MessageList(const std::vector<value_type>& messages);  // NOLINT(google-explicit-constructor): lists convert

  std::size_t size() const;
  bool empty() const { return size() == 0; }
  // Found by bisecting the runs, not by a walk.
  const value_type& operator[](std::size_t index) const;
  const value_type& at(std::size_t index) const;
  const value_type& front() const { return (*this)[0]; }
  const value_type& back() const { return (*this)[size() - 1]; }
  const_iterator begin() const;
  const_iterator end() const;
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

  void push_back(value_type message);
  void insert(std::size_t index, value_type message);
  void replace(std::size_t index, value_type message);
  void erase(std::size_t index);
  void clear() { spine_.reset(); }

  // The first position holding a message created at or after `date`, else
  // size(): where a server message goes. Bisected, not walked.
  std::size_t firstNotBefore(Date date) const;
  // Where this very message object is held. Searched from its creation date
  // on, skipping runs that hold nothing that late.
  std::optional<std::size_t> indexOf(const ChatMessage& message) const;

  // Where two lists differ: `before` and `after` share their first `prefix`
  // messages and their last `suffix` ones (the same objects). Unchanged runs
  // are skipped whole, so two versions of one list compare in a few steps.
  struct Change {
    std::size_t prefix = 0;
    std::size_t suffix = 0;
    bool isEmpty(const MessageList& before, const MessageList& after) const {
      return prefix + suffix == before.size() && before.size() == after.size();
    }
  };
  static Change difference(const MessageList& before, const MessageList& after);

  // The same message objects in the same order.
  friend bool operator==(const MessageList& left, const MessageList& right);

private:
  struct Place {
    std::size_t chunk = 0;
    std::size_t run = 0;
    std::size_t offset = 0;
  };
  // The run holding `index` and the position in it; the end of the last run
  // when index == size().
  Place locate(std::size_t index) const;
  template <class Edit>
  void editAt(std::size_t index, Edit edit);
  void appendRun(value_type message);
  static Entry entryFor(value_type message);
  // How many messages the whole chunks and runs two lists share at one end
  // cover, up to `room`.
  static std::size_t sharedWhole(const MessageList& left, const MessageList& right, bool fromBack, std::size_t room);

  std::shared_ptr<const Spine> spine_;
};

}  // namespace talvik
