#include "shell/hud_cursor.hpp"

#include "base/process.hpp"
#include "platform/linux/screen_services.hpp"
#include "support/testing.hpp"

namespace velnor::shell::hud {
namespace {

using testing::eventually;
using testing::must;

void xdotool(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "xdotool");
  const auto done = must(process::run({std::move(arguments)}, testing::kPatience));
  ASSERT_TRUE(done.status.success()) << done.err;
}

/// The real pointer, counting how often the poller read it.
class CountingProbe final : public platform::PointerProbe {
 public:
  std::optional<platform::PointerSample> sample() override {
    ++reads_;
    return real_->sample();
  }
  std::size_t reads() const { return reads_.load(); }

 private:
  std::unique_ptr<platform::PointerProbe> real_ = must(platform::open_pointer_probe());
  std::atomic<std::size_t> reads_ = 0;
};

struct Report {
  std::string label;
  CursorPayload payload;
};

class HudCursor : public ::testing::Test {
 protected:
  HudCursor() {
    xdotool({"mousemove", "400", "300"});
    state_.record_fit("hud", {100, 50}, "display:1", std::nullopt);
  }

  std::vector<Report> reports() const { return reports_.copy(); }
  std::size_t count() const { return reports_.lock()->size(); }
  std::optional<Report> last() const {
    const auto reports = reports_.lock();
    return reports->empty() ? std::nullopt : std::optional(reports->back());
  }
  /// Waits for the reports, and then for a few more passes of the poller, which must send nothing new.
  bool settles_at(std::size_t expected) {
    const bool reached = eventually([&] { return count() >= expected; });
    const auto reads = probe_.reads();
    return reached && eventually([&] { return probe_.reads() >= reads + 3; }) && count() == expected;
  }

  fsutil::TempDir folder_ = testing::temp_dir();
  HudShell state_ = HudShell::load(folder_.path());
  CountingProbe probe_;
  Guarded<std::vector<Report>> reports_;
  CursorPoller poller_{state_, probe_, [this](std::string_view label, std::string_view event, const json::Raw& raw) {
                         ASSERT_EQ(event, "hud:cursor");
                         reports_.lock()->push_back({std::string(label), must(json::read<CursorPayload>(raw.text))});
                       }};
};

TEST_F(HudCursor, VisiblePanelsHearOfEachChangeInTheirOwnPointsAndOfNothingElse) {
  poller_.start();
  poller_.start();
  xdotool({"mousemove", "500", "320"});
  // Shown after the poller idled: a report comes without the pointer moving, and it is the first.
  state_.set_shown("hud", true);
  ASSERT_TRUE(settles_at(1)) << "no panel was visible before";
  EXPECT_EQ(reports()[0].label, "hud");
  EXPECT_EQ(reports()[0].payload, (CursorPayload{400, 270, false, false}));
  EXPECT_EQ(poller_.local_cursor("hud"), (Point{400, 270}));

  xdotool({"mousemove", "600", "400"});
  ASSERT_TRUE(eventually([&] { return last() && last()->payload.x == 500; }));
  EXPECT_EQ(last()->payload, (CursorPayload{500, 350, false, false}));

  const auto before = count();
  xdotool({"mousedown", "3"});
  ASSERT_TRUE(settles_at(before + 1));
  EXPECT_EQ(last()->payload, (CursorPayload{500, 350, true, false})) << "the right button counts as pressed";
  xdotool({"mouseup", "3"});
  ASSERT_TRUE(settles_at(before + 2));
  EXPECT_FALSE(last()->payload.pressed);

  xdotool({"keydown", "Alt_L"});
  ASSERT_TRUE(settles_at(before + 3)) << "holding Alt reports once";
  EXPECT_EQ(last()->payload, (CursorPayload{500, 350, false, true}));
  xdotool({"keyup", "Alt_L"});
  ASSERT_TRUE(settles_at(before + 4));

  // Two panels, each in its own points; a panel that has never been fitted counts from the origin.
  state_.set_shown("controls-hud", true);
  xdotool({"mousemove", "610", "410"});
  ASSERT_TRUE(settles_at(before + 6));
  const auto all = reports();
  std::map<std::string, CursorPayload> latest;
  for (auto it = all.end() - 2; it != all.end(); ++it) latest[it->label] = it->payload;
  EXPECT_EQ(latest.at("hud"), (CursorPayload{510, 360, false, false}));
  EXPECT_EQ(latest.at("controls-hud"), (CursorPayload{610, 410, false, false}));

  // Hidden panels hear nothing: shown again, the next report is the first since.
  state_.set_shown("hud", false);
  state_.set_shown("controls-hud", false);
  const auto hidden = count();
  xdotool({"mousemove", "700", "500"});
  xdotool({"mousemove", "720", "520"});
  state_.set_shown("hud", true);
  ASSERT_TRUE(settles_at(hidden + 1));
  EXPECT_EQ(last()->payload, (CursorPayload{620, 470, false, false}));
}

}  // namespace
}  // namespace velnor::shell::hud
