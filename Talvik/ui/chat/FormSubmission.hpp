#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Talvik/core/Error.hpp"
#include "Talvik/model/conversation/AttachmentRequest.hpp"
#include "Talvik/model/settings/FormDTO.hpp"
#include "Talvik/ui/forms/FormFieldValue.hpp"
#include "platform/ui/Image.hpp"

namespace talvik {

// One press of a form's Submit: turns the answers into the values sent to
// the backend and the texts shown afterwards, uploads every photo and file,
// puts the attachment ids in their place once all uploads succeeded, and
// posts "form/submit". The outcome is reported on the main queue. A file or
// photo over the upload limit fails the whole submission with
// AttachmentError::fileTooLarge before anything is sent.
class FormSubmission {
public:
  using Answers = std::map<std::string, FormFieldValue>;
  using Values = std::map<std::string, std::string>;
  struct Success {
    Values displayValues;
    bool withUploads = false;
  };
  using SuccessHandler = std::function<void(const Success&)>;
  using FailureHandler = std::function<void(const Error&)>;

  static void start(const std::shared_ptr<FormDTO>& form, const std::string& messageId, const Answers& answers,
                    SuccessHandler onSuccess, FailureHandler onFailure);

  // A photo as an upload. JPEG bytes are always labelled jpeg under a ".jpg"
  // name; only a PNG photo keeps its format. Nothing when it has no pixels.
  static std::optional<AttachmentRequest> createAttachmentRequest(const ui::Image& image, std::string filename);
  // The label of each value's option; values without an option are left out.
  static std::vector<std::string> optionLabels(const std::vector<std::string>& values,
                                               const std::vector<FormFieldOptionDTO>& options);
  // What the submitted form shows for a typed or chosen text.
  static std::string displayText(const FormDTO& form, const std::string& slug, const std::string& text);
  // One debug line of an answer, as the submission dump prints it.
  static std::string describe(const std::string& slug, const FormFieldValue& value);
};

}  // namespace talvik
