#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "platform/dispatch/Queue.hpp"
#include "platform/graphics/Geometry.hpp"

namespace ui {

using UserInfoValue = std::variant<bool, std::int64_t, double, std::string, Rect>;
using UserInfo = std::map<std::string, UserInfoValue>;

struct Notification {
  std::string name;
  // The posting object, or null. Observers compare it by identity.
  std::shared_ptr<void> object;
  UserInfo userInfo;

  bool isFrom(const void* candidate) const { return object.get() == candidate; }
  // The value under `key` when it is there with that type.
  template <class T>
  const T* value(const std::string& key) const {
    auto found = userInfo.find(key);
    return found == userInfo.end() ? nullptr : std::get_if<T>(&found->second);
  }
};

// Names and keys of the toolkit's own notifications.
namespace notifications {
inline const std::string keyboardWillShow = "UIKeyboardWillShowNotification";
inline const std::string keyboardDidShow = "UIKeyboardDidShowNotification";
inline const std::string keyboardWillHide = "UIKeyboardWillHideNotification";
inline const std::string keyboardDidHide = "UIKeyboardDidHideNotification";
inline const std::string keyboardFrameEndKey = "UIKeyboardFrameEndUserInfoKey";
inline const std::string keyboardAnimationDurationKey = "UIKeyboardAnimationDurationUserInfoKey";
inline const std::string textViewTextDidChange = "UITextViewTextDidChangeNotification";
inline const std::string textFieldTextDidChange = "UITextFieldTextDidChangeNotification";
}  // namespace notifications

// Keeps a block observation alive; destroying the last handle ends it.
class NotificationToken {
public:
  ~NotificationToken();
  NotificationToken(const NotificationToken&) = delete;
  NotificationToken& operator=(const NotificationToken&) = delete;

private:
  friend class NotificationCenter;
  explicit NotificationToken(std::function<void()> remove) : remove_(std::move(remove)) {}
  std::function<void()> remove_;
};

// Synchronous broadcast of named notifications. Observers registered with an
// object see only what that object posts. Observers are held weakly and drop
// out once they are gone.
class NotificationCenter : public std::enable_shared_from_this<NotificationCenter> {
public:
  using Handler = std::function<void(const Notification&)>;

  static std::shared_ptr<NotificationCenter> defaultCenter();
  static std::shared_ptr<NotificationCenter> make();

  // Selector-style observation: `method` runs on the observer while it lives.
  template <class T>
  void addObserver(const std::shared_ptr<T>& observer, void (T::*method)(const Notification&), std::string name,
                   const void* object = nullptr) {
    std::weak_ptr<T> weak = observer;
    addObserverEntry(observer, std::move(name), object, [weak, method](const Notification& note) {
      if (auto strong = weak.lock()) ((*strong).*method)(note);
    });
  }
  // Closure observation on behalf of `observer`; the closure must not own the observer.
  void addObserver(const std::shared_ptr<void>& observer, Handler handler, std::string name,
                   const void* object = nullptr) {
    addObserverEntry(observer, std::move(name), object, std::move(handler));
  }
  // Block observation: delivered on `queue` (inline when null, or when it is the
  // main queue and the post happens on the main thread; a post from another
  // thread waits until a main-queue block has run). Ends with the token.
  [[nodiscard]] std::shared_ptr<NotificationToken> addObserver(std::string name, const void* object,
                                                               std::shared_ptr<platform::dispatch::Queue> queue,
                                                               Handler handler);

  void removeObserver(const void* observer);
  // An empty name matches every name; a null object every object.
  void removeObserver(const void* observer, const std::string& name, const void* object = nullptr);
  void removeObserver(const std::shared_ptr<NotificationToken>& token);
  void removeAllObservers();

  void post(const Notification& notification);
  void post(std::string name, std::shared_ptr<void> object = nullptr, UserInfo userInfo = {});

  // Live registrations of `observer` for `name` (every name when empty).
  std::size_t observerCount(const void* observer, const std::string& name = {}) const;
  std::size_t observerCount(const std::string& name) const;

private:
  struct Entry {
    std::uint64_t id = 0;
    const void* observerKey = nullptr;
    std::weak_ptr<void> observer;
    bool isBlock = false;
    std::string name;
    const void* object = nullptr;
    std::shared_ptr<platform::dispatch::Queue> queue;
    Handler handler;
    bool isAlive() const { return isBlock || !observer.expired(); }
  };

  NotificationCenter() = default;
  void addObserverEntry(const std::shared_ptr<void>& observer, std::string name, const void* object, Handler handler);
  // Called with mutex_ held; the caller fills in whom the entry delivers to.
  Entry& addEntry(std::string name, const void* object, Handler handler);
  void removeEntry(std::uint64_t id);
  static void deliver(const Entry& entry, const Notification& notification);

  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::uint64_t nextId_ = 1;
};

}  // namespace ui
