#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/controls/Label.hpp"
#include "platform/ui/app/View.hpp"

namespace talvik {

struct FeedbackExitViewInputData {
  std::string title;
};

// The thank-you screen shown once the last feedback step is answered.
class FeedbackExitView : public ui::View {
public:
  explicit FeedbackExitView(FeedbackExitViewInputData data);
  std::string typeName() const override { return "FeedbackExitView"; }

  const FeedbackExitViewInputData& data() const { return data_; }

  const std::shared_ptr<ui::Label> titleLabel;

private:
  FeedbackExitViewInputData data_;
};

}  // namespace talvik
