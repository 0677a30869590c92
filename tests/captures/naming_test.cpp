#include "captures/naming.hpp"

#include "base/time_text.hpp"
#include "support/testing.hpp"

namespace velnor::captures::naming {
namespace {

using testing::ScopedEnv;

struct Case {
  std::string_view template_text;
  std::optional<std::string> expected;
  std::function<void(NamingContext&)> change = [](NamingContext&) {};
};

NamingContext sample() {
  return {.at = LocalTime{*parse_rfc3339("2026-08-02T14:31:08Z"), std::chrono::seconds(0)},
          .kind = "Screenshot",
          .shortid = "skarun",
          .app = "Safari",
          .window = "Docs"};
}

TEST(Naming, RendersTemplatesAsTheOperatorExpects) {
  const auto no_app = [](NamingContext& c) { c.app.reset(); };
  const auto no_window = [](NamingContext& c) { c.window.reset(); };
  const auto no_time = [](NamingContext& c) { c.at.reset(); };
  const std::string long_headline = "aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd eeeeeeeeee ffffffffff gggg";
  const std::string twenty_then_fifty = std::string(20, 'a') + " " + std::string(50, 'b');
  const std::string twentyone_then_fifty = std::string(21, 'a') + " " + std::string(50, 'b');
  std::string accents;
  for (int i = 0; i < 11; ++i) accents += "é";
  const std::string accents_then_sixty = accents + " " + std::string(60, 'z');
  const std::vector<Case> cases = {
      {"{app} — {window}", "Safari — Docs"},
      {"{app} — {window}", "Safari", no_window},
      {"{app} — {window}", "Docs", no_app},
      {"{app} — {window}", std::nullopt, [](NamingContext& c) { c.app.reset(), c.window.reset(); }},
      {"{kind} {date} at {time}", "Screenshot 2026-08-02 at 14-31-08"},
      {"{kind} {date} at {time}", "Screenshot", no_time},
      {"{datetime}", "2026-08-02 at 14-31-08"},
      {"Shot {datetime}", std::nullopt, no_time},
      {"{kind} of {app} — {window}", "Screenshot — Docs", no_app},
      {"{app}:{window}", "Safari:Docs"},
      {"{foo} {app}", "{foo} Safari"},
      {"{App}", "{App}"},
      {"{}", "{}"},
      {"{app", "{app"},
      {"{{app}}", "{Safari}"},
      {"", std::nullopt},
      {" — : ", std::nullopt},
      {"  \t{app} \t  {window}\t ", "Safari Docs"},
      {"{window}", "two lines", [](NamingContext& c) { c.window = "two\nlines"; }},
      {"{app} — {window}", "Docs", [](NamingContext& c) { c.app = "   "; }},
      {"{window}", "has {app} inside", [](NamingContext& c) { c.window = "has {app} inside"; }},
      {"{shortid}", "skarun"},
      {"{headline}", "aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd eeeeeeeeee",
       [&](NamingContext& c) { c.headline = long_headline; }},
      {"{headline}", twenty_then_fifty.substr(0, 60), [&](NamingContext& c) { c.headline = twenty_then_fifty; }},
      {"{headline}", std::string(21, 'a'), [&](NamingContext& c) { c.headline = twentyone_then_fifty; }},
      {"{headline}", accents, [&](NamingContext& c) { c.headline = accents_then_sixty; }},
      {"{headline}", std::string(60, 'x'), [](NamingContext& c) { c.headline = std::string(60, 'x'); }},
      {"{headline}", std::string(60, 'x'), [](NamingContext& c) { c.headline = std::string(61, 'x'); }},
      {"{summary}", std::nullopt},
  };
  for (const Case& c : cases) {
    NamingContext context = sample();
    c.change(context);
    EXPECT_EQ(render(c.template_text, context), c.expected) << c.template_text;
  }
}

TEST(Naming, DatesAreLocalAtTheInstantGiven) {
  NamingContext context = sample();
  context.at->offset = std::chrono::hours(-5);
  EXPECT_EQ(render("{datetime}", context), "2026-08-02 at 09-31-08");
}

TEST(Naming, OffsetIsTheZoneOfThatInstant) {
  const ScopedEnv zone("TZ", "Europe/Berlin");
  ::tzset();
  EXPECT_EQ(local_offset(*parse_rfc3339("2026-01-15T12:00:00Z")), std::chrono::hours(1));
  EXPECT_EQ(local_offset(*parse_rfc3339("2026-07-15T12:00:00Z")), std::chrono::hours(2));
  const ScopedEnv utc("TZ", "UTC");
  ::tzset();
  EXPECT_EQ(local_offset(*parse_rfc3339("2026-07-15T12:00:00Z")), std::chrono::seconds(0));
}

}  // namespace
}  // namespace velnor::captures::naming
