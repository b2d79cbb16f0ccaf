#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "Talvik/ui/cells/SourceView.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"

namespace talvik {

// The "Source" caption over the answer-source cards, which flow left to
// right and wrap into rows of the available width.
class SourcesTagView : public ui::View {
public:
  struct Input {
    std::vector<SourceView::Input> sources;
  };

  static constexpr double horizontalSpacing = 8;
  static constexpr double verticalSpacing = 8;

  explicit SourcesTagView(ui::Rect frame = {});
  static std::shared_ptr<SourcesTagView> make() { return std::make_shared<SourcesTagView>(); }
  std::string typeName() const override { return "SourcesTagView"; }

  // Replaces every card (and its constraints) with one per source.
  void configure(const Input& with);

  const std::optional<Input>& input() const { return input_; }
  const std::shared_ptr<ui::Label>& sourceLabel() const { return sourceLabel_; }
  const std::shared_ptr<ui::View>& tagsContainer() const { return tagsContainer_; }
  const std::shared_ptr<ui::View>& contentView() const { return contentView_; }
  const std::vector<std::shared_ptr<SourceView>>& sourceViews() const { return sourceViews_; }
  const std::vector<std::shared_ptr<ui::LayoutConstraint>>& sourceViewConstraints() const {
    return sourceViewConstraints_;
  }
  ui::View* lastViewInTagsContainer() const { return lastViewInTagsContainer_.get(); }

private:
  void setupView();
  void removeCards();
  std::shared_ptr<SourceView> addCard(const SourceView::Input& source);
  // Ties a row of cards under `below` (the container's top when null).
  void layoutRow(const std::vector<std::shared_ptr<SourceView>>& row, const ui::View* below);

  std::optional<Input> input_;
  std::shared_ptr<ui::Label> sourceLabel_ = ui::Label::make();
  std::shared_ptr<ui::View> tagsContainer_ = ui::View::make();
  std::shared_ptr<ui::View> contentView_ = ui::View::make();
  std::vector<std::shared_ptr<SourceView>> sourceViews_;
  std::vector<std::shared_ptr<ui::LayoutConstraint>> sourceViewConstraints_;
  ui::Weak<ui::View> lastViewInTagsContainer_;
};

}  // namespace talvik
