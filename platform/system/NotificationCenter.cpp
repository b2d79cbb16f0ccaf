/*
 * Keeps observer entries in one mutex-guarded list and delivers each posted notification to the
 * entries whose name and object match. An entry belongs either to an observer object, and lapses
 * when that is no longer alive, or to a token, whose destruction removes it. Posting copies the
 * matches under the lock, then checks each again and calls it unlocked, on the entry's queue if it
 * has one. Delivery is synchronous, so posting returns after the handlers have run.
 */
#include "platform/system/NotificationCenter.hpp"

#include <algorithm>

#include "platform/dispatch/MainLoop.hpp"
#include "platform/foundation/Immortal.hpp"

namespace ui {

NotificationToken::~NotificationToken() {
  if (remove_) remove_();
}

std::shared_ptr<NotificationCenter> NotificationCenter::defaultCenter() {
  static platform::Immortal<std::shared_ptr<NotificationCenter>> center(make());
  return *center;
}

std::shared_ptr<NotificationCenter> NotificationCenter::make() {
  // The center must be owned by a shared_ptr, because addObserver takes a weak reference through
  // weak_from_this.
  return std::shared_ptr<NotificationCenter>(new NotificationCenter());
}

void NotificationCenter::addObserverEntry(const std::shared_ptr<void>& observer, std::string name, const void* object,
                                          Handler handler) {
  if (!observer || !handler) return;
  std::lock_guard lock(mutex_);
  Entry& entry = addEntry(std::move(name), object, std::move(handler));
  // The raw address serves only as a key to compare on removal and counting.
  entry.observerKey = observer.get();
  entry.observer = observer;
}

// The caller must hold mutex_ and finish with the returned reference before releasing it, since
// other threads may then change the list.
NotificationCenter::Entry& NotificationCenter::addEntry(std::string name, const void* object, Handler handler) {
  Entry& entry = entries_.emplace_back();
  entry.id = nextId_++;
  entry.name = std::move(name);
  entry.object = object;
  entry.handler = std::move(handler);
  return entry;
}

std::shared_ptr<NotificationToken> NotificationCenter::addObserver(std::string name, const void* object,
                                                                   std::shared_ptr<platform::dispatch::Queue> queue,
                                                                   Handler handler) {
  std::uint64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    Entry& entry = addEntry(std::move(name), object, std::move(handler));
    id = entry.id;
    entry.isBlock = true;
    entry.queue = std::move(queue);
  }
  // The token holds the center weakly: it does not keep the center alive, and if it outlives the
  // center its destruction does nothing.
  std::weak_ptr<NotificationCenter> weakCenter = weak_from_this();
  auto token = std::shared_ptr<NotificationToken>(new NotificationToken([weakCenter, id] {
    if (auto center = weakCenter.lock()) center->removeEntry(id);
  }));
  {
    std::lock_guard lock(mutex_);
    // The token needs the id and so is created after the entry; its address is filled in here as
    // the removal key. The entry is looked up again by id because the list may have changed while
    // unlocked.
    for (auto& entry : entries_)
      if (entry.id == id) entry.observerKey = token.get();
  }
  return token;
}

void NotificationCenter::removeEntry(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [id](const Entry& entry) { return entry.id == id; });
}

void NotificationCenter::removeObserver(const void* observer) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [observer](const Entry& entry) { return entry.observerKey == observer; });
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name, const void* object) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const Entry& entry) {
    // An empty name and a null object act as wildcards, so passing both removes all of this
    // observer's entries.
    return entry.observerKey == observer && (name.empty() || entry.name == name) &&
           (object == nullptr || entry.object == object);
  });
}

void NotificationCenter::removeObserver(const std::shared_ptr<NotificationToken>& token) {
  // The token's later destruction is harmless: it asks to remove an id that is gone, and ids are
  // handed out by a rising counter.
  if (token) removeObserver(token.get());
}

void NotificationCenter::removeAllObservers() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

void NotificationCenter::post(std::string name, std::shared_ptr<void> object, UserInfo userInfo) {
  post(Notification{std::move(name), std::move(object), std::move(userInfo)});
}

void NotificationCenter::post(const Notification& notification) {
  std::vector<Entry> matching;
  {
    std::lock_guard lock(mutex_);
    // Entries of dead observers are purged on each post, whatever its name.
    std::erase_if(entries_, [](const Entry& entry) { return !entry.isAlive(); });
    for (const auto& entry : entries_) {
      // An entry without an object accepts the notification from any sender.
      if (entry.name == notification.name && (entry.object == nullptr || notification.isFrom(entry.object)))
        matching.push_back(entry);
    }
  }
  // Handlers run outside the lock: they may observe, remove or post themselves.
  for (const auto& entry : matching) {
    {
      std::lock_guard lock(mutex_);
      bool stillRegistered =
          std::any_of(entries_.begin(), entries_.end(), [&](const Entry& live) { return live.id == entry.id; });
      // An earlier handler in this loop may have removed this entry. If A's handler removes B, B
      // is skipped despite being in the copy; an observer added by A is not in the copy and waits
      // for the next post.
      if (!stillRegistered) continue;
    }
    if (entry.isAlive()) deliver(entry, notification);
  }
}

void NotificationCenter::deliver(const Entry& entry, const Notification& notification) {
  const auto& queue = entry.queue;
  // Waiting on a queue from within that same queue could block forever, so a handler already in
  // the right place is called directly. For the main queue, being on the main thread is enough.
  bool runHere = !queue || (queue->isMain() && platform::dispatch::MainLoop::isMainThread()) || queue->isCurrent();
  if (runHere) {
    entry.handler(notification);
  } else {
    // sync waits for the handler to finish, which is why capturing entry and notification by
    // reference works.
    queue->sync([&] { entry.handler(notification); });
  }
}

std::size_t NotificationCenter::observerCount(const void* observer, const std::string& name) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
    // Dead entries stay listed until the next post, so they are left out of the count here.
    return entry.isAlive() && entry.observerKey == observer && (name.empty() || entry.name == name);
  }));
}

std::size_t NotificationCenter::observerCount(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count_if(
      entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.isAlive() && entry.name == name; }));
}

}  // namespace ui
