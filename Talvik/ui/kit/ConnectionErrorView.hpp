#pragma once

#include <functional>
#include <memory>

#include "Talvik/ui/kit/StatusBarProtocol.hpp"
#include "platform/ui/controls/Button.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"

namespace talvik {

// The red banner that says connecting to the chat service failed, with a
// "Retry" button that runs retryAction. Main thread only.
class ConnectionErrorView : public StatusBarProtocol {
public:
  explicit ConnectionErrorView(ui::Rect frame = {});
  std::string typeName() const override { return "ConnectionErrorView"; }

  StatusBarPriority priority() const override { return StatusBarPriority::high; }

  const std::shared_ptr<ui::ImageView>& iconView();
  const std::shared_ptr<ui::Label>& infoLabel();
  const std::shared_ptr<ui::Button>& retryButton();
  // Runs retryAction when there is one; the banner stays as it is.
  void retryButtonTapped();

  std::function<void()> retryAction;

private:
  std::shared_ptr<ui::ImageView> iconView_;
  std::shared_ptr<ui::Label> infoLabel_;
  std::shared_ptr<ui::Button> retryButton_;
};

}  // namespace talvik
