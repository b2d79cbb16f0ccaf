#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Talvik/ui/forms/FeedbackPage.hpp"
#include "platform/ui/text/TextView.hpp"

namespace talvik {

struct TextInputData {
  std::string title;
};

// The free-text page of the feedback overlay: a heading over a bordered
// text box; every change reports the box's whole text.
class TextInputView : public TitledFeedbackPage<TextInputData> {
public:
  explicit TextInputView(TextInputData data);
  std::string typeName() const override { return "TextInputView"; }

  void textViewDidChange(ui::TextView& changed);

  std::function<void(const std::string&)> onTextChanged;

  const std::shared_ptr<ui::TextView> textView = ui::TextView::make();

private:
  class Editor;

  std::shared_ptr<Editor> editor_;
};

}  // namespace talvik
