/*
 * Stores messages in a three-level tree, a spine of chunks of runs, so that a change copies one
 * run and the nodes above it while the rest stays shared with other lists. Reads walk down by the
 * message counts or the latest dates kept at each level. Edits take ownership from the spine down,
 * change one run, then settle the chunk and after it the spine. Comparing two lists uses shared
 * nodes to skip equal stretches without looking at their messages.
 */
#include "Talvik/client/MessageList.hpp"

#include <algorithm>
#include <stdexcept>
#include <type_traits>

namespace talvik {

namespace {

// Long enough that the upper levels stay short, short enough that copying
// the run and the chunk a change touches costs little. A run or chunk that
// grows past twice its length splits; a list built by appending fills them
// to exactly this length.
constexpr std::size_t runLength = 64;
// Appending fills a chunk with 64 runs of 64, which is 4096 messages.
constexpr std::size_t chunkLength = 64;  // runs per chunk

// The node a writer may change in place: its own while nobody else holds
// it, else a fresh copy. Nodes are made non-const, so the cast is sound.
template <class Node>
Node& owned(std::shared_ptr<const Node>& node) {
  if (!node) {
    node = std::make_shared<Node>();
  } else if (node.use_count() > 1) {
    // The copy points at the same children and so raises their use counts. Writers must therefore
    // go from the spine down: a chunk under a shared spine can have a count of one, and taking it
    // first would change it for both lists.
    node = std::make_shared<Node>(*node);
  }
  return const_cast<Node&>(*node);
}

}  // namespace

// A chunk (children are runs) or the spine (children are chunks). Never
// holds an empty child.
template <class Child>
struct MessageList::Level {
  static constexpr bool holdsRuns = std::is_same_v<Child, Run>;

  std::vector<std::shared_ptr<const Child>> children;
  std::vector<std::size_t> ends;  // ends[i] = messages in children 0...i
  std::vector<Date> latest;       // latest[i] = latest creation in child i
  std::vector<Date> latestUpTo;   // latestUpTo[i] = latest creation in children 0...i

  static std::size_t countOf(const Child& child) {
    if constexpr (holdsRuns) {
      return child.size();
    } else {
      return child.count();
    }
  }
  // For a chunk the width is its number of runs, not of messages; the split limit is measured in
  // this, emptiness in countOf.
  static std::size_t widthOf(const Child& child) {
    if constexpr (holdsRuns) {
      return child.size();
    } else {
      return child.width();
    }
  }
  static Date latestOf(const Child& child) {
    if constexpr (holdsRuns) {
      Date date = Date::min();
      // Messages need not be in date order, so the whole run is scanned.
      for (const auto& entry : child) date = std::max(date, entry.created);
      return date;
    } else {
      return child.latestUpTo.empty() ? Date::min() : child.latestUpTo.back();
    }
  }
  // Moves the second half of `child` into a new sibling.
  static Child splitOff(Child& child) {
    // A width of 129 keeps 64 entries and moves 65.
    const auto half = static_cast<std::ptrdiff_t>(widthOf(child) / 2);
    Child tail;
    if constexpr (holdsRuns) {
      tail.assign(child.begin() + half, child.end());
      child.erase(child.begin() + half, child.end());
    } else {
      tail.children.assign(child.children.begin() + half, child.children.end());
      tail.latest.assign(child.latest.begin() + half, child.latest.end());
      child.children.resize(static_cast<std::size_t>(half));
      child.latest.resize(static_cast<std::size_t>(half));
      // Both halves need new counts: the tail has none yet, and the child's still cover what moved
      // away.
      child.recountFrom(0);
      tail.recountFrom(0);
    }
    return tail;
  }

