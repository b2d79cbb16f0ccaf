/*
 * Checks form submission with file answers end to end against the dev backend. One test submits
 * through the screen's form cell and fetches the stored attachments back to compare their bytes;
 * the other calls FormSubmission directly, without a screen, and expects an oversized file to stop
 * everything. Both begin with connect() and receiveForm(), since the form has to come from the
 * backend's current chat.
 */
#include <gtest/gtest.h>

#include "Talvik/api/AttachmentError.hpp"
#include "Talvik/ui/chat/FormSubmission.hpp"
#include "ChatDevBackendTestSupport.hpp"
#include "platform/graphics/Bitmap.hpp"

namespace talvik::testing {
namespace {

using ChatFormDevBackendTest = ChatDevBackendTest;

TEST_F(ChatFormDevBackendTest, AFormWithAPhotoAndAFileReachesTheBackendIntact) {
  connect();
  screen = ChatViewController::make();
  window->setRootViewController(ui::NavigationController::make(screen));
  auto form = receiveForm(nlohmann::json::array({{{"slug", "photo"}, {"type", "FILE"}, {"label", "Photo"}},
                                                 {{"slug", "doc"}, {"type", "FILE"}, {"label", "Document"}},
                                                 {{"slug", "name"}, {"label", "Name"}}}));
  ASSERT_TRUE(form);
  ASSERT_TRUE(pump([&] { return formCell() != nullptr; }));

  auto photo = ui::Image::fromBitmap(ui::Bitmap::make(12, 9), 1, ui::ImageOrientation::up, "public.png");
  // The zero and the 255 would expose a path that treats the file as text or stops at the first
  // zero byte.
  const std::vector<std::uint8_t> document{'%', 'P', 'D', 'F', '-', '1', '.', '4', 0, 1, 2, 255};
  auto cell = formCell();
  cell->formFields["photo"] = FormFieldValue::image(photo);
  cell->formFields["doc"] = FormFieldValue::fileData(document, "manual.pdf");
  cell->formFields["name"] = FormFieldValue::text("Kim");
  ASSERT_TRUE(ui::Simulator::tap(*cell->buttonSubmit));
  ASSERT_TRUE(pump([&] { return form->state.value() == FormSate::submitted; }));

  // For file fields the submitted value is the attachment's id, which is why it can be passed to
  // fetchAttachment below.
  const auto submitted = form->submittedFields();
  ASSERT_TRUE(submitted.contains("photo") && submitted.contains("doc"));
  EXPECT_EQ(submitted.at("name"), "Kim");
  auto storedDocument = test::waitFor(ChatAPI::fetchAttachment(submitted.at("doc")));
  ASSERT_TRUE(storedDocument.value);
  EXPECT_EQ(*storedDocument.value, document);
  auto storedPhoto = test::waitFor(ChatAPI::fetchAttachment(submitted.at("photo")));
  ASSERT_TRUE(storedPhoto.value);
  // The photo was given as an image, not as bytes, so the stored content is compared with its PNG
  // encoding.
  EXPECT_EQ(*storedPhoto.value, *photo->pngData());

  const auto posts = backend_->requests("form/submit");
  ASSERT_EQ(posts.size(), 1u);
  // The post must carry the same attachment ids that the form keeps, next to the plain text
  // answer.
  EXPECT_EQ(posts.front()["body"]["context"],
            (nlohmann::json{{"photo", submitted.at("photo")}, {"doc", submitted.at("doc")}, {"name", "Kim"}}));
  EXPECT_EQ(posts.front()["status"], 200);
}

TEST_F(ChatFormDevBackendTest, AFileOverTheLimitFailsTheSubmissionBeforeAnythingIsSent) {
  connect();
  auto form = receiveForm(nlohmann::json::array({{{"slug", "small"}, {"type", "FILE"}, {"label", "Small"}},
                                                 {{"slug", "large"}, {"type", "FILE"}, {"label", "Large"}}}));
  ASSERT_TRUE(form);
  // Done after the form has arrived, so that the request checks below concern the submission
  // alone.
  backend_->control("DELETE", "requests");
  // The small file would pass by itself. It is here to show that one file a single byte over the
  // limit holds back the whole submission, including uploads that could have succeeded.
  const FormSubmission::Answers answers{
      {"small", FormFieldValue::fileData(std::vector<std::uint8_t>(10, 't'), "small.txt")},
      {"large", FormFieldValue::fileData(std::vector<std::uint8_t>(AttachmentRequest::maximumPayloadSize + 1, 't'),
                                         "large.txt")}};
  std::optional<Error> failure;
  FormSubmission::start(
      form, "msg-form", answers, [](const FormSubmission::Success&) { ADD_FAILURE() << "submitted"; },
      [&failure](const Error& error) { failure = error; });
  ASSERT_TRUE(pump([&] { return failure.has_value(); }));
  ASSERT_TRUE(failure->is<AttachmentError>());
  EXPECT_EQ(failure->as<AttachmentError>()->errorCase, AttachmentError::Case::fileTooLarge);
  EXPECT_TRUE(backend_->requests("attachment/create").empty());
  EXPECT_TRUE(backend_->requests("form/submit").empty());
  // The form stays active, so the user can still answer it.
  EXPECT_EQ(form->state.value(), FormSate::active);
}

}  // namespace
}  // namespace talvik::testing
