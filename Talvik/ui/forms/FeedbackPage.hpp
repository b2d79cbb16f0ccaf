#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/ui/controls/Label.hpp"
#include "platform/ui/app/View.hpp"

namespace talvik {

// The bold, centred, wrapping heading every page of the feedback overlay opens with.
std::shared_ptr<ui::Label> makeFeedbackTitleLabel(const std::string& text);

// Adds the heading at the top of `page`, 16 points in from its sides, and
// `body` 16 points below it with the same side margins; the body's bottom is
// the caller's.
void placeTitleAbove(ui::View& page, const std::shared_ptr<ui::Label>& title, const std::shared_ptr<ui::View>& body);

// A page made once from its data, headed by the data's title.
template <class Data>
class TitledFeedbackPage : public ui::View {
public:
  explicit TitledFeedbackPage(Data data) : titleLabel(makeFeedbackTitleLabel(data.title)), data_(std::move(data)) {}

  const Data& data() const { return data_; }

  const std::shared_ptr<ui::Label> titleLabel;

private:
  Data data_;
};

}  // namespace talvik