  std::size_t count() const { return ends.empty() ? 0 : ends.back(); }
  std::size_t width() const { return children.size(); }
  std::size_t start(std::size_t child) const { return child == 0 ? 0 : ends[child - 1]; }
  std::size_t childHolding(std::size_t index) const {
    // ends[i] is the first index after child i, so an index equal to it belongs to the next child.
    // With ends 64, 128, 138, index 64 gives child 1. An index at or past the count gives width().
    return static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), index) - ends.begin());
  }
  std::size_t firstReaching(Date date) const {
    // latestUpTo never falls, which allows a binary search even when latest is out of order.
    // Latest dates 5, 9, 7 give 5, 9, 9, so date 8 finds child 1; a date later than all gives
    // width().
    return static_cast<std::size_t>(std::lower_bound(latestUpTo.begin(), latestUpTo.end(), date) - latestUpTo.begin());
  }

  // Needs latest to match children already, and the entries before `first` to be right, since each
  // sum builds on the one before.
  void recountFrom(std::size_t first) {
    ends.resize(children.size());
    latestUpTo.resize(children.size());
    for (std::size_t index = first; index < children.size(); ++index) {
      ends[index] = start(index) + countOf(*children[index]);
      latestUpTo[index] = index == 0 ? latest[index] : std::max(latestUpTo[index - 1], latest[index]);
    }
  }

  // After child `index` was changed in place: drops it when empty, splits it
  // when too long, and brings the counts up to date from there.
  void settle(std::size_t index, std::size_t length) {
    const auto at = static_cast<std::ptrdiff_t>(index);
    if (countOf(*children[index]) == 0) {
      children.erase(children.begin() + at);
      latest.erase(latest.begin() + at);
    } else if (widthOf(*children[index]) > 2 * length) {
      auto tail = std::make_shared<Child>(splitOff(owned(children[index])));
      // Measured again after the split, because the latest message may have moved to the tail.
      latest[index] = latestOf(*children[index]);
      latest.insert(latest.begin() + at + 1, latestOf(*tail));
      children.insert(children.begin() + at + 1, std::move(tail));
    } else {
      latest[index] = latestOf(*children[index]);
    }
    // Also covers a tail just inserted and the children shifted by it. When the last child was
    // dropped the loop does nothing, but the resize still cuts its old entries.
    recountFrom(index);
  }

  // Appends an empty child for the caller to fill and settle.
  Child& appendChild() {
    // Until settle runs, ends and latestUpTo are one entry short, so count() leaves the new child
    // out.
    children.push_back(std::make_shared<Child>());
    latest.push_back(Date::min());
    return const_cast<Child&>(*children.back());
  }
};

// Iteration -------------------------------------------------------------------

const MessageList::Chunk& MessageList::const_iterator::chunk() const { return *spine_->children[chunk_]; }

MessageList::const_iterator::reference MessageList::const_iterator::operator*() const {
  return (*chunk().children[run_])[offset_].message;
}

MessageList::const_iterator& MessageList::const_iterator::operator++() {
  // No child is empty, so one step to the next run or chunk lands on a message, or on end() with
  // run and offset both 0.
  if (++offset_ < chunk().children[run_]->size()) return *this;
  offset_ = 0;
  if (++run_ == chunk().width()) {
    run_ = 0;
    ++chunk_;
  }
  return *this;
}

// Borrows from the level above when an offset or run is 0, which also takes end() to the last
// message. Must not be called on begin().
MessageList::const_iterator& MessageList::const_iterator::operator--() {
  if (offset_ == 0) {
    if (run_ == 0) {
      --chunk_;
      run_ = chunk().width();
    }
    --run_;
    offset_ = chunk().children[run_]->size();
  }
  --offset_;
  return *this;
}

std::size_t MessageList::const_iterator::position() const {
  // At end() there is no chunk to read, so the total count answers.
  if (!spine_ || chunk_ == spine_->width()) return spine_ ? spine_->count() : 0;
  return spine_->start(chunk_) + chunk().start(run_) + offset_;
}

MessageList::const_iterator MessageList::begin() const { return {spine_.get(), 0, 0, 0}; }
MessageList::const_iterator MessageList::end() const { return {spine_.get(), spine_ ? spine_->width() : 0, 0, 0}; }

// Reading ---------------------------------------------------------------------

MessageList::MessageList(std::initializer_list<value_type> messages) {
  for (const auto& message : messages) push_back(message);
}

MessageList::MessageList(const std::vector<value_type>& messages) {
  for (const auto& message : messages) push_back(message);
}

std::size_t MessageList::size() const { return spine_ ? spine_->count() : 0; }

