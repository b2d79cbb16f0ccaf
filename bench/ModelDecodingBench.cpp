// Decoding a "latest" answer of 1,000 messages into ChatMessage values, side by
// side with nlohmann-json parsing the same text alone.

#include "Talvik/model/conversation/ChatMessage.hpp"
#include "Talvik/model/conversation/LatestMessageDTO.hpp"
#include "bench/support/Figure.hpp"
#include "bench/support/RecordingReporter.hpp"
#include "platform/coding/Coding.hpp"
#include "platform/foundation/Console.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;

// Pads with one zero, so 7 gives "07" and 12 gives "12". It expects 0 to 99; the callers'
// remainders keep to that.
std::string twoDigits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// A conversation as the backend answers it: bot answers with buttons and
// sources, user texts, a carousel now and then, system notices.
Json realisticMessage(int index) {
  // Division and remainder run left to right before the addition, so messages lie one second apart
  // from 08:00:00 and the hour stays within 8 to 19. Index 999 gives 08:16:39.199Z. Starting the
  // fraction at 100 keeps it three digits long without padding.
  const std::string time = "2024-03-05T" + twoDigits(8 + index / 3600 % 12) + ":" + twoDigits(index / 60 % 60) + ":" +
                           twoDigits(index % 60) + "." + std::to_string(100 + index % 900) + "Z";
  // Adding 100000 keeps the counter at six digits, so ids differ from message to message but have
  // the same length.
  Json message = {{"id", "65f1c0de9a1b2c3d" + std::to_string(100000 + index)},
                  {"session_id", "sess-42"},
                  {"bot_id", 1207},
                  {"chat_source", "mobile"},
                  {"chat_language_code", "en"},
                  {"created", time},
                  {"chat_id", "chat-1"},
                  {"__v", 0}};
  // The remainder deals the four kinds out in turn, so 1,000 messages hold 250 of each.
  switch (index % 4) {
    case 0:
      message["sender"] = "USER";
      message["exchange_type"] = "user_says";
      message["message"] = "Could you tell me more about order " + std::to_string(4000 + index) + "?";
      break;
    case 1:
      message["sender"] = "BOT";
      message["exchange_type"] = "dialogue";
      message["message_format"] = "html";
      message["from_bot"] = true;
      message["is_followup"] = false;
      message["exchange_id"] = "ex-" + std::to_string(index);
      message["message"] = "<p>Your order ships within <b>two days</b>. See our delivery terms for details.</p>";
      message["buttons"] = Json::array({
          {{"id", "b1"},
           {"button_type", "quick_reply"},
           {"label", "Track order"},
           {"value", "track"},
           {"index", 0},
           {"context", {{"order", 4000 + index}, {"priority", "normal"}}}},
          {{"id", "b2"},
           {"button_type", "link"},
           {"label", "Delivery terms"},
           {"value", "https://example.com/terms"},
           {"index", 1}},
          {{"id", "b3"}, {"button_type", "takeover_request"}, {"label", "Talk to a person"}, {"index", 2}},
      });
      // Json::array makes this a list holding one object. With nested braces alone, a single
      // element may lose its enclosing array.
      message["message_references"] =
          Json::array({{{"url", "https://example.com/terms"}, {"offset", 42}, {"_id", "r1"}}});
      break;
    case 2:
      message["sender"] = "BOT";
      message["exchange_type"] = "dialogue";
      message["message"] = "Here are some products you might like.";
      message["image_carousel_size"] = 600;
      message["image_carousel"] = Json::array({
          {{"imageUrl", "https://cdn.example.com/p1.png"},
           {"title", "Lamp"},
           {"_description", "Warm light"},
           {"altText", "A lamp"},
           {"linkUrl", "https://example.com/p1"}},
          {{"imageUrl", "https://cdn.example.com/p2.png"}, {"title", "Chair"}, {"linkUrl", "https://example.com/p2"}},
      });
      break;
    default:
      message["sender"] = "SYSTEM";
      message["exchange_type"] = "system-dialogue";
      message["system_dialogue_category"] = "takeover";
      message["system_dialogue_message_type"] = "start";
      message["name"] = "Alex";
      message["avatar"] = "https://cdn.example.com/agent.png";
      message["message"] = "Alex has joined the conversation.";
      message["event_message"] = "agent_joined";
      break;
  }
  return message;
}

// Built on the first call and kept until the program ends, so the reference stays valid and both
// benchmarks read the very same text. They fetch it ahead of their timed loops, which keeps the
// building out of the figures.
const std::string& latestAnswerText() {
  static const std::string text = [] {
    Json messages = Json::array();
    for (int index = 0; index < 1000; ++index) messages.push_back(realisticMessage(index));
    // The outer braces hold pairs that begin with a string, which the library turns into an
    // object. The empty list needs Json::array(), as empty braces would become null.
    return Json{{"chatMessages", messages},
                {"takenOver", false},
                {"requestedTakeover", false},
                {"buttonClicks", Json::array()},
                {"supports_attachments", true}}
        .dump();
  }();
  return text;
}

// Every date parse prints a console line; keep the console quiet here.
void silenceConsole() {
  // The static's initializer runs once, however often the benchmark library calls the function
  // that asks for silence.
  static const bool silenced = [] {
    platform::Console::setSink([](std::string_view) {});
    return true;
  }();
  (void)silenced;
}

void ParseJSONTextOnly(benchmark::State& state) {
  const std::string& text = latestAnswerText();
  for (auto _ : state) {
    Json document = Json::parse(text);
    // Keeps the compiler from dropping a parse whose result nobody reads. The document dies inside
    // the loop, so freeing it is timed too.
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void DecodeLatestIntoChatMessages(benchmark::State& state) {
  silenceConsole();
  const std::string& text = latestAnswerText();
  for (auto _ : state) {
    // Decoded afresh in each iteration, because the loop below moves the messages out of it.
    auto latest = platform::coding::decodeJSON<talvik::LatestMessageDTO>(text);
    std::vector<std::shared_ptr<talvik::ChatMessage>> messages;
    messages.reserve(latest.chatMessages.size());
    for (auto& message : latest.chatMessages) {
      // Only the message is moved from; the attachments stay intact for the next call.
      messages.push_back(talvik::ChatMessageDTO::toChatMessage(std::move(message), latest.attachments));
    }
    benchmark::DoNotOptimize(messages);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

}  // namespace

// The function's name becomes the benchmark's name, which main uses as its lookup key. After a
// rename here alone, main would skip the comparison without an error.
BENCHMARK(ParseJSONTextOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeLatestIntoChatMessages)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  const auto recorded = talvik::bench::runBenchmarks(argc, argv);
  if (!recorded) return 1;
  const auto& times = *recorded;
  // A run may have measured just one of the two, and at() throws on a missing name.
  if (times.count("DecodeLatestIntoChatMessages") && times.count("ParseJSONTextOnly")) {
    // The parse time is the peer, so the target is a ratio: a parse of 10 ms allows 12 ms for the
    // decoding.
    talvik::bench::Figure{"decode latest answer (1,000 messages) vs JSON parse alone",
                          times.at("DecodeLatestIntoChatMessages"), times.at("ParseJSONTextOnly"), "ms CPU", "<= 1.2"}
        .print();
  }
  return 0;
}
