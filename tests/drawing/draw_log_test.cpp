#include "drawing/draw_log.hpp"

#include "drawing/state.hpp"
#include "support/manual_clock.hpp"
#include "support/testing.hpp"

namespace velnor::drawing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::parse_json;

json::Array ops_of(std::string_view text) { return *parse_json(text).get_if<json::Array>(); }

TEST(ShapeNote, AnElementIsLiveOnceItHasTypeGeometryAndZAndIsNotDeleted) {
  struct Case {
    std::string_view ops;
    bool live;
  };
  const Case cases[] = {
      {R"([{"kind":"frame","id":"a","fields":{"type":"pen","geometry":{},"z":1}}])", false},
      {R"([{"id":"a","fields":{"type":"pen","geometry":{},"z":1}}])", true},
      {R"([{"id":"a","fields":{"type":"pen"}},{"id":"a","fields":{"geometry":{}}},{"id":"a","fields":{"z":1}}])", true},
      {R"([{"id":"a","fields":{"type":null,"geometry":{},"z":1}}])", false},
      {R"([{"id":"a","fields":{"type":"pen","geometry":{},"z":1}},{"id":"a","fields":{"deleted":true}}])", false},
      {R"([{"id":"a","fields":{"type":"pen","geometry":{},"z":1,"deleted":true}},{"id":"a","fields":{"deleted":false}}])",
       true},
      {R"([{"id":"a","fields":{"type":"pen","geometry":{},"z":1}},{"id":"a","fields":{"deleted":"yes"}}])", true},
      {R"([{"id":7,"fields":{"type":"pen","geometry":{},"z":1}}])", false},
      {R"([{"id":"a","type":"pen","geometry":{},"z":1}])", false},
      {R"([{"id":"a","fields":{"type":"pen","geometry":{}}},{"id":"b","fields":{"z":1}}])", false},
  };
  for (const Case& test : cases) {
    DrawLog log;
    log.note_ops(ops_of(test.ops));
    EXPECT_EQ(log.holds_live_ink(), test.live) << test.ops;
  }
}

TEST(DrawSync, AViewerOfTheSameEpochGetsTheTailAndAnyOtherGetsAll) {
  DrawLog log{.epoch = 9};
  log.ops = ops_of(R"([{"n":0},{"n":1},{"n":2}])");
  struct Case {
    std::optional<std::uint64_t> epoch;
    std::uint64_t have;
    std::uint64_t base;
    std::size_t count;
  };
  const Case cases[] = {
      {9, 5, 3, 0}, {9, 3, 3, 0}, {9, 1, 1, 2}, {9, 0, 0, 3}, {8, 2, 0, 3}, {std::nullopt, 2, 0, 3},
  };
  for (const Case& test : cases) {
    const DrawSyncReply reply = sync_reply(log, test.epoch, test.have);
    EXPECT_EQ(reply.epoch, 9u);
    EXPECT_EQ(reply.base, test.base) << test.have;
    ASSERT_EQ(reply.ops.size(), test.count) << test.have;
    if (test.count > 0) EXPECT_EQ(reply.ops.back(), log.ops.back());
    if (test.count > 0) EXPECT_EQ(reply.ops.front(), log.ops[test.base]);
  }
}

class DrawLogsTest : public ::testing::Test {
 protected:
  testing::ManualClock clock_;
  DrawingState state_;
  DrawLogs logs_{clock_, state_};
  Broadcast<HostDraw>::Receiver heard_ = logs_.host_draw().subscribe();

  std::vector<std::string> take_heard() {
    std::vector<std::string> heard;
    while (auto item = heard_.try_recv()) {
      const auto& draw = std::get<HostDraw>(*item);
      heard.push_back(draw.source + " " + json::write(draw.message));
    }
    return heard;
  }
};

