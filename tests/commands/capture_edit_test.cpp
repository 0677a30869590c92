#include "commands/capture_edit.hpp"

#include <atomic>

#include "commands/support/call.hpp"
#include "hub/ports.hpp"
#include "hub/support/test_hub.hpp"
#include "support/manual_clock.hpp"

namespace velnor::commands {
namespace {

using ::testing::HasSubstr;
using testing::must;
using testing::parse_json;

/// Counts what would refresh the captures panel.
struct PanelPushes final : hub::Huds {
  void push_state() override { ++count; }
  std::atomic<int> count = 0;
};

class CaptureEditCommands : public ::testing::Test {
 protected:
  CaptureEditCommands() { add_capture_edit_commands(table, runtime, hub, store, pending); }

  std::string call(std::string name, std::string arguments) { return testing::call(table, name, arguments); }

  testing::ManualClock clock;
  testing::TestHub hub{clock};
  fsutil::TempDir data = testing::temp_dir();
  captures::CaptureStore store = must(captures::CaptureStore::open(data.path(), "1.2.3"));
  captures::canvas::PendingCanvas pending;
  PanelPushes pushes;
  Subscription pushing = hub.ports().huds.connect(pushes);
  Runtime runtime;
  Table table;
};

TEST_F(CaptureEditCommands, TheUnsavedCanvasIsOpenedAndSavedOnceToBecomeACapture) {
  const auto sheet = pending.begin(store, {.source = "display:1", .width_points = 20, .height_points = 10, .scale = 1});
  const std::string id = fmt::format(R"({{"captureId": "{}"}})", sheet.id);
  EXPECT_EQ(parse_json(call("capture_edit_open", id))["unsaved"], json::Value(true));

  // A folder in the capture's place makes the first save fail: the sheet stays, and the panel is told all the same.
  must(fsutil::ensure_dir(store.root() / sheet.id));
  const std::string save = fmt::format(R"({{"captureId": "{}", "submission": {{"background": "#000"}}}})", sheet.id);
  EXPECT_EQ(call("capture_edit_save", save), fmt::format("error: capture {} already exists", sheet.id));
  EXPECT_TRUE(pending.get(sheet.id));
  EXPECT_EQ(pushes.count, 1);

  fs::remove(store.root() / sheet.id);
  EXPECT_EQ(call("capture_edit_save", save), "null");
  EXPECT_FALSE(pending.get(sheet.id));
  EXPECT_EQ(pushes.count, 2);
  const json::Value saved = parse_json(call("capture_edit_open", id));
  EXPECT_EQ(saved["unsaved"], json::Value(false));
  EXPECT_EQ(saved["background"], json::Value("#000"));
}

TEST_F(CaptureEditCommands, ErrorsReachThePage) {
  EXPECT_EQ(call("capture_edit_open", R"({"captureId": "../x"})"), "error: invalid capture id: ../x");
  EXPECT_EQ(call("capture_edit_open", R"({"captureId": "20260801-120000-nobody"})"),
            "error: no such capture: 20260801-120000-nobody");
  EXPECT_EQ(call("capture_edit_save", R"({"captureId": "20260801-120000-nobody", "submission": {}})"),
            "error: capture 20260801-120000-nobody is not editable");
  EXPECT_THAT(call("capture_edit_save", R"({"captureId": "x", "submission": {"annotations": null}})"),
              HasSubstr("invalid args `submission`"));
  EXPECT_EQ(pushes.count, 1);
}

}  // namespace
}  // namespace velnor::commands
