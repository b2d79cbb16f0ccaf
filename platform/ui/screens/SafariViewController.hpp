#pragma once

#include <memory>

#include "platform/foundation/URL.hpp"
#include "platform/ui/screens/ViewController.hpp"

namespace ui {

// The in-app browser: a placeholder screen that keeps its address.
class SafariViewController : public ViewController {
public:
  explicit SafariViewController(platform::URL url) : url_(std::move(url)) {}
  static std::shared_ptr<SafariViewController> make(platform::URL url) {
    return std::make_shared<SafariViewController>(std::move(url));
  }
  std::string typeName() const override { return "SafariViewController"; }
  const platform::URL& url() const { return url_; }

private:
  platform::URL url_;
};

}  // namespace ui