TEST_F(DrawLogsTest, CommitsGetConsecutiveBasesAndReachTheSessions) {
  EXPECT_FALSE(logs_.commit_draw_ops("display:1", parse_json(R"({"kind":"add"})")));
  EXPECT_FALSE(logs_.draw_log_stamp("display:1"));

  const auto first = logs_.commit_draw_ops("display:1", parse_json(R"([{"n":0},{"n":1}])"));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->base, 0u);
  EXPECT_EQ(first->epoch, 1'767'225'600'000u);
  EXPECT_EQ(logs_.commit_draw_ops("display:1", parse_json(R"([{"n":2}])"))->base, 2u);
  EXPECT_EQ(logs_.commit_draw_ops("display:1", parse_json("[]"))->base, 3u);
  EXPECT_EQ(logs_.draw_log_stamp("display:1"), (DrawLogStamp{first->epoch, 3}));

  const std::string epoch = std::to_string(first->epoch);
  EXPECT_THAT(take_heard(), ElementsAre(R"(display:1 {"type":"draw-ops","source":"display:1","epoch":)" + epoch +
                                            R"(,"base":0,"ops":[{"n":0},{"n":1}]})",
                                        R"(display:1 {"type":"draw-ops","source":"display:1","epoch":)" + epoch +
                                            R"(,"base":2,"ops":[{"n":2}]})",
                                        R"(display:1 {"type":"draw-ops","source":"display:1","epoch":)" + epoch +
                                            R"(,"base":3,"ops":[]})"));
  EXPECT_THAT(logs_.take_dirty_drawings(), ElementsAre("display:1"));
  EXPECT_THAT(logs_.take_dirty_drawings(), IsEmpty());
}

TEST_F(DrawLogsTest, ASyncOfAnUnknownSourceMakesAnEmptyLog) {
  const DrawSyncReply reply = logs_.draw_sync_for("display:4", std::nullopt, 3);
  EXPECT_GE(reply.epoch, 1u);
  EXPECT_EQ(reply.base, 0u);
  EXPECT_THAT(reply.ops, IsEmpty());
  EXPECT_EQ(logs_.draw_log_stamp("display:4"), (DrawLogStamp{reply.epoch, 0}));
}

TEST_F(DrawLogsTest, ForgettingAllInkRaisesEveryEpochAndTellsEveryone) {
  const auto ink = parse_json(R"([{"id":"a","fields":{"type":"pen","geometry":{},"z":1}}])");
  const std::uint64_t epoch = logs_.commit_draw_ops("display:2", ink)->epoch;
  logs_.commit_draw_ops("display:1", parse_json(R"([{"n":0}])"));
  state_.set_overlay_content("display:2", true);
  EXPECT_THAT(logs_.sources_with_ink(), ElementsAre("display:2"));
  take_heard();
  logs_.take_dirty_drawings();

  EXPECT_THAT(logs_.forget_all_ink(), ElementsAre("display:1", "display:2"));
  const std::uint64_t once = logs_.draw_log_stamp("display:2")->epoch;
  EXPECT_THAT(logs_.forget_all_ink(), ElementsAre("display:1", "display:2"));
  const std::uint64_t twice = logs_.draw_log_stamp("display:2")->epoch;
  EXPECT_GT(once, epoch);  // Within one millisecond still.
  EXPECT_GT(twice, once);
  EXPECT_FALSE(logs_.draw_any_ink());
  EXPECT_THAT(state_.sources_showing_ink(), IsEmpty());
  EXPECT_EQ(logs_.draw_log_stamp("display:2"), (DrawLogStamp{twice, 0}));
  EXPECT_EQ(take_heard().size(), 4u);
  EXPECT_EQ(logs_.take_dirty_drawings().size(), 2u);

  // A commit after the forget starts the new history.
  EXPECT_EQ(logs_.commit_draw_ops("display:2", ink)->base, 0u);
}

TEST_F(DrawLogsTest, RestoringKeepsALogThatAlreadyExists) {
  logs_.restore_draw_log("display:1", 42, ops_of(R"([{"id":"a","fields":{"type":"pen","geometry":{},"z":1}}])"));
  EXPECT_TRUE(logs_.draw_any_ink());
  logs_.restore_draw_log("display:1", 43, {});
  EXPECT_EQ(logs_.draw_log_stamp("display:1"), (DrawLogStamp{42, 1}));
  EXPECT_EQ(logs_.draw_log_for("display:1").size(), 1u);
  EXPECT_THAT(logs_.draw_log_for("display:9"), IsEmpty());
}

}  // namespace
}  // namespace velnor::drawing