MessageList::Place MessageList::locate(std::size_t index) const {
  const Spine& spine = *spine_;
  // An index at or past the end gives the slot after the last message, which lets insert append
  // through editAt. The list must not be empty, since the last chunk and run are read.
  if (index >= size()) {
    const Chunk& last = *spine.children.back();
    return {spine.width() - 1, last.width() - 1, last.children.back()->size()};
  }
  Place place;
  place.chunk = spine.childHolding(index);
  // From here the index counts within the chunk. With 4096 messages in chunk 0, index 4200 becomes
  // 104, which is run 1, offset 40.
  index -= spine.start(place.chunk);
  const Chunk& chunk = *spine.children[place.chunk];
  place.run = chunk.childHolding(index);
  place.offset = index - chunk.start(place.run);
  return place;
}

// The index must be below size(); at() is the checked form.
const MessageList::value_type& MessageList::operator[](std::size_t index) const {
  auto place = locate(index);
  return (*spine_->children[place.chunk]->children[place.run])[place.offset].message;
}

const MessageList::value_type& MessageList::at(std::size_t index) const {
  if (index >= size()) throw std::out_of_range("MessageList::at");
  return (*this)[index];
}

std::size_t MessageList::firstNotBefore(Date date) const {
  if (!spine_) return 0;
  const Spine& spine = *spine_;
  // Everything before the chunk, and the run, where the latest creation first
  // reaches `date` is older, so the answer lies in that run.
  const auto chunkIndex = spine.firstReaching(date);
  if (chunkIndex == spine.width()) return size();
  const Chunk& chunk = *spine.children[chunkIndex];
  const auto runIndex = chunk.firstReaching(date);
  const Run& run = *chunk.children[runIndex];
  // The run's latest date reaches `date`, so a match exists. Creations 5, 9, 7 with date 6 give
  // index 1.
  const auto found = std::find_if(run.begin(), run.end(), [date](const Entry& entry) { return entry.created >= date; });
  return spine.start(chunkIndex) + chunk.start(runIndex) + static_cast<std::size_t>(found - run.begin());
}

std::optional<std::size_t> MessageList::indexOf(const ChatMessage& message) const {
  if (!spine_) return std::nullopt;
  const Spine& spine = *spine_;
  const Date date = message.createdAsDate;
  // Finds the message by address, so an equal copy is not found. The search goes on past the first
  // child that reaches the date, because later ones may hold the same date.
  for (auto chunkIndex = spine.firstReaching(date); chunkIndex < spine.width(); ++chunkIndex) {
    // latestUpTo only gives the starting point; a later child can still be wholly older and is
    // skipped here.
    if (spine.latest[chunkIndex] < date) continue;
    const Chunk& chunk = *spine.children[chunkIndex];
    for (std::size_t runIndex = chunk.firstReaching(date); runIndex < chunk.width(); ++runIndex) {
      if (chunk.latest[runIndex] < date) continue;
      const Run& run = *chunk.children[runIndex];
      for (std::size_t offset = 0; offset < run.size(); ++offset) {
        if (run[offset].message.get() == &message) return spine.start(chunkIndex) + chunk.start(runIndex) + offset;
      }
    }
  }
  return std::nullopt;
}

// Changing --------------------------------------------------------------------

MessageList::Entry MessageList::entryFor(value_type message) {
  // Read before the message is moved away. A null message gets the earliest date, so it does not
  // raise a run's latest.
  const Date created = message ? message->createdAsDate : Date::min();
  return {std::move(message), created};
}

// Needs a list with messages. The place stays valid while nodes are copied, since a copy keeps the
// same layout.
template <class Edit>
void MessageList::editAt(std::size_t index, Edit edit) {
  const auto place = locate(index);
  Spine& spine = owned(spine_);
  Chunk& chunk = owned(spine.children[place.chunk]);
  edit(owned(chunk.children[place.run]), place.offset);
  // The chunk settles first because the spine's counts and dates are taken from the chunk's.
  chunk.settle(place.run, runLength);
  spine.settle(place.chunk, chunkLength);
}

void MessageList::appendRun(value_type message) {
  Spine& spine = owned(spine_);
  // A full last chunk is left alone, so when appending, the message at index 4096 opens the second
  // chunk.
  if (spine.children.empty() || spine.children.back()->width() >= chunkLength) spine.appendChild();
  Chunk& chunk = owned(spine.children.back());
  chunk.appendChild().push_back(entryFor(std::move(message)));
  chunk.settle(chunk.width() - 1, runLength);
  spine.settle(spine.width() - 1, chunkLength);
}

void MessageList::push_back(value_type message) { insert(size(), std::move(message)); }

