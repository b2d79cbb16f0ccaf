#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/StackView.hpp"
#include "platform/ui/app/View.hpp"

namespace talvik {

// The column of option rows shared by the radio and check-box controls:
// each row is an image and a label, identified by the option's text.
class OptionList {
public:
  using TapHandler = std::function<void(const std::string& option)>;

  OptionList();

  // Builds the container (tag 1) and its column inside `host`, once.
  void install(ui::View& host);
  // Replaces every row; a tap on a row hands its option to `handler`.
  void rebuild(const std::vector<std::string>& options, const std::string& imageName, TapHandler handler);
  // Sets each well-formed row's image from its option.
  void setImages(const std::function<std::string(const std::string& option)>& imageNameFor);

  const std::vector<std::shared_ptr<ui::View>>& optionViews() const { return optionViews_; }
  const std::shared_ptr<ui::StackView>& stackView() const { return stackView_; }

  // The row's image view, when the row has the expected shape.
  static std::shared_ptr<ui::ImageView> imageViewOf(const ui::View& row);

private:
  std::shared_ptr<ui::View> makeOptionView(const std::string& option, const std::string& imageName,
                                           const TapHandler& handler) const;

  std::shared_ptr<ui::View> contentView_;
  std::shared_ptr<ui::StackView> stackView_;
  std::vector<std::shared_ptr<ui::View>> optionViews_;
};

}  // namespace talvik
