#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Talvik/model/conversation/ChatMessage.hpp"
#include "Talvik/model/settings/FormDTO.hpp"
#include "Talvik/ui/forms/FormFieldValue.hpp"
#include "Talvik/ui/forms/FormValidator.hpp"
#include "Talvik/ui/kit/ActionButton.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/StackView.hpp"
#include "platform/ui/lists/TableView.hpp"
#include "platform/ui/lists/TableViewCell.hpp"

namespace talvik {

// The chat row of a bot form. While the form is active it shows one labelled
// control per field with Cancel and Submit; once submitted a summary of the
// answers; once cancelled the form's cancel text. Answers are kept per field
// slug, so a rebuilt cell shows what was entered.
class FormCell : public ui::TableViewCell {
public:
  using FieldValue = FormFieldValue;
  using Callback = std::function<void(const std::shared_ptr<ChatMessage>&)>;
  static constexpr const char* identifier = "FormCell";

  explicit FormCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::default_,
                    std::optional<std::string> reuseIdentifier = identifier);
  std::string typeName() const override { return "FormCell"; }

  // Rebuilds everything from `form` and its current state.
  void buildForm();
  void setButtonsEnabled(bool enabled);
  // Lets the table give the row the new height of a growing control.
  void relayoutTable();
  void prepareForReuse() override;
  void resetViews();

  // Checks every answer; on failure `errorMessages` holds the first problem.
  bool validate();
  static FormValidator::Result validate(const FormFieldDTO& field, const std::string& value);
  // The answers that hold a value, by field slug.
  std::map<std::string, FieldValue> collectedValues() const;

  // What the Submit and Cancel buttons do.
  void submitTapped();
  void cancelTapped();

  std::shared_ptr<ChatMessage> chatMessage;
  std::shared_ptr<FormDTO> form;
  std::weak_ptr<ui::TableView> containingTableView;
  Callback cancelCallback;
  Callback submitCallback;
  std::map<std::string, std::optional<FieldValue>> formFields;
  std::map<std::string, std::string> errorMessages;

  const std::shared_ptr<ui::View> containerView = ui::View::make();
  const std::shared_ptr<ui::StackView> stackView = ui::StackView::make();
  const std::shared_ptr<ui::ImageView> titleImage = ui::ImageView::make();
  const std::shared_ptr<ui::Label> titleLabel = ui::Label::make();
  const std::shared_ptr<ActionButton> buttonCancel = ActionButton::make();
  const std::shared_ptr<ActionButton> buttonSubmit = ActionButton::make();
  const std::shared_ptr<ui::Label> label_reset = ui::Label::make();

private:
  void setupViews();
  void resetCellLook();
  void buildActive(const FormDTO& form);
  void buildSummary(const FormDTO& form, bool cancelled);
  void addContainer(bool withTitle, bool active);
  void addFieldRows(const FormFieldDTO& field);
  std::shared_ptr<ui::View> makeControl(const FormFieldDTO& field);
  std::shared_ptr<ui::View> makeTextInput(const FormFieldDTO& field);
  std::shared_ptr<ui::View> makeSlider(const FormFieldDTO& field);
  std::shared_ptr<ui::View> makeDropdown(const FormFieldDTO& field);
  std::shared_ptr<ui::View> makeFileUpload(const FormFieldDTO& field);
  std::shared_ptr<ui::View> makeRadioButton(const FormFieldDTO& field);
  std::shared_ptr<ui::View> makeCheckBox(const FormFieldDTO& field);
  const std::string* storedText(const std::string& slug) const;
  void store(const std::string& slug, std::optional<FieldValue> value);
  void showErrors();
};

}  // namespace talvik
