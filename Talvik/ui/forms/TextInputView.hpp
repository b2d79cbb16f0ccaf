#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/controls/Label.hpp"
#include "platform/ui/text/TextView.hpp"
#include "platform/ui/app/View.hpp"

namespace talvik {

struct TextInputData {
  std::string title;
};

// The free-text page of the feedback overlay: a heading over a bordered
// text box; every change reports the box's whole text.
class TextInputView : public ui::View {
public:
  explicit TextInputView(TextInputData data);
  std::string typeName() const override { return "TextInputView"; }

  const TextInputData& data() const { return data_; }
  void textViewDidChange(ui::TextView& changed);

  std::function<void(const std::string&)> onTextChanged;

  const std::shared_ptr<ui::Label> titleLabel;
  const std::shared_ptr<ui::TextView> textView = ui::TextView::make();

private:
  class Editor;

  TextInputData data_;
  std::shared_ptr<Editor> editor_;
};

}  // namespace talvik
