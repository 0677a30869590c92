#include "captures/insight.hpp"

#include <cstring>

#include "support/testing.hpp"

namespace velnor::captures::insight {
namespace {

using velnor::testing::error_of;
using velnor::testing::must;

/// A bridge whose answers the test sets, and which counts what it was asked.
struct Scripted {
  static inline std::int32_t code = 0;
  static inline std::optional<std::string> answer;
  static inline std::string prompt;
  static inline std::string instructions;
  static inline int asked = 0;
  static inline int freed = 0;

  static void reset(std::optional<std::string> reply) {
    code = 0;
    answer = std::move(reply);
    prompt.clear();
    instructions.clear();
    asked = freed = 0;
  }
  static std::int32_t availability() { return code; }
  static std::int32_t accepts_images() { return 0; }
  static char* describe(const char* instructions_text, const char* prompt_text, std::int32_t) {
    ++asked;
    instructions = instructions_text;
    prompt = prompt_text;
    return answer ? ::strdup(answer->c_str()) : nullptr;
  }
  static void free(char* text) {
    ++freed;
    std::free(text);  // NOLINT(cppcoreguidelines-no-malloc): strdup's
  }
  static constexpr Bridge kBridge{availability, accepts_images, describe, free};
};

const std::vector<std::string> kNone;

TEST(Insight, CleansTheModelsAnswer) {
  struct Case {
    std::string answer;
    std::string headline;
    std::string summary;
  };
  const std::vector<Case> cases = {
      {R"({"headline": "  Pricing  ", "summary": "This screenshot shows the pricing page of the Pro plan with three tiers."})",
       "Pricing", "The pricing page of the Pro plan with three tiers."},
      {R"({"headline": "A", "summary": "This is it."})", "A", "This is it."},
      {R"({"headline": "A", "summary": "Hi. The settings page lists seven network options for the host machine. More text."})",
       "A", "Hi. The settings page lists seven network options for the host machine."},
      {R"({"headline": "A", "summary": "Version 1.2.3 notes"})", "A", "Version 1.2.3 notes"},
      {R"({"headline": "Only a headline"})", "Only a headline", ""},
      {R"(["From an array", "the image shows  \u00dfome street signs on a bridge", null])", "From an array",
       "SSome street signs on a bridge"},
      {R"({"headline": "Spaces", "summary": "a screenshot of  \n the \u0007 log"})", "Spaces",
       "a screenshot of the log"},  // too little after the lead-in to drop it
  };
  const std::vector<std::string> text = {"Pro plan"};
  for (const auto& c : cases) {
    Scripted::reset(c.answer);
    const Insight insight = must(describe({.notes = kNone, .text = text, .kind = "Screenshot"}, Scripted::kBridge));
    EXPECT_EQ(insight.engine, "apple-foundation-models");
    EXPECT_EQ(insight.headline, c.headline) << c.answer;
    EXPECT_EQ(insight.summary, c.summary) << c.answer;
    EXPECT_EQ(Scripted::freed, 1);
  }
}

TEST(Insight, ReportsWhyACaptureWasNotDescribed) {
  const std::vector<std::string> text = {"Pro plan"};
  const Subject readable{.notes = kNone, .text = text, .kind = "Screenshot"};
  struct Case {
    std::int32_t code;
    std::optional<std::string> answer;
    std::string error;
  };
  const std::vector<Case> cases = {
      {2, "{}", "the on-device model is unavailable (NotEnabled)"},
      {4, "{}", "the on-device model is unavailable (Unknown)"},
      {5, "{}", "the on-device model is unavailable (NoFramework)"},
      {9, "{}", "the on-device model is unavailable (Unknown)"},
      {0, std::nullopt, "the model bridge returned nothing"},
      {0, R"({"error": "the model does not support this language"})", "the model does not support this language"},
      {0, R"({"headline": "", "summary": "   "})", "the model answered with nothing"},
      {0, R"({"headline": "a", "headline": "b"})", "duplicate field `headline`"},
      {0, "not json", ""},
  };
  for (const auto& c : cases) {
    Scripted::reset(c.answer);
    Scripted::code = c.code;
    EXPECT_THAT(error_of(describe(readable, Scripted::kBridge)), ::testing::HasSubstr(c.error)) << c.code;
    EXPECT_EQ(Scripted::freed, c.answer ? Scripted::asked : 0);
  }

  Scripted::reset("{}");
  const std::vector<std::string> blank = {"  ", ""};
  EXPECT_EQ(error_of(describe({.notes = blank,
                               .text = blank,
                               .kind = "Screenshot",
                               .app = "Preview",
                               .window_title = "Report.pdf",
                               .url = " "},
                              Scripted::kBridge)),
            "nothing was readable in the capture");
  EXPECT_EQ(Scripted::asked, 0);

  const std::string app("Pre\0view", 8);
  EXPECT_THAT(error_of(describe({.notes = kNone, .text = text, .kind = "Screenshot", .app = app}, Scripted::kBridge)),
              ::testing::StartsWith("nul byte found in provided data at position: "));
}

TEST(Insight, AsksWithTheFixedInstructionsAndAPromptOfTheFacts) {
  Scripted::reset(R"({"headline": "Report", "summary": ""})");
  const std::vector<std::string> notes = {"this one", " "};
  const std::vector<std::string> text = {"Pro plan"};
  must(describe({.notes = notes, .text = text, .kind = "Screenshot", .app = " Preview ", .window_title = "Report.pdf"},
                Scripted::kBridge));
  EXPECT_EQ(Scripted::prompt,
            "Kind: Screenshot\nApp: Preview\nWindow title: Report.pdf\n\nNotes the person drew on top of the "
            "capture:\n- this one\n\nText visible in the capture:\nPro plan\n");
  EXPECT_EQ(Scripted::instructions, kInstructions);
  EXPECT_EQ(kInstructions.size(), 537u);

  EXPECT_EQ(prompt({.notes = kNone,
                    .text = kNone,
                    .kind = "Screenshot",
                    .app = "Safari",
                    .window_title = "Docs",
                    .url = "https://example.com/a"}),
            "Kind: Screenshot\nApp: Safari\nWindow title: Docs\nPage: https://example.com/a\n");
}

TEST(Insight, ClipsAndGathersWithinTheirBudgets) {
  const std::string long_title(250, 'x');
  EXPECT_EQ(clip(long_title, 200), std::string(200, 'x') + "\u2026");
  EXPECT_EQ(clip("  a\tb\u0085c  \u0001 d ", 200), "a b c d");
  EXPECT_EQ(clip("\u00e9\u00e9\u00e9", 2), "\u00e9\u00e9\u2026");

  const std::vector<std::string> lines(40, std::string(100, 'y'));
  EXPECT_EQ(gather(lines, 3000).size(), 29u);
  const std::vector<std::string> with_blanks = {"", "  ", std::string(300, 'z'), "b"};
  const auto kept = gather(with_blanks, 3000);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0], std::string(200, 'z') + "\u2026");
}

TEST(Insight, TheSystemsOwnBridgeHasNoModel) {
  const Bridge& bridge = system_bridge();
  EXPECT_EQ(bridge.availability(), 5);
  EXPECT_EQ(bridge.accepts_images(), 0);
  char* answer = bridge.describe("i", "p", 30000);
  EXPECT_STREQ(answer, R"({"error":"FoundationModels needs macOS 26"})");
  bridge.free(answer);
  bridge.free(nullptr);
  EXPECT_EQ(availability_from_code(bridge.availability()), Availability::no_framework);
  EXPECT_EQ(name_of(Availability::no_framework), "noFramework");
  const std::vector<std::string> text = {"Pro plan"};
  EXPECT_EQ(error_of(describe({.notes = kNone, .text = text, .kind = "Screenshot"})),
            "the on-device model is unavailable (NoFramework)");
}

}  // namespace
}  // namespace velnor::captures::insight
