#include <future>

#include "base/process.hpp"
#include "capture/screen/services_fixture.hpp"
#include "hub/permissions/editor.hpp"

namespace velnor::capture {
namespace {

using platform::DisplayNumber;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::must;

void xrandr(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "xrandr");
  const auto output = must(process::run({std::move(arguments)}, testing::kPatience));
  EXPECT_TRUE(output.status.success()) << output.err;
}

/// The real thing, with a desktop environment that has its own way with each new or moved display.
class Meddled final : public platform::VirtualDisplays {
 public:
  bool is_supported() override { return real_->is_supported(); }
  Result<DisplayNumber> create(const platform::VirtualDisplaySpec& spec) override {
    auto display = real_->create(spec);
    after_creating();
    return display;
  }
  Result<> append(DisplayNumber display, DisplayNumber main) override {
    auto moved = real_->append(display, main);
    after_moving();
    return moved;
  }
  void destroy(DisplayNumber display) override { real_->destroy(display); }

  std::function<void()> after_creating = [] {};
  std::function<void()> after_moving = [] {};

 private:
  std::unique_ptr<VirtualDisplays> real_ = must(platform::open_virtual_displays());
};

class VirtualMonitorsTest : public testing::ServicesFixture {
 protected:
  Meddled& meddle() {
    auto system = must(platform::open_screen_system());
    system.virtual_displays = std::make_unique<Meddled>();
    auto& meddled = static_cast<Meddled&>(*system.virtual_displays);
    restart(std::move(system));
    return meddled;
  }

  std::size_t extra_displays() { return displays_->list().size() - 1; }

  std::unique_ptr<platform::Displays> displays_ = must(platform::open_displays());
  const std::string client_ = admit();
};

TEST_F(VirtualMonitorsTest, ClientGetsOneMonitorWhichIsAnnouncedAndGoesAtExit) {
  testing::EventLog events(hub_);
  const auto monitor = create_monitor(client_, {590, 1000, 2}).value();
  EXPECT_EQ(services_->geometry().display_rect(monitor.source_id), (Rect{1920, 0, 1180, 2000}));
  EXPECT_EQ(sources().sources_for_client(client_).back().title, "Velnor Virtual Monitor");
  EXPECT_THAT(events.take(),
              ElementsAre(fmt::format(R"(virtual-monitor:changed {{"supported":true,"enabled":true,"active":)"
                                      R"([{{"clientId":"{}","clientName":"Tablet","sourceId":"{}"}}]}})",
                                      client_, monitor.source_id)));

  EXPECT_EQ(create_monitor(client_, {1, 1}).value().source_id, monitor.source_id);
  EXPECT_FALSE(monitors().destroy_virtual_monitor("someone else"));
  EXPECT_THAT(events.take(), IsEmpty());

  services_.reset();
  EXPECT_EQ(extra_displays(), 0);
}

TEST_F(VirtualMonitorsTest, RacingRequestsGiveEachClientOneMonitorAndFourInAll) {
  std::vector<std::future<Result<VirtualMonitorInfo, VirtualMonitorError>>> requests;
  const std::array clients{client_, client_, client_, admit(), admit(), admit(), admit()};
  for (const std::string& client : clients)
    requests.push_back(std::async(std::launch::async, [&] { return create_monitor(client); }));
  for (std::size_t i = 0; i < clients.size(); ++i) {
    const auto outcome = requests[i].get();
    EXPECT_TRUE(outcome ? outcome->source_id == monitors().virtual_monitor_for_client(clients[i])->source_id
                        : outcome.error() == VirtualMonitorError::no_slot);
  }
  EXPECT_EQ(monitors().active_virtual_monitors().size(), 4);
  double right = 0;
  for (const auto& display : displays_->list()) right = std::max(right, display.bounds.right());
  EXPECT_EQ(right, 1920 + 4 * 640) << "side by side, with no gap";
}

TEST_F(VirtualMonitorsTest, MonitorGoesWithThePermissionOrTheSwitch) {
  const std::string other = admit();
  ASSERT_TRUE(create_monitor(client_) && create_monitor(other));
  must(hub_.permission_editor().set_permission_setting(
      {hub::PrincipalKind::device, client_}, protocol::Resource::virtual_monitor, hub::PermissionSetting::deny));
  EXPECT_EQ(extra_displays(), 1);
  EXPECT_EQ(create_monitor(client_).error(), VirtualMonitorError::disabled);

  must(hub_.switches().set_virtual_monitor_enabled(false));
  EXPECT_EQ(extra_displays(), 0);
}

TEST_F(VirtualMonitorsTest, SwitchingOffDuringCreationLeavesNoMonitor) {
  meddle().after_creating = [&] { must(hub_.switches().set_virtual_monitor_enabled(false)); };
  EXPECT_EQ(create_monitor(client_).error(), VirtualMonitorError::disabled);
  EXPECT_EQ(extra_displays(), 0);
}

TEST_F(VirtualMonitorsTest, MonitorThatTheDesktopMirrorsOrMakesMainIsPutBackInItsPlace) {
  for (const char* position : {"0x0", "1920x0"}) {
    meddle().after_creating = [&] { xrandr({"--output", "DUMMY1", "--pos", position, "--primary"}); };
    const auto monitor = create_monitor(client_).value();
    EXPECT_EQ(displays_->list().back(), (platform::DisplayInfo{monitor.display, {1920, 0, 640, 480}, 640, false}));
  }
}

TEST_F(VirtualMonitorsTest, MonitorThatStaysMirroredOrDarkIsRemoved) {
  Meddled& desktop = meddle();
  desktop.after_creating = desktop.after_moving = [] { xrandr({"--output", "DUMMY1", "--pos", "0x0"}); };
  EXPECT_EQ(create_monitor(client_).error(), VirtualMonitorError::still_mirrored);
  EXPECT_EQ(extra_displays(), 0);

  desktop.after_creating = [] { xrandr({"--output", "DUMMY1", "--off"}); };
  EXPECT_EQ(create_monitor(client_).error(), VirtualMonitorError::never_capturable);
  EXPECT_THAT(monitors().active_virtual_monitors(), IsEmpty());
}

}  // namespace
}  // namespace velnor::capture
