#include "hub/channels.hpp"
#include "hub/devices/connections.hpp"
#include "server/support/session_fixture.hpp"

namespace velnor::server {
namespace {

using namespace testing;
using namespace protocol::client;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

json::Value unavailable(const std::string& source_id) {
  return json::Object{{"type", "source-error"}, {"reason", "unavailable"}, {"sourceId", source_id}};
}

class ViewingTest : public SessionFixture {
 protected:
  ViewingTest() { host_.share({display_}); }

  const std::string display_ = host_.display();
};

TEST_F(ViewingTest, OnlySharedSourcesAreListedSelectedOrAskedAbout) {
  const std::string unshared = "window:5";
  TestClient client = server_->admit();
  client.send(ListSources{});
  const json::Value listed = client.expect("sources")["sources"];
  EXPECT_EQ(listed[0]["id"], display_);
  EXPECT_TRUE(listed[1].is_null());

  client.view(display_);
  EXPECT_EQ(hub_.connections().viewed_display(), display_);
  take_notes();
  client.send(RequestAxTree{unshared});
  client.send(RequestAxTree{display_});
  client.send(SelectSource{unshared});
  EXPECT_EQ(client.expect("source-error"), unavailable(unshared));
  EXPECT_THAT(take_notes(), ElementsAre("tree " + display_, "view none"));

  client.view(display_);
  client.send(SelectSource{});
  client.sync();
  EXPECT_EQ(hub_.connections().viewed_display(), std::nullopt);
}

TEST_F(ViewingTest, UnsharingTakesAwayAViewedSourceThatHasNoPeerBeforeTheNextMessage) {
  TestClient client = server_->admit();
  client.view(display_);
  take_notes();

  host_.share({});
  client.send(Key{"a"});
  EXPECT_EQ(client.next(), unavailable(display_));
  EXPECT_EQ(client.next(), parse_json(R"({"type":"sources","sources":[]})"));
  client.sync();
  EXPECT_THAT(take_notes(), ElementsAre("view none", "key a"));
}

TEST_F(ViewingTest, ChangeOfDisplaysKeepsOneThatStaysAndLosesOneThatIsGone) {
  const std::string gone = "display:999999";
  host_.share({display_, gone});
  TestClient staying = server_->admit();
  TestClient losing = server_->admit();
  staying.view(display_);
  losing.view(gone);

  hub_.channels().displays_changed.send();
  EXPECT_THAT(staying.until("sources"), IsEmpty());
  EXPECT_THAT(losing.until("sources"), ElementsAre(unavailable(gone)));
}

TEST_F(ViewingTest, SavedAreasAreKeptForASharedSourceAndReachItsViewers) {
  const std::vector<protocol::SavedArea> areas{{"a", "Corner", "#f00", {0, 0, 0.5, 0.5}}};
  TestClient viewer = server_->admit();
  TestClient editor = server_->admit();
  viewer.view(display_);

  editor.send(SetSavedAreas{display_, {{"b", "While viewing nothing", "#00f", {}}}});
  editor.view(display_);
  editor.send(SetSavedAreas{"display:5", areas});
  editor.send(SetSavedAreas{display_, areas});
  EXPECT_EQ(viewer.next()["areas"], parse_json(json::write(areas)));

  host_.share({display_, "display:5"});
  for (const auto& [source, expected] : {std::pair(display_, areas), {"display:5", {}}}) {
    viewer.send(SelectSource{source});
    EXPECT_EQ(viewer.expect("saved-areas")["areas"], parse_json(json::write(expected)));
  }
}

}  // namespace
}  // namespace velnor::server
