#include "commands/async.hpp"
#include "commands/support/call.hpp"
#include "support/testing.hpp"

namespace velnor::commands {
namespace {

using testing::call;
using ::testing::StartsWith;

Result<std::string> greet(const std::string& name, bool loud, std::optional<int> times) {
  if (name.empty()) return fail("nobody to greet");
  return fmt::format("{}{} x{}", name, loud ? "!" : "", times.value_or(1));
}

/// The same command, run at once or as a task.
class Dispatch : public ::testing::TestWithParam<bool> {
 protected:
  Dispatch() {
    const auto handler = [this](std::string name, bool loud, std::optional<int> times) {
      ++entered;
      return greet(name, loud, times);
    };
    if (GetParam()) {
      add_async(table, runtime, "greet", {"name", "isLoud", "times"},
                [handler](std::string name, bool loud, std::optional<int> times) -> Task<Result<std::string>> {
                  co_return handler(name, loud, times);
                });
    } else {
      table.add("greet", {"name", "isLoud", "times"}, handler);
    }
  }

  std::atomic<int> entered = 0;
  Table table;
  Runtime runtime;
};

TEST_P(Dispatch, AnswersWithTheHandlersValueOrItsError) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"name":"Ada","isLoud":true,"times":2})", R"("Ada! x2")"},
      {R"({"name":"Ada","isLoud":false,"times":null,"hub":1})", R"("Ada x1")"},
      {R"({"name":7,"name":"Ada","isLoud":false})", R"("Ada x1")"},
      {R"({"name":"","isLoud":false})", "error: nobody to greet"},
  };
  for (const auto& [arguments, answer] : cases) EXPECT_EQ(call(table, "greet", arguments), answer) << arguments;
}

TEST_P(Dispatch, RejectsABadCallWithoutEnteringTheHandler) {
  struct Case {
    const char* name;
    std::optional<std::string> arguments;
    std::string error;
  };
  const Case cases[] = {
      {"Greet", "{}", "Command Greet not found"},
      {"greet ", "{}", "Command greet  not found"},
      {"greet", "{}", "invalid args `name` for command `greet`: command greet missing required key name"},
      {"greet", R"(["Ada",true])", "invalid args `name` for command `greet`: command greet missing required key name"},
      {"greet", R"({"name":"Ada","is_loud":true})",
       "invalid args `isLoud` for command `greet`: command greet missing required key isLoud"},
      {"greet", std::nullopt,
       "invalid args `name` for command `greet`: command greet expected a value for key name but the IPC call used a "
       "bytes payload"},
      // After the colon comes the JSON reader's own description.
      {"greet", R"({"isLoud":"no","name":null})", "invalid args `name` for command `greet`: invalid type"},
      {"greet", R"({"name":"Ada","isLoud":true,"times":1.5})",
       "invalid args `times` for command `greet`: invalid type"},
      {"greet", "{", "invalid args `name` for command `greet`: "},
  };
  for (const auto& [name, arguments, error] : cases) {
    EXPECT_THAT(call(table, name, arguments), StartsWith("error: " + error));
  }
  EXPECT_EQ(entered, 0);
}

INSTANTIATE_TEST_SUITE_P(Commands, Dispatch, ::testing::Bool(),
                         [](const auto& choice) { return choice.param ? "AsATask" : "AtOnce"; });

TEST(Answers, AFailureInsideABlockingJobIsAnsweredAndWhatFollowsItStillRuns) {
  Table table;
  Runtime runtime;
  std::atomic<int> refreshed = 0;
  add_async(table, runtime, "save", [&runtime, &refreshed]() -> Task<Result<int>> {
    auto saved = co_await run_blocking(runtime, []() -> Result<int> { throw std::runtime_error("disk on fire"); });
    ++refreshed;
    co_return saved;
  });
  add_async(table, runtime, "count",
            [&runtime] { return run_blocking(runtime, []() -> int { throw std::out_of_range("no such row"); }); });
  add_async(table, runtime, "odd", [&runtime] { return run_blocking(runtime, []() -> int { throw 7; }); });
  add_async(table, runtime, "fine", [&runtime] { return run_blocking(runtime, [] { return 3; }); });

  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(call(table, "save"), "error: the blocking task failed: disk on fire");
    EXPECT_EQ(call(table, "count"), "error: the task failed: no such row");
    EXPECT_EQ(call(table, "odd"), "error: the task failed: an exception of an unknown type");
    EXPECT_EQ(call(table, "fine"), "3");
  }
  EXPECT_EQ(refreshed, 2);
}

TEST(Answers, AWindowsOwnCommandIsHandedTheCallersLabelBeforeItsArguments) {
  Table table;
  table.add_for_window("place", {"display"}, [](std::string window, std::optional<std::string> display) {
    return fmt::format("{} on {}", window, display.value_or("any"));
  });
  table.add_for_window("where", [](std::string window) { return window; });
  EXPECT_EQ(testing::call_from(table, "hud", "place", R"({"display":"display:2"})"), R"("hud on display:2")");
  EXPECT_EQ(testing::call_from(table, "controls-hud", "place"), R"("controls-hud on any")");
  EXPECT_THAT(testing::call_from(table, "hud", "place", R"({"display":2})"),
              StartsWith("error: invalid args `display` for command `place`"));
  EXPECT_EQ(testing::call_from(table, "hud", "where"), R"("hud")");
}

TEST(Answers, NoValueIsNull) {
  Table table;
  table.add("nothing", [] {});
  table.add("success", []() -> Result<> { return {}; });
  EXPECT_EQ(call(table, "nothing"), "null");
  EXPECT_EQ(call(table, "success", std::nullopt), "null");
}

}  // namespace
}  // namespace velnor::commands
