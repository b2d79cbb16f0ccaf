#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Talvik/client/OutgoingQueue.hpp"
#include "Talvik/core/Error.hpp"
#include "Talvik/model/conversation/AttachmentRequest.hpp"
#include "Talvik/model/conversation/AttachmentUploadResponse.hpp"
#include "Talvik/model/settings/FormDTO.hpp"
#include "Talvik/ui/forms/FormFieldValue.hpp"
#include "platform/graphics/Image.hpp"

namespace talvik {

// One press of a form's Submit: turns the answers into the values sent to
// the backend and the texts shown afterwards, uploads every photo and file
// (those a failed press already uploaded are not sent again), puts the
// attachment ids in their place once all uploads succeeded, and posts
// "form/submit". The outcome is reported on the main queue. A file or photo
// over the upload limit fails the whole submission with
// AttachmentError::fileTooLarge before anything is sent.
//
// A submission belongs to the chat that is open when it starts: its uploads
// go to that chat, and once another chat, or none, is open it posts nothing
// and fails. What follows an outcome (the bot's dialogue, an alert) is the
// caller's to keep to that chat, with a `Chat` taken as it starts. One whose
// form is submitted by the time its turn comes sends nothing and fails.
class FormSubmission {
public:
  using Answers = std::map<std::string, FormFieldValue>;
  using Values = std::map<std::string, std::string>;
  struct Success {
    Values displayValues;
    bool withUploads = false;
  };

  // The chat open when it was taken, to tell later whether it still is.
  class Chat {
  public:
    static Chat open();
    bool isOpen() const;

  private:
    std::optional<std::string> token_;
  };

  using SuccessHandler = std::function<void(const Success&)>;
  using FailureHandler = std::function<void(const Error&)>;

  // The uploads of one form that reached the backend, each with the answer
  // it was made from, so that pressing Submit again after a failure sends
  // only what is still missing. Filled from the network's threads.
  class Uploads {
  public:
    // The upload made of this very answer to the field, if one finished.
    std::optional<AttachmentUploadResponse> find(const std::string& slug, const FormFieldValue& answer) const;
    void keep(const std::string& slug, const FormFieldValue& answer, const AttachmentUploadResponse& response);

  private:
    struct Kept {
      FormFieldValue answer;
      AttachmentUploadResponse response;
    };
    mutable std::mutex mutex_;
    std::map<std::string, Kept> kept_;
  };

  // `uploads`, when given, is read for answers uploaded before and keeps the
  // uploads this press finishes. With `outgoing`, the uploads and the post
  // wait there for what the user sent before them, and what the user sends
  // next waits for them; a submission whose chat ends while it waits fails.
  static void start(const std::shared_ptr<FormDTO>& form, const std::string& messageId, const Answers& answers,
                    SuccessHandler onSuccess, FailureHandler onFailure,
                    const std::shared_ptr<Uploads>& uploads = nullptr,
                    const std::shared_ptr<OutgoingQueue>& outgoing = nullptr);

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
