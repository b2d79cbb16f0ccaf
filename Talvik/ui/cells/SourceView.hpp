#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/app/View.hpp"

namespace talvik {

// One answer-source card: its number, a title and an arrow. The card opens
// nothing itself; a tap only calls viewTapped, which its owner sets.
class SourceView : public ui::View {
public:
  struct Input {
    std::string ref;
    std::string title;
    bool operator==(const Input&) const = default;
  };

  explicit SourceView(ui::Rect frame = {});
  static std::shared_ptr<SourceView> make() { return std::make_shared<SourceView>(); }
  std::string typeName() const override { return "SourceView"; }

  std::optional<Input> input;
  std::function<void()> viewTapped;

  const std::shared_ptr<ui::View>& contentView();
  const std::shared_ptr<ui::Label>& label_ref() const { return label_ref_; }
  const std::shared_ptr<ui::Label>& label_title() const { return label_title_; }
  const std::shared_ptr<ui::ImageView>& imageview_icon() const { return imageview_icon_; }

private:
  void setupView();

  std::shared_ptr<ui::View> contentView_;
  std::shared_ptr<ui::Label> label_ref_ = ui::Label::make();
  std::shared_ptr<ui::Label> label_title_ = ui::Label::make();
  std::shared_ptr<ui::ImageView> imageview_icon_ = ui::ImageView::make();
};

}  // namespace talvik
