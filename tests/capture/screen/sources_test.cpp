#include "capture/screen/services_fixture.hpp"
#include "capture/support/viewer.hpp"
#include "store/database.hpp"

namespace velnor::capture {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using testing::eventually;
using ::testing::IsEmpty;
using testing::must;
using testing::TestWindow;

std::vector<std::string> ids_of(const std::vector<protocol::MediaSource>& sources) {
  std::vector<std::string> ids;
  for (const auto& source : sources) ids.push_back(source.id);
  return ids;
}

class SourcesTest : public testing::ServicesFixture {
 protected:
  bool may_watch(const Sources::ClientId& client, const std::string& source) {
    return sources().subscribe_capture(client, source, {}, [](const FramePtr&) { return true; }).has_value();
  }

  const std::string display_ = sources().all_capturable_sources().front().id;
};

TEST_F(SourcesTest, ClientsSeeAndCaptureOnlyWhatIsShared) {
  const TestWindow shared({});
  const TestWindow secret({});
  EXPECT_THAT(sources().sources_for_client("anyone"), IsEmpty());
  EXPECT_FALSE(may_watch("anyone", display_));

  must(sources().set_shared_sources({shared.source_id(), display_, "display:999"}));
  EXPECT_THAT(ids_of(sources().sources_for_client("anyone")), ElementsAre(display_, shared.source_id()));
  EXPECT_TRUE(may_watch("anyone", shared.source_id()));
  EXPECT_FALSE(may_watch("anyone", secret.source_id()));

  must(sources().set_shared_sources({}));
  must(sources().set_share_all_windows(true));
  EXPECT_THAT(ids_of(sources().approved_sources()), ElementsAre(secret.source_id(), shared.source_id()));
  EXPECT_TRUE(may_watch("anyone", secret.source_id()));
  EXPECT_FALSE(may_watch("anyone", display_));
  EXPECT_TRUE(sources().grab_frame_with(display_, {})) << "the host itself needs no sharing";
}

TEST_F(SourcesTest, SharedSetIsAnnouncedAndSurvivesARestart) {
  testing::EventLog events(hub_);
  auto sessions = hub_.channels().sources_changed.subscribe();
  must(sources().set_shared_sources({"display:9", "display:10", "display:9"}));
  EXPECT_THAT(events.take(), ElementsAre(R"(sources:changed ["display:10","display:9"])"));
  EXPECT_TRUE(sessions.drain());

  restart();
  EXPECT_THAT(sources().shared_source_ids(), ElementsAre("display:10", "display:9"));
}

TEST_F(SourcesTest, UnsharingHoldsAndSaysSoWhenItCannotBeStored) {
  must(sources().set_shared_sources({display_}));
  must(must(store::Database::open(hub_.path() / "store.sqlite")).execute_batch("DROP TABLE settings"));
  auto sessions = hub_.channels().sources_changed.subscribe();

  EXPECT_FALSE(sources().set_share_all_windows(true));
  EXPECT_FALSE(sessions.drain());
  EXPECT_FALSE(sources().set_shared_sources({}));
  EXPECT_TRUE(sessions.drain());
  EXPECT_FALSE(may_watch("anyone", display_));
}

TEST_F(SourcesTest, ClosedWindowIsUnsharedBeforeAnotherGetsItsNumber) {
  std::optional<TestWindow> closed(TestWindow::Options{});
  std::optional<TestWindow> closed_between_runs(TestWindow::Options{});
  must(sources().set_shared_sources({display_, closed->source_id(), closed_between_runs->source_id()}));
  closed.reset();
  EXPECT_TRUE(eventually([&] { return sources().shared_source_ids().size() == 2; }));

  services_.reset();
  closed_between_runs.reset();
  restart();
  EXPECT_THAT(sources().shared_source_ids(), ElementsAre(display_));
}

TEST_F(SourcesTest, VirtualMonitorIsItsOwnersAlone) {
  const std::string owner = admit();
  const std::string other = admit();
  const std::string monitor = create_monitor(owner).value().source_id;
  ASSERT_TRUE(create_monitor(other));
  must(sources().set_shared_sources({display_, monitor}));

  EXPECT_THAT(sources().shared_source_ids(), ElementsAre(display_));
  EXPECT_THAT(ids_of(sources().all_capturable_sources()), ElementsAre(display_));
  EXPECT_THAT(ids_of(sources().sources_for_client(owner)), ElementsAre(display_, monitor));
  EXPECT_TRUE(may_watch(owner, monitor));
  EXPECT_FALSE(may_watch(other, monitor));
  EXPECT_FALSE(may_watch(std::nullopt, monitor));
}

using WatchersTest = testing::ServicesFixture;

TEST_F(WatchersTest, NewDisplayIsAnnouncedOnceAfterAPause) {
  auto sessions = hub_.channels().displays_changed.subscribe();
  testing::EventLog events(hub_);
  const auto elsewhere = must(platform::open_virtual_displays());
  must(elsewhere->create({.name = "Plugged in", .modes = {{640, 480}}}));
  ASSERT_TRUE(eventually([&] { return clock_.pending_timers() > 0; }));

  clock_.advance(249ms);
  EXPECT_FALSE(sessions.drain());
  clock_.advance(1ms);
  EXPECT_TRUE(sessions.drain());
  EXPECT_THAT(events.take_names(), ElementsAre("sources:available-changed"));
}

TEST_F(WatchersTest, NewApplicationRefreshesThePickerAndTellsOfTheWindows) {
  auto listeners = hub_.channels().windows_changed.subscribe();
  testing::EventLog events(hub_);
  const TestWindow window({});
  EXPECT_TRUE(eventually([&] {
    clock_.advance(400ms);
    return ::testing::Value(events.take_names(), Contains("sources:available-changed"));
  }));
  EXPECT_TRUE(listeners.drain());
}

}  // namespace
}  // namespace velnor::capture
