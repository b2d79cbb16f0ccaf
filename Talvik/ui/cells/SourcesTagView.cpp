/*
 * Shows a caption and, under it, answer-source cards flowed into wrapping rows. The constructor
 * builds the fixed tree once: this view holds contentView_, which holds the caption and
 * tagsContainer_. Each configure call then drops the old cards, measures new ones against the
 * container's width and hands finished rows to layoutRow. sourceViews_, sourceViewConstraints_ and
 * lastViewInTagsContainer_ describe the current cards and are reset together by removeCards.
 */
#include "Talvik/ui/cells/SourcesTagView.hpp"

#include "Talvik/ui/kit/ViewExtensions.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"

namespace talvik {

SourcesTagView::SourcesTagView(ui::Rect frame) : ui::View(frame) {
  sourceLabel_->setText("Source");
  sourceLabel_->setFont(ui::Font::boldSystem(12));
  sourceLabel_->setTextColor(ui::Color::darkGray());
  sourceLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
  for (const auto& view : {tagsContainer_, contentView_}) {
    view->setBackgroundColor(ui::Color::clear());
    view->setClipsToBounds(true);
    view->setUserInteractionEnabled(true);
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
  }
  contentView_->setTag(1);
  setupView();
}

void SourcesTagView::setupView() {
  setBackgroundColor(ui::Color::clear());
  setUserInteractionEnabled(true);
  contentView_->addSubview(sourceLabel_);
  contentView_->addSubview(tagsContainer_);
  addSubview(contentView_);
  pinToEdges(*contentView_, *this);
  pinEdges(*sourceLabel_, *contentView_, {Edge::top, Edge::leading});
  pinEdges(*tagsContainer_, *contentView_, {Edge::leading, Edge::trailing, Edge::bottom});
  ui::LayoutConstraint::activate({tagsContainer_->topAnchor().equalTo(sourceLabel_->bottomAnchor(), 8)});
}

// Resets views, constraints and the last-card link together, so that configure starts from an
// empty container and its bottom constraint cannot be tied to a card of the previous input.
void SourcesTagView::removeCards() {
  for (const auto& card : sourceViews_) card->removeFromSuperview();
  sourceViews_.clear();
  ui::LayoutConstraint::deactivate(sourceViewConstraints_);
  sourceViewConstraints_.clear();
  lastViewInTagsContainer_ = nullptr;
}

std::shared_ptr<SourceView> SourcesTagView::addCard(const SourceView::Input& source) {
  auto card = SourceView::make();
  card->input = source;
  card->label_ref()->setText(source.ref);
  card->label_title()->setText(source.title);
  tagsContainer_->addSubview(card);
  sourceViews_.push_back(card);
  return card;
}

void SourcesTagView::configure(const Input& with) {
  input_ = with;
  removeCards();
  // Layout has to run before the width is read, because row breaking depends on the container's
  // current bounds.
  layoutIfNeeded();
  const auto margins = layoutMargins();
  const double availableWidth = tagsContainer_->bounds().width() - margins.left - margins.right;

  std::vector<std::shared_ptr<SourceView>> row;
  double usedWidth = 0;
  const ui::View* previousRowLast = nullptr;
  // Greedy wrapping: usedWidth includes the gap after each placed card. With 300 available and
  // cards of 120, 100 and 90, the sum goes 128, then 236; 236 + 90 exceeds 300, so the third card
  // starts a new row with usedWidth 98.
  for (const auto& source : with.sources) {
    auto card = addCard(source);
    const double width = card->systemLayoutSizeFitting({availableWidth, 0}).width;
    if (usedWidth + width <= availableWidth) {
      row.push_back(card);
      usedWidth += width + horizontalSpacing;
      continue;
    }
    // A first card that is too wide arrives here with an empty row; layoutRow skips it and the
    // card still goes to the container's top.
    layoutRow(row, previousRowLast);
    previousRowLast = row.empty() ? nullptr : row.back().get();
    row = {card};
    usedWidth = width + horizontalSpacing;
  }
  layoutRow(row, previousRowLast);

  if (auto* last = lastViewInTagsContainer_.get()) {
    auto bottom = last->bottomAnchor().equalTo(tagsContainer_->bottomAnchor());
    // One below the required priority, so a height imposed on the container from elsewhere wins
    // instead of conflicting.
    bottom->setPriority(999);
    bottom->setActive(true);
    sourceViewConstraints_.push_back(bottom);
  }
}

void SourcesTagView::layoutRow(const std::vector<std::shared_ptr<SourceView>>& row, const ui::View* below) {
  if (row.empty()) return;
  std::vector<std::shared_ptr<ui::LayoutConstraint>> made;
  const auto& first = row.front();
  made.push_back(first->leadingAnchor().equalTo(tagsContainer_->leadingAnchor()));
  made.push_back(below ? first->topAnchor().equalTo(below->bottomAnchor(), verticalSpacing)
                       : first->topAnchor().equalTo(tagsContainer_->topAnchor()));
  for (std::size_t i = 1; i < row.size(); ++i) {
    made.push_back(row[i]->leadingAnchor().equalTo(row[i - 1]->trailingAnchor(), horizontalSpacing));
    made.push_back(row[i]->topAnchor().equalTo(row[i - 1]->topAnchor()));
  }
  // An upper limit only: a short row keeps its natural width instead of stretching to the
  // container's edge.
  made.push_back(row.back()->trailingAnchor().lessThanOrEqualTo(tagsContainer_->trailingAnchor()));
  lastViewInTagsContainer_ = row.back().get();
  ui::LayoutConstraint::activate(made);
  sourceViewConstraints_.insert(sourceViewConstraints_.end(), made.begin(), made.end());
}

}  // namespace talvik
