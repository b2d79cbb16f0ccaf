/*
 * Carries one form submission from the pressed button to the posted answers. FormSubmission::start
 * gathers everything into a shared Work: collect fills in text answers and lines up files, then
 * uploadAndPost runs at once or when the outgoing queue reaches it. Uploads start together, their
 * attachment ids are merged into the answers when all have succeeded, and submit posts the result.
 * Each way out calls one of the two handlers on the main queue and, if the submission had its turn
 * in the queue, tells the queue that it is over.
 */
#include "Talvik/ui/chat/FormSubmission.hpp"

#include <algorithm>
#include <mutex>
#include <sstream>

#include "Talvik/api/AttachmentError.hpp"
#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/core/QueueExecutor.hpp"
#include "Talvik/core/TalvikSDKError.hpp"
#include "Talvik/model/conversation/AttachmentUploadContext.hpp"
#include "Talvik/model/conversation/FileFormat.hpp"
#include "platform/coding/RawValues.hpp"
#include "platform/dispatch/Queue.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/UUID.hpp"

namespace talvik {

namespace {

void print(const std::string& line) { platform::Console::print(line); }

std::string decimal(double value) {
  std::ostringstream text;
  text << value;
  auto result = text.str();
  if (result.find_first_of(".e") == std::string::npos) result += ".0";
  return result;
}

std::string sizeText(const ui::Image& image) {
  return "(" + decimal(image.size().width) + ", " + decimal(image.size().height) + ")";
}

std::string joined(const std::vector<std::string>& items, const std::string& separator) {
  std::string result;
  for (const auto& item : items) result += (result.empty() ? "" : separator) + item;
  return result;
}

// Newlines are kept. The early return is needed because substr would throw for a text made only of
// blanks, where no first position exists. For " a" the first and last positions are both 1, which
// gives a length of 1 and the result "a".
std::string trimmedOfBlanksAndTabs(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// An input type this client does not know is not a choice, so its text is later shown as entered.
bool isChoice(const FormFieldInputType& type) {
  const auto& known = type.known();
  return known && (*known == FormFieldInputTypeCase::select || *known == FormFieldInputTypeCase::radio ||
                   *known == FormFieldInputTypeCase::checkbox);
}

// What one submission collects before it posts.
struct PendingUpload {
  AttachmentRequest request;
  std::string slug;
  FormFieldValue answer;
};

// Held by shared pointer in every callback of the submission, which keeps the form, the answers
// and the handlers alive until the last callback is released.
struct Work {
  std::shared_ptr<FormDTO> form;
  // Taken when the Work is created, which is at the press and not when the queue gets to it. A
  // chat that ends in between is therefore noticed.
  FormSubmission::Chat chat = FormSubmission::Chat::open();
  // The values to post. They can differ from the display texts: a select answer "de" is posted as
  // "de" but may be displayed as "Germany".
  FormSubmission::Values context;
  FormSubmission::Values display;
  // Collected first and started together, so a refused file stops the
  // submission before any byte of it has gone out.
  std::vector<PendingUpload> pendingUploads;
  // In the same order as pendingUploads had, so an index here is also a key of uploadSlugs.
  std::vector<Promise<AttachmentUploadResponse>> uploads;
  // Still needed after pendingUploads has been cleared, to find the field a response belongs to.
  std::map<std::size_t, std::string> uploadSlugs;
  std::shared_ptr<FormSubmission::Uploads> finished;
  // Lets the success report say that uploads were involved even when this press sent none itself.
  bool reusedUploads = false;
  FormSubmission::SuccessHandler onSuccess;
  FormSubmission::FailureHandler onFailure;
  // Tells the line of what the user sends that this submission is over.
  OutgoingQueue::Finished outgoingDone;
};

// The index the upload will have.
std::size_t addUpload(Work& work, AttachmentRequest request, const std::string& slug, const FormFieldValue& answer) {
  work.pendingUploads.push_back({std::move(request), slug, answer});
  work.uploadSlugs[work.pendingUploads.size() - 1] = slug;
  return work.pendingUploads.size() - 1;
}

// A payload of exactly the maximum size passes. One file that is too large is enough to refuse the
// whole submission.
bool anyUploadTooLarge(const Work& work) {
  return std::any_of(work.pendingUploads.begin(), work.pendingUploads.end(), [](const PendingUpload& pending) {
    return pending.request.payload.size() > AttachmentRequest::maximumPayloadSize;
  });
}

void startUploads(Work& work, const std::string& messageId) {
  for (const auto& pending : work.pendingUploads) {
    auto upload = ChatAPI::uploadFile(pending.request, AttachmentUploadContext::form(messageId));
    if (work.finished) {
      // Attached to each upload by itself and not to the combined result, so an upload that
      // succeeds is kept for the next press even if another one fails. Slug and answer are copied
      // because the pending entries are cleared below.
      upload.whenFulfilled([finished = work.finished, slug = pending.slug, answer = pending.answer](
                               const AttachmentUploadResponse& response) { finished->keep(slug, answer, response); });
    }
    work.uploads.push_back(std::move(upload));
  }
  work.pendingUploads.clear();
}

// The last attachment record of an upload stands for the field; an upload
// without records leaves the field out.
void useUpload(Work& work, const std::string& slug, const AttachmentUploadResponse& response) {
  for (const auto& record : response.attachments) {
    work.context[slug] = record.id;
    work.display[slug] = record.id;
  }
}

// A photo or file that an earlier press already uploaded.
bool reuseUpload(Work& work, const std::string& slug, const FormFieldValue& answer) {
  // False tells collect to make a new upload, either because no store was given or because this
  // answer has not been uploaded yet.
  if (!work.finished) return false;
  auto response = work.finished->find(slug, answer);
  if (!response) return false;
  print("🐞 DEBUG: Using the finished upload for slug: " + slug);
  useUpload(work, slug, *response);
  work.reusedUploads = true;
  return true;
}

// Fulfils with every response in upload order once all succeeded; the first
// failure rejects, and later outcomes change nothing.
Promise<std::vector<AttachmentUploadResponse>> combineUploadPromises(
    const std::vector<Promise<AttachmentUploadResponse>>& uploads) {
  Promise<std::vector<AttachmentUploadResponse>> combined;
  // Shared by the callbacks, which run after this function has returned and may come from
  // different threads; the mutex guards both the responses and the count.
  struct Slots {
    std::mutex mutex;
    std::vector<std::optional<AttachmentUploadResponse>> responses;
    std::size_t remaining = 0;
  };
  auto slots = std::make_shared<Slots>();
  slots->responses.resize(uploads.size());
  // With an empty list no callback would ever run and the promise would stay open. uploadAndPost
  // avoids this by posting directly when nothing is pending.
  slots->remaining = uploads.size();
  for (std::size_t index = 0; index < uploads.size(); ++index) {
    uploads[index]
        .then([slots, combined, index](const AttachmentUploadResponse& response) {
          std::vector<AttachmentUploadResponse> all;
          {
            std::lock_guard lock(slots->mutex);
            // Stored by index, so the order of arrival does not matter. If uploads 2, 0 and 1
            // finish in that order, remaining goes from 3 to 2, 1 and 0, and the list is still 0,
            // 1, 2.
            slots->responses[index] = response;
            if (--slots->remaining > 0) return;
            // A count of zero means every slot has been filled, which is what allows each one to
            // be dereferenced here.
            for (auto& slot : slots->responses) all.push_back(std::move(*slot));
          }
          // Outside the lock's block, so whatever follows the fulfilment does not run with the
          // mutex held.
          combined.fulfill(std::move(all));
        })
        .catchError([combined](const Error& error) { combined.reject(error); });
  }
  return combined;
}

// The handler is handed to the main queue, but the outgoing queue is told directly from the
// current thread. outgoingDone is empty when there is no queue or the submission failed before its
// turn.
void fail(const std::shared_ptr<Work>& work, const Error& error) {
  runOnMain([work, error] { work->onFailure(error); });
  if (work->outgoingDone) work->outgoingDone();
}

// Expects the context to be complete, attachment ids included. Success and failure both report to
// the outgoing queue, since what the user sends next is waiting for it.
void submit(const std::shared_ptr<Work>& work, bool withUploads) {
  ChatAPI::submitForm(SubmitFormRequest{work->form->submissionId, work->context, FormSate::submitted})
      .then([work, withUploads](const SubmitFormResponse&) {
        runOnMain([work, withUploads] { work->onSuccess({work->display, withUploads}); });
        if (work->outgoingDone) work->outgoingDone();
      })
      .catchError([work](const Error& error) { fail(work, error); });
}

void submitAfterUploads(const std::shared_ptr<Work>& work) {
  combineUploadPromises(work->uploads)
      .then([work](const std::vector<AttachmentUploadResponse>& responses) {
        // The uploads went to the chat the form was answered in; the answers
        // are for that chat alone, and the post would go to the open one.
        if (!work->chat.isOpen()) return fail(work, TalvikSDKError::generic("The form's chat has ended"));
        // Only now are the ids known, so this is where photo and file fields enter the context and
        // the display texts.
        for (std::size_t index = 0; index < responses.size(); ++index) {
          auto slug = work->uploadSlugs.find(index);
          if (slug != work->uploadSlugs.end()) useUpload(*work, slug->second, responses[index]);
        }
        submit(work, true);
      })
      .catchError([work](const Error& error) { fail(work, error); });
}

void uploadAndPost(const std::shared_ptr<Work>& work, const std::string& messageId) {
  // A press that waited behind one the backend took would record the form twice.
  if (work->form->state.value() == FormSate::submitted) {
    return fail(work, TalvikSDKError::generic("The form is already submitted"));
  }
  // Either the form has no photo or file to send, or all of them were reused. Their ids are then
  // already in the context and only the post remains.
  if (work->pendingUploads.empty()) return submit(work, work->reusedUploads);
  // Must come first: it fills the list of promises that submitAfterUploads combines.
  startUploads(*work, messageId);
  submitAfterUploads(work);
}

// Text goes straight into the context, while a photo or file is only lined up and has no entry
// until its id is known. Nothing is sent from here.
void collect(Work& work, const FormSubmission::Answers& answers) {
  for (const auto& [slug, value] : answers) {
    if (const auto* text = value.asText()) {
      work.context[slug] = *text;
      work.display[slug] = FormSubmission::displayText(*work.form, slug, *text);
    } else if (const auto* texts = value.asMultipleText()) {
      // Posted and displayed alike, without looking up option labels.
      work.context[slug] = work.display[slug] = joined(*texts, ", ");
    } else if (const auto* image = value.asImage()) {
      // Asked before the photo is converted, so a reused one is not encoded again.
      if (reuseUpload(work, slug, value)) continue;
      print("🐞 DEBUG: Processing image upload for slug: " + slug);
      auto request =
          *image ? FormSubmission::createAttachmentRequest(**image, platform::UUID::make().uuidString()) : std::nullopt;
      // A missing photo, or one that cannot be converted, leaves its field out; the other answers
      // are still submitted.
      if (!request) {
        print("🐞 ERROR: Failed to create attachment request for slug: " + slug);
        continue;
      }
      print("🐞 DEBUG: Created attachment request successfully");
      const auto index = addUpload(work, std::move(*request), slug, value);
      print("🐞 DEBUG: Added upload promise at index " + std::to_string(index) + " for slug: " + slug);
    } else if (const auto* file = value.asFileData()) {
      if (reuseUpload(work, slug, value)) continue;
      print("🐞 DEBUG: Processing file data upload for slug: " + slug + ", filename: " + file->filename);
      // The last dot counts: "report.final.pdf" gives "pdf". A name without a dot gives an empty
      // extension.
      const auto dot = file->filename.rfind('.');
      const auto extension = dot == std::string::npos ? std::string() : file->filename.substr(dot + 1);
      const auto index = addUpload(
          work, AttachmentRequest{file->data, file->filename, fileFormatForFileExtension(extension)}, slug, value);
      print("🐞 DEBUG: Added file upload promise at index " + std::to_string(index) + " for slug: " + slug);
    }
  }
}

}  // namespace

FormSubmission::Chat FormSubmission::Chat::open() {
  Chat chat;
  chat.token_ = ChatAPI::sessionSource()->chatToken();
  return chat;
}

// Reads the session's token afresh on each call, so the answer can change between two calls.
bool FormSubmission::Chat::isOpen() const { return ChatAPI::sessionSource()->chatToken() == token_; }

std::optional<AttachmentUploadResponse> FormSubmission::Uploads::find(const std::string& slug,
                                                                      const FormFieldValue& answer) const {
  std::lock_guard lock(mutex_);
  auto kept = kept_.find(slug);
  // The slug alone is not enough: if the user has picked another photo for the same field, the
  // kept upload belongs to the old one and must not be used.
  if (kept == kept_.end() || !(kept->second.answer == answer)) return std::nullopt;
  return kept->second.response;
}

void FormSubmission::Uploads::keep(const std::string& slug, const FormFieldValue& answer,
                                   const AttachmentUploadResponse& response) {
  std::lock_guard lock(mutex_);
  // One upload per field: a newer one replaces the one kept before.
  kept_.insert_or_assign(slug, Kept{answer, response});
}

// Answers are collected and photos converted at the press, even with a queue; only the sending
// waits. Later edits to the form's fields therefore do not reach a waiting submission.
void FormSubmission::start(const std::shared_ptr<FormDTO>& form, const std::string& messageId, const Answers& answers,
                           SuccessHandler onSuccess, FailureHandler onFailure, const std::shared_ptr<Uploads>& uploads,
                           const std::shared_ptr<OutgoingQueue>& outgoing) {
  print("🐞 DEBUG: Form submission - fieldsDictionary contents:");
  for (const auto& [slug, value] : answers) print(describe(slug, value));

  auto work = std::make_shared<Work>();
  work->form = form;
  work->onSuccess = std::move(onSuccess);
  work->onFailure = std::move(onFailure);
  work->finished = uploads;
  collect(*work, answers);
  print("🐞 DEBUG: Total image upload promises created: " + std::to_string(work->pendingUploads.size()));
  // Refused before anything is sent, it need not wait for its turn.
  if (anyUploadTooLarge(*work)) return fail(work, AttachmentError(AttachmentError::Case::fileTooLarge));
  // Without a queue there is no turn to wait for, and outgoingDone stays empty.
  if (!outgoing) return uploadAndPost(work, messageId);
  outgoing->enqueue({.send =
                         [work, messageId](const OutgoingQueue::Finished& finished) {
                           // Stored before anything else, because uploadAndPost may fail
                           // immediately and that path already has to release the queue.
                           work->outgoingDone = finished;
                           uploadAndPost(work, messageId);
                         },
                     .dropped = [work] { fail(work, TalvikSDKError::generic("The form's chat has ended")); }});
}

// Whatever is not text, photo or multiple text is taken to be a file and dereferenced unchecked,
// so a new kind of answer needs its own branch above that.
std::string FormSubmission::describe(const std::string& slug, const FormFieldValue& value) {
  std::string line = "🐞   - " + slug;
  if (const auto* text = value.asText()) return line + ": .text(\"" + *text + "\")";
  if (const auto* image = value.asImage()) {
    if (!*image) return line + ": .image(nil)";
    return line + ": .image(size: " + sizeText(**image) + ", scale: " + decimal((*image)->scale()) + ")";
  }
  if (const auto* texts = value.asMultipleText()) {
    std::vector<std::string> quoted;
    for (const auto& text : *texts) quoted.push_back("\"" + text + "\"");
    return line + ": .multipleText([" + joined(quoted, ", ") + "])";
  }
  const auto* file = value.asFileData();
  return line + ": .fileData(filename: \"" + file->filename + "\", size: " + std::to_string(file->data.size()) +
         " bytes)";
}

// Falls back to the text itself when the field is unknown, is not a choice, or has no options.
std::string FormSubmission::displayText(const FormDTO& form, const std::string& slug, const std::string& text) {
  auto field = std::find_if(form.fields.begin(), form.fields.end(),
                            [&slug](const FormFieldDTO& candidate) { return candidate.slug == slug; });
  if (field == form.fields.end() || !isChoice(field->inputType) || !field->attributes || !field->attributes->options) {
    return text;
  }
  const auto& options = *field->attributes->options;
  // A checkbox answer can hold several values in one text. With options a = "Apple" and b =
  // "Pear", "a, b" splits into "a" and " b", is trimmed and becomes "Apple, Pear". Without a comma
  // it takes the single lookup below.
  if (field->inputType.known() == FormFieldInputTypeCase::checkbox && text.find(',') != std::string::npos) {
    std::vector<std::string> values;
    std::stringstream pieces(text);
    for (std::string piece; std::getline(pieces, piece, ',');) {
      if (!piece.empty()) values.push_back(trimmedOfBlanksAndTabs(piece));
    }
    return joined(optionLabels(values, options), ", ");
  }
  auto option = std::find_if(options.begin(), options.end(),
                             [&text](const FormFieldOptionDTO& candidate) { return candidate.value == text; });
  // A single value without an option is shown as it is, whereas in a comma list it is dropped by
  // optionLabels.
  return option == options.end() ? text : option->label;
}

// Labels follow the order of the values, not of the options, and a repeated value repeats its
// label. The result can be shorter than the input.
std::vector<std::string> FormSubmission::optionLabels(const std::vector<std::string>& values,
                                                      const std::vector<FormFieldOptionDTO>& options) {
  std::vector<std::string> labels;
  for (const auto& value : values) {
    auto option = std::find_if(options.begin(), options.end(),
                               [&value](const FormFieldOptionDTO& candidate) { return candidate.value == value; });
    if (option != options.end()) labels.push_back(option->label);
  }
  return labels;
}

// The photo's own type only decides how it is encoded: png stays PNG, everything else, an unknown
// type included, becomes JPEG. A JPEG-encoded photo named "photo.heic" leaves as "photo.heic.jpg".
std::optional<AttachmentRequest> FormSubmission::createAttachmentRequest(const ui::Image& image, std::string filename) {
  print("🐞 DEBUG: createAttachmentRequest called with filename: " + filename);
  print("🐞 DEBUG: Image size: " + sizeText(image) + ", scale: " + decimal(image.scale()));
  if (!image.hasBitmap()) {
    print("🐞 ERROR: image.cgImage is nil");
    return std::nullopt;
  }
  print("🐞 DEBUG: Got cgImage successfully");
  const auto& type = image.typeIdentifier();
  print("🐞 DEBUG: Got utType: " + type.value_or("nil"));

  std::optional<std::vector<std::uint8_t>> data;
  // Changed only in the PNG branch, so all other branches rely on this starting value.
  FileFormat format = FileFormat::jpeg;
  if (!type) {
    print("🐞 DEBUG: FileFormat defaulted to JPEG (utType was nil)");
    data = image.jpegData(1.0);
    print("🐞 DEBUG: Converted to JPEG data");
  } else {
    const FileFormat starting = fileFormatForUTI(*type);
    print("🐞 DEBUG: FileFormat created from utType: " + std::string(platform::coding::caseName(starting)));
    if (starting == FileFormat::png) {
      data = image.pngData();
      format = FileFormat::png;
      print("🐞 DEBUG: Converted to PNG data");
    } else {
      data = image.jpegData(1.0);
      print(starting == FileFormat::jpeg ? "🐞 DEBUG: Converted to JPEG data"
                                         : "🐞 DEBUG: Converted unsupported format to JPEG data");
    }
  }
  // Having a bitmap does not guarantee that the encoding succeeds, so the result is checked once
  // for all branches.
  if (!data) {
    print("🐞 ERROR: imageData is nil after conversion");
    return std::nullopt;
  }
  print("🐞 DEBUG: Image data created successfully, size: " + std::to_string(data->size()) + " bytes");
  // Whatever the photo was, JPEG bytes travel as jpeg under a JPEG name.
  if (format == FileFormat::jpeg && !filename.ends_with(".jpg") && !filename.ends_with(".jpeg")) filename += ".jpg";
  print("🐞 DEBUG: Final format: " + std::string(platform::coding::caseName(format)) + ", final filename: " + filename);
  print("🐞 DEBUG: AttachmentRequest created successfully");
  return AttachmentRequest{std::move(*data), std::move(filename), format};
}

}  // namespace talvik
