#include <gtest/gtest.h>

#include "ChatDevBackendTestSupport.hpp"
#include "platform/ui/Bitmap.hpp"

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
  const std::vector<std::uint8_t> document{'%', 'P', 'D', 'F', '-', '1', '.', '4', 0, 1, 2, 255};
  auto cell = formCell();
  cell->formFields["photo"] = FormFieldValue::image(photo);
  cell->formFields["doc"] = FormFieldValue::fileData(document, "manual.pdf");
  cell->formFields["name"] = FormFieldValue::text("Kim");
  ASSERT_TRUE(ui::Simulator::tap(*cell->buttonSubmit));
  ASSERT_TRUE(pump([&] { return form->state.value() == FormSate::submitted; }));

  const auto submitted = form->submittedFields();
  ASSERT_TRUE(submitted.contains("photo") && submitted.contains("doc"));
  EXPECT_EQ(submitted.at("name"), "Kim");
  auto storedDocument = test::waitFor(ChatAPI::fetchAttachment(submitted.at("doc")));
  ASSERT_TRUE(storedDocument.value);
  EXPECT_EQ(*storedDocument.value, document);
  auto storedPhoto = test::waitFor(ChatAPI::fetchAttachment(submitted.at("photo")));
  ASSERT_TRUE(storedPhoto.value);
  EXPECT_EQ(*storedPhoto.value, *photo->pngData());

  const auto posts = backend_->requests("form/submit");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts.front()["body"]["context"],
            (nlohmann::json{{"photo", submitted.at("photo")}, {"doc", submitted.at("doc")}, {"name", "Kim"}}));
  EXPECT_EQ(posts.front()["status"], 200);
}

}  // namespace
}  // namespace talvik::testing
