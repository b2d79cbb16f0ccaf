#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Talvik/ui/kit/BubbleAnimationView.hpp"
#include "platform/ui/screens/ViewController.hpp"

namespace talvik {

// A full-screen "please wait" with three pulsing dots and a "Close" button,
// meant to stand inside a navigation controller while a chat starts.
class LoadingViewController : public ui::ViewController {
public:
  LoadingViewController() = default;
  LoadingViewController(std::optional<std::string> nibName, std::optional<std::string> bundle)
      : ui::ViewController(std::move(nibName), std::move(bundle)) {}
  std::string typeName() const override { return "LoadingViewController"; }

  void viewDidLoad() override;
  void closeButtonTapped();

  const std::shared_ptr<BubbleAnimationView>& bubbleAnimationView();

private:
  std::shared_ptr<BubbleAnimationView> bubbleAnimationView_;
};

}  // namespace talvik
