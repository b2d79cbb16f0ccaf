/*
 * Tests the life of a form in the chat screen against a scripted backend: drawing, cancelling,
 * submitting, failing, retrying and outliving its cell or screen. Most tests place a form with
 * showForm(), write answers into the cell's formFields, tap a button and move the clock with
 * advance(). They then compare the requests the backend saw with the form's state, which is shared
 * by the message, the cell and the test. Holding the backend's completions keeps a submission
 * under way for as long as a test needs. Requests pile up during a test, so looped cases compare
 * against counts taken before the tap.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <tuple>

#include "ChatScreenTestSupport.hpp"
#include "Talvik/model/conversation/AttachmentRequest.hpp"
#include "tests/ui/forms/FormFixtures.hpp"

namespace talvik::testing {
namespace {

// Starts every test with a shown screen, a connected chat and a backend that accepts both form
// posts and dialogue triggers. Tests script only the replies that differ from this.
class ChatFormTest : public ChatScreenTest {
protected:
  ChatFormTest() {
    Session::bot().send(Bot{"Ava", std::nullopt, 0, false});
    showScreen();
    Session::connectionState().send(ChatConnectionState::connected);
    acceptSubmissions();
    backend->setReply(endpoint("trigger"), test::ScriptedReply::json(R"({"chatmessage_id": "next"})"));
  }

  // A scripted reply stays until it is replaced, so a test that made this endpoint fail calls this
  // again before a retry or the next case.
  void acceptSubmissions() {
    backend->setReply(endpoint("form/submit"),
                      test::ScriptedReply::json(R"({"form_submission_id": "s1", "form_id": "form-1",
                                                    "state": "SUBMITTED",
                                                    "updated_context": {"_name": "Kim", "_organization_name": "Shop"}})"));
  }

  // Three text messages, then the form's row (row 3).
  std::shared_ptr<FormDTO> showForm(std::vector<FormFieldDTO> fields) {
    // The form lands in row 3 only if the message list was empty before. Loops that call this
    // repeatedly therefore empty the list at the end of each case.
    auto form = makeForm(std::move(fields));
    auto withForm = messageFields("form-message", 10);
    withForm.form = form;
    auto list = chatTexts(3);
    list.push_back(ChatMessage::make(std::move(withForm)));
    addMessages(list);
    return form;
  }

  // Null when row 3 has no cell at the moment or its cell is not a form cell. Tests use that to
  // see whether the form is on screen.
  std::shared_ptr<FormCell> formCell() const {
    return std::dynamic_pointer_cast<FormCell>(screen->tableView()->cellForRow(ui::IndexPath{0, 3}));
  }

  // Keeps the order of the requests and covers the whole test, not just the latest step.
  std::vector<std::string> triggeredDialogues() const {
    std::vector<std::string> ids;
    for (const auto& call : requestsTo("trigger")) ids.push_back(bodyOf(call)["exchange_id"]);
    return ids;
  }
};

// Reloading configures the row again, and that is when the register is updated; sending a new
// state alone is not what this test relies on.
TEST_F(ChatFormTest, FinishedFormsAreRegisteredPerConfigurationAndAnActiveOneEmptiesTheRegister) {
  auto form = showForm({field("text", "name")});
  ASSERT_TRUE(formCell());
  EXPECT_TRUE(screen->formStateStorage().empty());

  form->state.send(FormSate::submitted);
  screen->tableView()->reloadData();
  screen->tableView()->reloadData();
  EXPECT_EQ(screen->formStateStorage().size(), 2u) << "every configuration gets a key of its own";
  // The start of the key comes from the submission id and the message id. The rest differs between
  // configurations, so only the prefix can be compared.
  for (const auto& [key, stored] : screen->formStateStorage()) {
    EXPECT_TRUE(key.starts_with("form_submission-1_form-message_")) << key;
    EXPECT_EQ(stored, form);
  }

  // An unanswered form neither adds a key nor clears the two already there.
  form->state.send(FormSate::unanswered);
  screen->tableView()->reloadData();
  EXPECT_EQ(screen->formStateStorage().size(), 2u);

  form->state.send(FormSate::active);
  screen->tableView()->reloadData();
  EXPECT_TRUE(screen->formStateStorage().empty());
}

TEST_F(ChatFormTest, CancelMarksTheFormCancelledAndTriggersItsCancelDialogue) {
  auto form = showForm({field("text", "name")});
  ASSERT_TRUE(ui::Simulator::tap(*formCell()->buttonCancel));
  EXPECT_EQ(form->state.value(), FormSate::cancelled);
  // The clock stops at 0.05 s, before the delayed line is due, and then at 0.15 s, after it.
  // Together the two checks pin the delay from both sides.
  advance(0.05);
  EXPECT_EQ(consoleCount("After cancel, form states: []"), 0) << "printed 0.1 s later";
  advance(0.1);
  EXPECT_EQ(consoleCount("After cancel, form states: []"), 1);
  EXPECT_EQ(triggeredDialogues(), std::vector<std::string>{"cancel-dialogue"});
  // Cancelling is reported through the dialogue trigger alone; no form post goes out.
  EXPECT_TRUE(requestsTo("form/submit").empty());
}

// Follows two forms of each answer: the post carries the option values, while the form keeps the
// labels for display.
TEST_F(ChatFormTest, ASubmissionSendsTheValuesShowsTheLabelsAndRegistersTheForm) {
  auto form = showForm({field("text", "name"), withOptions(field("select", "color"), {{"Red", "red"}}),
                        withOptions(field("checkbox", "extras"), {{"Gift wrap", "wrap"}, {"Card", "card"}}),
                        field("text", "tags")});
  auto cell = formCell();
  cell->formFields["name"] = FormFieldValue::text("Kim");
  cell->formFields["color"] = FormFieldValue::text("red");
  // A checkbox answer is one string of values joined by a comma and a space. For display each
  // value is replaced by its label, so "wrap, card" becomes "Gift wrap, Card", while the post
  // keeps "wrap, card".
  cell->formFields["extras"] = FormFieldValue::text("wrap, card");
  // A list answer is joined the same way, so x and y become "x, y" in the post and on display, as
  // the field has no options to look up.
  cell->formFields["tags"] = FormFieldValue::multipleText({"x", "y"});
  ASSERT_TRUE(ui::Simulator::tap(*cell->buttonSubmit));
  advance(0.5);

  const auto submits = requestsTo("form/submit");
  ASSERT_EQ(submits.size(), 1u);
  EXPECT_EQ(bodyOf(submits.front()), nlohmann::json::parse(R"({"submission_id": "submission-1", "state": "SUBMITTED",
      "context": {"name": "Kim", "color": "red", "extras": "wrap, card", "tags": "x, y"}})"));
  EXPECT_EQ(form->state.value(), FormSate::submitted);
  EXPECT_EQ(
      form->submittedFields(),
      (FormDTO::SubmittedFields{{"name", "Kim"}, {"color", "Red"}, {"extras", "Gift wrap, Card"}, {"tags", "x, y"}}));
  ASSERT_EQ(screen->formStateStorage().size(), 1u);
  // The key is read back from the register because its ending cannot be known in advance; the
  // console lines must then name exactly this key.
  const auto key = screen->formStateStorage().begin()->first;
  EXPECT_EQ(consoleCount("Form submitted successfully, formKey: " + key), 1);
  EXPECT_EQ(consoleCount("After submit, form states: [\"" + key + "\"]"), 1);
  EXPECT_EQ(consoleCount("🐞 DEBUG: Total image upload promises created: 0"), 1);
  EXPECT_EQ(triggeredDialogues(), std::vector<std::string>{"submit-dialogue"});
  EXPECT_TRUE(cell->buttonSubmit->isEnabled());
}

// Runs the same checks for a failure at the post and one at the upload before it, since the user
// should see the same result in both cases.
TEST_F(ChatFormTest, AFailedSubmissionKeepsTheAnswersTellsTheUserAndARetrySendsThemOnce) {
  struct Case {
    const char* name;
    const char* failing;  // the endpoint that answers 500 on the first press
    std::vector<FormFieldDTO> fields;
    std::map<std::string, FormFieldValue> answers;
    // 1 when the post itself is refused, because it did reach the backend; 0 when an upload fails,
    // because the post must then never be sent.
    std::size_t submitsAfterFailure;
  };
  const std::vector<Case> cases{
      {"the form post fails", "form/submit", {field("text", "name")}, {{"name", FormFieldValue::text("Kim")}}, 1},
      {"the upload fails",
       "attachment/create",
       {field("file", "doc")},
       {{"doc", FormFieldValue::fileData({1, 2, 3}, "notes.pdf")}},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto form = showForm(c.fields);
    auto cell = formCell();
    for (const auto& [slug, value] : c.answers) cell->formFields[slug] = value;
    // Requests from earlier cases are still listed, so only the growth from here on belongs to
    // this case.
    const auto submitsBefore = requestsTo("form/submit").size();
    backend->setReply(endpoint(c.failing), test::ScriptedReply::status(500));
    ASSERT_TRUE(ui::Simulator::tap(*cell->buttonSubmit));
    advance(0.5);

    EXPECT_EQ(requestsTo("form/submit").size() - submitsBefore, c.submitsAfterFailure);
    EXPECT_EQ(form->state.value(), FormSate::active);
    EXPECT_TRUE(cell->buttonSubmit->isEnabled());
    // The answers must still be in the cell, or the user would have to type them again before a
    // retry.
    for (const auto& [slug, value] : c.answers) EXPECT_EQ(cell->formFields.at(slug), value) << slug;
    auto alerts = ui::Inspector::alertsOnScreen();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts.front()->title(), "Failed to submit form");
    // The alert has to go before the next step, as each case expects exactly one on screen.
    ui::Simulator::tapAlertAction("OK");
    advance(0.5);

    // Only the post failure is retried here. Its reply is also put back to success, so the upload
    // case that follows fails for its own reason alone.
    if (std::string(c.failing) == "form/submit") {
      acceptSubmissions();
      ASSERT_TRUE(ui::Simulator::tap(*cell->buttonSubmit));
      advance(0.5);
      const auto submits = requestsTo("form/submit");
      // The refused post and the retry make two; a third would mean that one press sent the form
      // twice.
      ASSERT_EQ(submits.size() - submitsBefore, 2u) << "the retry sends once";
      // The entry at submitsBefore is this case's refused post and the last one is the retry; both
      // must carry the same answers.
      EXPECT_EQ(bodyOf(submits.back())["context"], bodyOf(submits[submitsBefore])["context"]);
      EXPECT_EQ(form->state.value(), FormSate::submitted);
    }
    // Empties the message list, so that the next case's form is in row 3 again, where formCell()
    // looks.
    Session::submit(MessageOperation::replace({}));
    advance(0.5);
  }
}

// The buttons go off a turn after the tap on Submit; a second tap, on either
// button, may come first and must change nothing of the form on its way.
TEST_F(ChatFormTest, ATapRightAfterSubmitLeavesTheFormOnItsWay) {
  struct Case {
    const char* name;
    bool thenCancel;
  };
  for (const auto& c : {Case{"Submit again", false}, Case{"Cancel", true}}) {
    SCOPED_TRACE(c.name);
    auto form = showForm({field("text", "name")});
    auto cell = formCell();
    cell->formFields["name"] = FormFieldValue::text("Kim");
    const auto submitsBefore = requestsTo("form/submit").size();
    const auto dialoguesBefore = triggeredDialogues().size();
    ASSERT_TRUE(ui::Simulator::tap(*cell->buttonSubmit));
    // The clock does not move between the two taps, so the second one still finds its button
    // enabled. That is why both taps can be asserted to land.
    ASSERT_TRUE(ui::Simulator::tap(c.thenCancel ? *cell->buttonCancel : *cell->buttonSubmit));
    advance(0.5);
    EXPECT_EQ(requestsTo("form/submit").size() - submitsBefore, 1u);
    EXPECT_EQ(form->state.value(), FormSate::submitted);
    const auto dialogues = triggeredDialogues();
    // Skips the dialogues of earlier cases. Comparing the whole remainder catches both a second
    // submit dialogue and a cancel dialogue.
    EXPECT_EQ(std::vector<std::string>(dialogues.begin() + static_cast<long>(dialoguesBefore), dialogues.end()),
              std::vector<std::string>{"submit-dialogue"});
    Session::submit(MessageOperation::replace({}));
    advance(0.5);
  }
}

TEST_F(ChatFormTest, AFileOverTheLimitIsRefusedWithAnAlertThatAsksForASmallerFile) {
  auto form = showForm({field("file", "doc"), field("text", "name")});
  auto cell = formCell();
  // One byte more than the largest payload allowed, the smallest size that must be refused.
  const auto large =
      FormFieldValue::fileData(std::vector<std::uint8_t>(AttachmentRequest::maximumPayloadSize + 1, 't'), "scan.pdf");
  cell->formFields["doc"] = large;
  cell->formFields["name"] = FormFieldValue::text("Kim");
  ASSERT_TRUE(ui::Simulator::tap(*cell->buttonSubmit));
  advance(0.5);

  // The size is checked before the file is announced, so neither the upload nor the post leaves a
  // trace at the backend.
  EXPECT_TRUE(requestsTo("attachment/create").empty());
  EXPECT_TRUE(requestsTo("form/submit").empty());
  EXPECT_EQ(form->state.value(), FormSate::active);
  EXPECT_TRUE(cell->buttonSubmit->isEnabled());
  // The text answer given beside the refused file is kept, as the alert promises.
  EXPECT_EQ(cell->formFields.at("name"), FormFieldValue::text("Kim"));
  auto alerts = ui::Inspector::alertsOnScreen();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts.front()->title(), "Failed to submit form");
  EXPECT_EQ(alerts.front()->message(),
            "The file is too large. Files of up to 25 MB can be sent. Your answers are "
            "kept: choose a smaller file and submit again.");
}

TEST_F(ChatFormTest, AFormTheBackendAcceptsAfterTheScreenClosedIsSubmittedAndItsDialogueTriggered) {
  auto form = showForm({field("text", "name")});
  formCell()->formFields["name"] = FormFieldValue::text("Kim");
  // Held requests are still recorded, only their replies wait. The test can thus see that the post
  // went out and close the screen before the outcome arrives.
  backend->holdCompletions(true);
  ASSERT_TRUE(ui::Simulator::tap(*formCell()->buttonSubmit));
  advance(0.1);
  ASSERT_EQ(requestsTo("form/submit").size(), 1u);
  closeScreen();

  // With the screen gone, the reply must still update the form and trigger the dialogue, so
  // neither step may depend on a living screen or cell.
  backend->holdCompletions(false);
  backend->completeAll();
  advance(0.5);
  EXPECT_EQ(form->state.value(), FormSate::submitted);
  EXPECT_EQ(form->submittedFields(), (FormDTO::SubmittedFields{{"name", "Kim"}}));
  EXPECT_EQ(triggeredDialogues(), std::vector<std::string>{"submit-dialogue"});
  EXPECT_TRUE(ui::Inspector::alertsOnScreen().empty());

  // A chat screen shown again draws the submitted form.
  showScreen();
  ASSERT_TRUE(formCell());
  // The new screen's cell shows the same form object, which is how it gets the state and answers
  // stored while no screen was open.
  EXPECT_EQ(formCell()->form, form);
  EXPECT_EQ(formCell()->label_reset->text(), "\nLabel name\nKim\n\n");
}

// The screen that sent a form closes while the form is on its way and a new
// one shows it: the new one offers neither Submit nor Cancel until the
// outcome, then shows it, and the backend gets the form once.
TEST_F(ChatFormTest, AFormOnItsWayFromAClosedScreenStaysOnItsWayOnTheReopenedOneUntilItsOutcome) {
  struct Case {
    const char* name;
    bool accepted;
  };
  for (const auto& c : {Case{"the submission succeeds", true}, Case{"the submission fails", false}}) {
    SCOPED_TRACE(c.name);
    auto form = showForm({field("text", "name")});
    formCell()->formFields["name"] = FormFieldValue::text("Kim");
    const auto submitsBefore = requestsTo("form/submit").size();
    const auto dialoguesBefore = triggeredDialogues().size();
    backend->holdCompletions(true);
    ASSERT_TRUE(ui::Simulator::tap(*formCell()->buttonSubmit));
    // Gives the post time to leave before the screen closes; otherwise the case would be about a
    // submission that had not started.
    advance(0.1);
    closeScreen();
    showScreen();

    auto reopened = formCell();
    // The same form object in the new cell is what carries the news that a submission is under way
    // from one screen to the next.
    ASSERT_TRUE(reopened && reopened->form == form);
    EXPECT_FALSE(reopened->buttonSubmit->isEnabled()) << "Submit offered while the form is on its way";
    EXPECT_FALSE(reopened->buttonCancel->isEnabled()) << "Cancel offered while the form is on its way";
    // Whatever the cell offers, a tap must not send the form a second time.
    reopened->formFields["name"] = FormFieldValue::text("Kim");
    // The result of the tap is not asserted, because the button is expected to be disabled and the
    // tap to do nothing.
    ui::Simulator::tap(*reopened->buttonSubmit);
    advance(0.1);

    // The post is already waiting at this point. Its reply is settled on release, so the status
    // set here becomes its outcome.
    if (!c.accepted) backend->setReply(endpoint("form/submit"), test::ScriptedReply::status(500));
    backend->holdCompletions(false);
    backend->completeAll();
    advance(0.5);
    EXPECT_EQ(requestsTo("form/submit").size() - submitsBefore, 1u) << "the form was sent again";
    // The outcome must show in the cell that was already on screen, not in a replacement, so the
    // pointers are compared.
    ASSERT_EQ(formCell(), reopened);
    if (c.accepted) {
      EXPECT_EQ(form->state.value(), FormSate::submitted);
      EXPECT_EQ(reopened->label_reset->text(), "\nLabel name\nKim\n\n") << "the answers are not shown";
      const auto dialogues = triggeredDialogues();
      EXPECT_EQ(std::vector<std::string>(dialogues.begin() + static_cast<long>(dialoguesBefore), dialogues.end()),
                std::vector<std::string>{"submit-dialogue"});
    } else {
      EXPECT_EQ(form->state.value(), FormSate::active);
      EXPECT_TRUE(reopened->buttonSubmit->isEnabled() && reopened->buttonCancel->isEnabled())
          << "the failed form is not offered again";
      while (ui::Simulator::tapAlertAction("OK")) advance(0.5);
      // The failure scripted above would otherwise still be in force for later posts.
      acceptSubmissions();
    }
    Session::submit(MessageOperation::replace({}));
    advance(0.5);
  }
}

// Two presses of one form in line behind each other: once the backend took
// the first, the second uploads and posts nothing when its turn comes.
TEST_F(ChatFormTest, ASubmissionWhoseFormWasSubmittedBeforeItsTurnPostsNothing) {
  auto form = makeForm({field("text", "name")});
  std::vector<std::string> outcomes;
  const auto press = [&](const std::string& name) {
    // Both presses are given the screen's outgoing queue as the last argument, which is what puts
    // the second behind the first.
    FormSubmission::start(
        form, "form-message", {{"name", FormFieldValue::text(name)}},
        [&outcomes, form, name](const FormSubmission::Success& success) {
          // Marks the form as submitted inside the success callback, so that the second press
          // finds it in that state when its turn comes.
          form->setSubmittedFields(success.displayValues);
          form->state.send(FormSate::submitted);
          outcomes.push_back(name + " taken");
        },
        [&outcomes, name](const Error&) { outcomes.push_back(name + " not sent"); }, nullptr,
        screen->presenter()->outgoingQueue());
  };
  backend->holdCompletions(true);
  press("Kim");
  press("Lee");
  // Both presses are lined up while the first reply is held; only then are the replies released.
  advance(0.1);
  backend->holdCompletions(false);
  backend->completeAll();
  advance(0.5);

  const auto submits = requestsTo("form/submit");
  ASSERT_EQ(submits.size(), 1u);
  EXPECT_EQ(bodyOf(submits.front())["context"], (nlohmann::json{{"name", "Kim"}}));
  // The second press is not dropped silently: its failure callback runs, after the first one's
  // success.
  EXPECT_EQ(outcomes, (std::vector<std::string>{"Kim taken", "Lee not sent"}));
  // The second press must not overwrite the answers that the backend accepted.
  EXPECT_EQ(form->submittedFields(), (FormDTO::SubmittedFields{{"name", "Kim"}}));
}

TEST_F(ChatFormTest, ThreeUploadsWithTheSecondFailingKeepTheOthersAndARetrySendsOnlyTheMissingOne) {
  // Each announced file gets an attachment named after it; b.txt is refused once.
  auto refusals = std::make_shared<std::atomic<int>>(1);
  backend->setResponder([refusals](const platform::net::URLRequest& request) -> std::optional<test::ScriptedReply> {
    // Returning nothing leaves the request to the replies set by URL, such as those for the
    // storage addresses below.
    if (!request.url || request.url->absoluteString() != endpoint("attachment/create")) return std::nullopt;
    const std::string name = nlohmann::json::parse(*request.httpBody)["attachments"][0]["name"];
    // The counter drops only for b.txt, because the name is tested first. Its first request sees 1
    // and is refused; the second sees 0 and goes through.
    if (name == "b.txt" && (*refusals)-- > 0) return test::ScriptedReply::status(500);
    // Takes the first letter of the name, so a.txt becomes att-a. The id also ends the upload
    // address, which must match the storage replies set below.
    const std::string id = "att-" + name.substr(0, 1);
    return test::ScriptedReply::json(R"({"attachments": [{"name": ")" + name + R"(", "type": "text/plain",
        "status": "PROCESSING", "sender": "USER", "temporary_id": "t", "size_kb": 0, "storage_path": "files/)" +
                                     id + R"(", "id": ")" + id + R"(", "upload_url": "http://127.0.0.1:9/storage/)" +
                                     id + R"("}]})");
  });
  for (const char* id : {"att-a", "att-b", "att-c"}) {
    backend->setReply(std::string("http://127.0.0.1:9/storage/") + id, test::ScriptedReply::status(200));
  }
  backend->setReply(endpoint("attachment/uploads-complete"), test::ScriptedReply::status(200));
  // A multiset ignores the order of the requests but counts repeats, so a file announced twice
  // shows up twice.
  const auto announced = [this] {
    std::multiset<std::string> names;
    for (const auto& call : requestsTo("attachment/create")) names.insert(bodyOf(call)["attachments"][0]["name"]);
    return names;
  };
  // Picks out the two kinds of line that tell a new upload from a reused one, in the order they
  // were printed.
  const auto uploadLines = [this] {
    std::vector<std::string> lines;
    for (const auto& line : consoleLines()) {
      if (line.starts_with("🐞 DEBUG: Added file upload promise") || line.starts_with("🐞 DEBUG: Using the finished"))
        lines.push_back(line);
    }
    return lines;
  };

  auto form = showForm({field("file", "a"), field("file", "b"), field("file", "c")});
  auto cell = formCell();
  const std::map<std::string, FormFieldValue> answers{{"a", FormFieldValue::fileData({'1'}, "a.txt")},
                                                      {"b", FormFieldValue::fileData({'2'}, "b.txt")},
                                                      {"c", FormFieldValue::fileData({'3'}, "c.txt")}};
  for (const auto& [slug, value] : answers) cell->formFields[slug] = value;
  ASSERT_TRUE(ui::Simulator::tap(*cell->buttonSubmit));
  advance(0.5);

  // Started in the answers' order and numbered so; b failed, a and c arrived.
  EXPECT_EQ(uploadLines(), (std::vector<std::string>{"🐞 DEBUG: Added file upload promise at index 0 for slug: a",
                                                     "🐞 DEBUG: Added file upload promise at index 1 for slug: b",
                                                     "🐞 DEBUG: Added file upload promise at index 2 for slug: c"}));
  EXPECT_EQ(announced(), (std::multiset<std::string>{"a.txt", "b.txt", "c.txt"}));
  // Completion is reported for a and c only. One failed upload does not stop the others from
  // finishing, which is what makes them reusable.
  EXPECT_EQ(requestsTo("attachment/uploads-complete").size(), 2u);
  EXPECT_TRUE(requestsTo("form/submit").empty());
  EXPECT_EQ(form->state.value(), FormSate::active);
  EXPECT_TRUE(cell->buttonSubmit->isEnabled());
  for (const auto& [slug, value] : answers) EXPECT_EQ(cell->formFields.at(slug), value) << slug;
  ASSERT_EQ(ui::Inspector::alertsOnScreen().size(), 1u);
  ui::Simulator::tapAlertAction("OK");
  advance(0.5);

  // Leaves only the retry's lines for the second look at uploadLines().
  console.clear();
  ASSERT_TRUE(ui::Simulator::tap(*cell->buttonSubmit));
  advance(0.5);
  // Over both presses b.txt is announced twice, a.txt and c.txt once each.
  EXPECT_EQ(announced(), (std::multiset<std::string>{"a.txt", "b.txt", "b.txt", "c.txt"}));
  // The index counts the uploads started by this press, not the answers: b had index 1 at first
  // and has 0 now, since a is not uploaded again.
  EXPECT_EQ(uploadLines(), (std::vector<std::string>{"🐞 DEBUG: Using the finished upload for slug: a",
                                                     "🐞 DEBUG: Added file upload promise at index 0 for slug: b",
                                                     "🐞 DEBUG: Using the finished upload for slug: c"}));
  const auto submits = requestsTo("form/submit");
  ASSERT_EQ(submits.size(), 1u);
  // The post mixes ids from both presses, a and c from the first and b from the retry, each under
  // its own slug.
  EXPECT_EQ(bodyOf(submits.front())["context"], (nlohmann::json{{"a", "att-a"}, {"b", "att-b"}, {"c", "att-c"}}));
  EXPECT_EQ(form->state.value(), FormSate::submitted);
}

// A form's uploads and post take their turn with the texts: after the text typed
// before Submit was answered, and before the text typed after it.
TEST_F(ChatFormTest, ASubmissionTakesItsTurnAmongTheTextsTypedAroundIt) {
  const std::string storage = "http://127.0.0.1:9/storage/a-1";
  backend->setReply(endpoint("message"),
                    test::ScriptedReply::json(R"({"created": "2024-05-01T10:00:00.000Z", "id": "s"})"));
  backend->setReply(endpoint("attachment/create"), test::ScriptedReply::json(R"({"attachments": [{"name": "a.pdf",
      "type": "application/pdf", "status": "PROCESSING", "sender": "USER", "temporary_id": "t", "size_kb": 0,
      "storage_path": "files/a-1", "id": "a-1", "upload_url": ")" + storage + R"("}]})"));
  backend->setReply(storage, test::ScriptedReply::status(200));
  backend->setReply(endpoint("attachment/uploads-complete"), test::ScriptedReply::status(200));
  // Turns the recorded calls into short names in order of arrival and leaves out calls to other
  // addresses, such as the dialogue trigger.
  const auto arrivals = [&] {
    const std::map<std::string, std::string> names{{endpoint("attachment/create"), "create"},
                                                   {storage, "put"},
                                                   {endpoint("attachment/uploads-complete"), "complete"},
                                                   {endpoint("form/submit"), "form"}};
    std::vector<std::string> order;
    for (const auto& call : backend->calls()) {
      const auto url = call.request.url ? call.request.url->absoluteString() : "";
      if (url == endpoint("message")) order.push_back("text " + bodyOf(call)["message"].get<std::string>());
      if (auto name = names.find(url); name != names.end()) order.push_back(name->second);
    }
    return order;
  };
  auto form = showForm({field("text", "name"), field("file", "doc")});
  formCell()->formFields["name"] = FormFieldValue::text("Kim");
  formCell()->formFields["doc"] = FormFieldValue::fileData({'%', 'P', 'D', 'F'}, "a.pdf");
  // With every reply held, a request can follow another only when the test releases the earlier
  // one, which makes the order visible.
  backend->holdCompletions(true);

  screen->presenter()->sendMessage("before");
  advance(0.1);
  ASSERT_TRUE(ui::Simulator::tap(*formCell()->buttonSubmit));
  advance(0.1);
  screen->presenter()->sendMessage("after");
  advance(0.1);
  // The form and the second text are both waiting, although the clock has moved on: the first text
  // has not been answered yet.
  EXPECT_EQ(arrivals(), std::vector<std::string>{"text before"});

  while (backend->completeNext()) advance(0.1);
  // Replies were released one at a time, with a short advance for the next request to go out. The
  // later text comes after the form post, not between the upload steps.
  EXPECT_EQ(arrivals(), (std::vector<std::string>{"text before", "create", "put", "complete", "form", "text after"}));
  EXPECT_EQ(form->state.value(), FormSate::submitted);
}

TEST_F(ChatFormTest, WhatTheUserTypedSurvivesTheRowLeavingTheScreen) {
  showForm({field("text", "name"), field("text", "city")});
  // Looks the cell up on each call, because the row may have a different cell after it returns to
  // the screen.
  auto fieldsOf = [this] { return ui::Inspector::findAll<ui::TextField>(*formCell()); };
  ASSERT_GE(fieldsOf().size(), 2u);
  ASSERT_TRUE(ui::Simulator::type(*fieldsOf()[0], "Kim"));

  // Rows 0 to 2 are the texts, so the form in row 3 loses its cell. Passing no range below lifts
  // the limit again.
  screen->tableView()->setVisibleRange(ui::TableView::VisibleRange{{0, 0}, {0, 2}});
  EXPECT_FALSE(formCell());
  screen->tableView()->setVisibleRange(std::nullopt);
  ASSERT_TRUE(formCell());
  // The typed text must be back both in the cell's answers and in the visible text field.
  EXPECT_EQ(formCell()->formFields.at("name"), FormFieldValue::text("Kim"));
  EXPECT_EQ(fieldsOf()[0]->text(), "Kim");
}

// Two active forms share one form cell while the first one's submission is on
// its way; then the first one's row gets a cell of its own. Every cell offers
// Cancel and Submit unless its form is on its way, and once the outcome is
// known the form's new cell shows it: active again after a failure, the
// answers after a success, and the form is never sent twice.
TEST_F(ChatFormTest, FormCellsOfferTheirButtonsUnlessTheirFormIsOnItsWayAndThenShowItsOutcome) {
  struct Case {
    const char* name;
    bool accepted;
  };
  // Limits the table to the given rows, which decides whether a form cell is reused or a second
  // one is needed.
  const auto show = [this](long firstRow, long lastRow) {
    screen->tableView()->setVisibleRange(ui::TableView::VisibleRange{{0, firstRow}, {0, lastRow}});
  };
  const auto cellAt = [this](long row) {
    return std::dynamic_pointer_cast<FormCell>(screen->tableView()->cellForRow(ui::IndexPath{0, row}));
  };
  // Both buttons must be enabled, so one left disabled on its own counts as not offered.
  const auto offered = [](const FormCell& cell) {
    return cell.buttonSubmit->isEnabled() && cell.buttonCancel->isEnabled();
  };
  for (const auto& c : {Case{"the submission fails", false}, Case{"the submission succeeds", true}}) {
    SCOPED_TRACE(c.name);
    auto first = makeForm({field("text", "name")});
    auto second = makeForm({field("text", "city")});
    auto list = chatTexts(3);
    // The first form goes to row 3 and the second to row 4, behind the three texts.
    for (const auto& [id, stamp, form] : {std::tuple{"form-a", 10, first}, std::tuple{"form-b", 11, second}}) {
      auto fields = messageFields(id, stamp);
      fields.form = form;
      list.push_back(ChatMessage::make(std::move(fields)));
    }
    addMessages(list);
    const auto submitsBefore = requestsTo("form/submit").size();
    // With only row 3 visible there is a single form cell, which the next step can hand to row 4.
    show(3, 3);
    const auto shared = cellAt(3);
    ASSERT_TRUE(shared && shared->form == first);
    shared->formFields["name"] = FormFieldValue::text("Kim");
    backend->holdCompletions(true);
    ASSERT_TRUE(ui::Simulator::tap(*shared->buttonSubmit));
    advance(0.1);
    ASSERT_FALSE(shared->buttonSubmit->isEnabled());

    show(4, 4);
    ASSERT_EQ(cellAt(4), shared) << "the form cell was not reused";
    // The cell was disabled a moment ago for the first form. Its buttons must follow the form it
    // shows now, or the second form could not be answered.
    EXPECT_TRUE(offered(*shared)) << "the other form's buttons";
    show(3, 3);
    ASSERT_EQ(cellAt(3), shared);
    // Going back must disable the buttons again, since the first form's post is still held.
    EXPECT_FALSE(shared->buttonSubmit->isEnabled()) << "Submit again while the form is on its way";
    // Row 4 is shown first so that it holds the shared cell. Showing both rows then leaves that
    // cell in place and forces a new one for row 3.
    show(4, 4);
    show(3, 4);
    ASSERT_EQ(cellAt(4), shared);
    const auto own = cellAt(3);
    ASSERT_TRUE(own && own != shared && own->form == first);
    // The new cell never saw the tap on Submit, so it can know about the submission only from
    // something that outlives the cell.
    EXPECT_FALSE(own->buttonSubmit->isEnabled()) << "Submit again from a new cell while the form is on its way";

    if (!c.accepted) backend->setReply(endpoint("form/submit"), test::ScriptedReply::status(500));
    backend->holdCompletions(false);
    backend->completeAll();
    advance(0.5);
    // The outcome belongs to the first form and must not touch the buttons of the second, though
    // its cell is the one that was tapped.
    EXPECT_TRUE(offered(*shared)) << "the other form";
    if (c.accepted) {
      EXPECT_EQ(first->state.value(), FormSate::submitted);
      // A submitted form's cell takes the buttons out of its view and shows the answers instead,
      // so the button is looked for in the view tree.
      EXPECT_FALSE(own->buttonSubmit->isDescendant(*own)) << "the form's new cell still shows it active";
      EXPECT_EQ(own->label_reset->text(), "\nLabel name\nKim\n\n");
      // Whatever the cell shows, its Submit must not send the form again.
      if (own->buttonSubmit->isEnabled()) ui::Simulator::tap(*own->buttonSubmit);
      advance(0.5);
      EXPECT_EQ(requestsTo("form/submit").size() - submitsBefore, 1u) << "the submitted form was sent again";
    } else {
      ASSERT_EQ(ui::Inspector::alertsOnScreen().size(), 1u);
      ui::Simulator::tapAlertAction("OK");
      advance(0.5);
      EXPECT_EQ(first->state.value(), FormSate::active);
      EXPECT_TRUE(offered(*own)) << "the failed form";
      // The answer was typed into the shared cell and must appear in the new one, so it has to be
      // kept beyond the cell that took it.
      EXPECT_EQ(own->formFields.at("name"), FormFieldValue::text("Kim"));
      acceptSubmissions();
    }
    Session::submit(MessageOperation::replace({}));
    advance(0.5);
  }
}

TEST_F(ChatFormTest, AFormRowDoesNotKeepTheClosedScreenAlive) {
  showForm({field("text", "name")});
  ASSERT_TRUE(formCell());
  // Weak pointers let the test watch the three objects without keeping them alive itself; the
  // temporary cell pointer ends with its statement.
  std::weak_ptr<ChatViewController> weakScreen = screen;
  std::weak_ptr<ChatPresenter> weakPresenter = screen->presenter();
  std::weak_ptr<FormCell> weakCell = formCell();
  closeScreen();
  // Owners have four seconds of advanced time to let go. A cycle between row, cell and screen
  // would never release them and so fails the checks.
  advance(4);
  EXPECT_TRUE(weakScreen.expired());
  EXPECT_TRUE(weakPresenter.expired());
  EXPECT_TRUE(weakCell.expired());
}

}  // namespace
}  // namespace talvik::testing