void MessageList::insert(std::size_t index, value_type message) {
  // An index past the end appends. In the test below, empty() must come first because locate needs
  // a message.
  index = std::min(index, size());
  // Appending to a full last run starts a new one, so a growing list never
  // copies more than one short run per message.
  if (empty() || (index == size() && locate(index).offset >= runLength)) {
    appendRun(std::move(message));
    return;
  }
  // Inserting inside the list may grow a run to 128 messages; the 129th splits it into 64 and 65.
  editAt(index, [&message](Run& run, std::size_t offset) {
    run.insert(run.begin() + static_cast<std::ptrdiff_t>(offset), entryFor(std::move(message)));
  });
}

void MessageList::replace(std::size_t index, value_type message) {
  if (index >= size()) throw std::out_of_range("MessageList::replace");
  // Settling afterwards also lowers the run's latest date when the new message is older.
  editAt(index, [&message](Run& run, std::size_t offset) { run[offset] = entryFor(std::move(message)); });
}

void MessageList::erase(std::size_t index) {
  if (index >= size()) throw std::out_of_range("MessageList::erase");
  // A run left empty is dropped, and so is its chunk if that empties too. Short runs are not
  // joined with their neighbours.
  editAt(index, [](Run& run, std::size_t offset) { run.erase(run.begin() + static_cast<std::ptrdiff_t>(offset)); });
}

// Comparing -------------------------------------------------------------------

namespace {

// Skips the children two levels share at one end while they fit in `room`,
// adding what they hold to `covered`; answers how many were skipped.
template <class Level>
std::size_t skipShared(const Level& left, const Level& right, bool fromBack, std::size_t& covered, std::size_t room) {
  const std::size_t width = std::min(left.width(), right.width());
  std::size_t skipped = 0;
  for (; skipped < width; ++skipped) {
    const auto& child = left.children[fromBack ? left.width() - 1 - skipped : skipped];
    // The same node on both sides means the same messages, so comparing pointers is enough.
    if (child != right.children[fromBack ? right.width() - 1 - skipped : skipped]) break;
    const auto held = Level::countOf(*child);
    // Going past `room` would count messages the other end has already claimed.
    if (covered + held > room) break;
    covered += held;
  }
  return skipped;
}

}  // namespace

std::size_t MessageList::sharedWhole(const MessageList& left, const MessageList& right, bool fromBack,
                                     std::size_t room) {
  const Spine& leftSpine = *left.spine_;
  const Spine& rightSpine = *right.spine_;
  std::size_t covered = 0;
  const auto chunks = skipShared(leftSpine, rightSpine, fromBack, covered, room);
  // The first chunks that were not skipped may still share runs. For lists differing only at
  // message 4200, chunk 0 covers 4096 and run 0 of the next chunk 64 more, 4160 in all.
  if (chunks < leftSpine.width() && chunks < rightSpine.width()) {
    const auto& leftChunk = *leftSpine.children[fromBack ? leftSpine.width() - 1 - chunks : chunks];
    const auto& rightChunk = *rightSpine.children[fromBack ? rightSpine.width() - 1 - chunks : chunks];
    skipShared(leftChunk, rightChunk, fromBack, covered, room);
  }
  return covered;
}

MessageList::Change MessageList::difference(const MessageList& before, const MessageList& after) {
  const std::size_t shorter = std::min(before.size(), after.size());
  if (before.spine_ == after.spine_) return {shorter, 0};
  Change change;
  // Also keeps sharedWhole from reading a null spine.
  if (shorter == 0) return change;
  change.prefix = sharedWhole(before, after, false, shorter);
  while (change.prefix < shorter && before[change.prefix] == after[change.prefix]) ++change.prefix;
  // Keeps prefix and suffix from overlapping. Going from A A to A A A gives prefix 2, room 0 and
  // suffix 0, so one message was added at index 2.
  const std::size_t room = shorter - change.prefix;
  change.suffix = sharedWhole(before, after, true, room);
  while (change.suffix < room && before[before.size() - change.suffix - 1] == after[after.size() - change.suffix - 1]) {
    ++change.suffix;
  }
  return change;
}

bool operator==(const MessageList& left, const MessageList& right) {
  // The sizes must match first: a list that is the start of a longer one also has a prefix of its
  // full length.
  return left.size() == right.size() && MessageList::difference(left, right).prefix == left.size();
}

}  // namespace talvik
