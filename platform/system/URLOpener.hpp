#pragma once

#include <memory>

#include "platform/foundation/Installable.hpp"
#include "platform/foundation/URL.hpp"

namespace platform {

// Opens links outside the library: the desktop's handler by default, the
// host's or a test's when one is installed.
class URLOpener : public Installable<URLOpener> {
public:
  virtual ~URLOpener() = default;
  virtual bool canOpen(const URL& url) const = 0;
  // Starts the opening; false when it could not be started.
  virtual bool open(const URL& url) = 0;

  // What shared() answers until another is installed: an XdgURLOpener.
  static std::shared_ptr<URLOpener> makeDefault();
};

// Hands web, mail and phone links to `xdg-open`, started directly with an
// argument vector (never through a shell); other schemes are refused, since
// links come from remote messages.
class XdgURLOpener : public URLOpener {
public:
  bool canOpen(const URL& url) const override;
  bool open(const URL& url) override;
};

}  // namespace platform
