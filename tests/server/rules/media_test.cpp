#include "server/features/media/adaptive.hpp"
#include "server/features/media/size_watch.hpp"
#include "support/testing.hpp"

namespace velnor::server {
namespace {

using adaptive::AdaptiveController;
using protocol::Tier;

/// Feeds the estimates round and round, and gives the first decision with the count of samples that it took.
std::optional<std::pair<Tier, int>> first_decision(Tier current, const std::vector<std::uint32_t>& kbps) {
  auto controller = AdaptiveController::from_env();
  controller.observe(1);
  controller.reset();
  for (int count = 1; count <= 100; ++count) {
    controller.observe(kbps[(count - 1) % kbps.size()]);
    if (const auto tier = controller.decide(current)) return std::pair(*tier, count);
  }
  return std::nullopt;
}

TEST(AdaptiveController, StepsDownSoonAndUpLate) {
  const struct {
    Tier current;
    std::vector<std::uint32_t> kbps;
    std::optional<std::pair<Tier, int>> decision;
  } cases[] = {
      {Tier::high, {3499}, {{Tier::data_saver, 8}}},
      {Tier::high, {3500}, {}},
      {Tier::balanced, {1000, 9000, 9000, 9000}, {{Tier::data_saver, 8}}},
      {Tier::balanced, {1000, 9000, 9000, 9000, 9000, 9000, 9000, 9000}, {}},
      {Tier::data_saver, {5501}, {{Tier::high, 15}}},
      {Tier::data_saver, {5500}, {}},
      {Tier::data_saver, {1000, 9000}, {}},
  };
  for (const auto& [current, kbps, decision] : cases) {
    EXPECT_EQ(first_decision(current, kbps), decision) << ::testing::PrintToString(kbps);
  }
}

TEST(AdaptiveController, ItsWindowIsHeldBetweenTwoAndSixtyAndItsDwellStillCounts) {
  for (const auto& [window, samples] : {std::pair{"0", 3}, {" 12 ", 12}, {"100", 60}, {"abc", 8}}) {
    const testing::ScopedEnv set("VELNOR_Q_WINDOW", window);
    EXPECT_EQ(first_decision(Tier::high, {1000}), std::pair(Tier::data_saver, samples)) << window;
  }
}

TEST(SizeWatch, ANewSizeCountsOnceAndOnlyWhenItHolds) {
  SizeWatch watch;
  std::vector<double> settled;
  for (const double width : {300.0, 300.0, 400.0, 300.0, 300.0, 0.0, 0.0, 500.0, 600.0, 600.2, 600.0}) {
    if (watch.settled_anew({0, 0, width, 200})) settled.push_back(width);
  }
  EXPECT_THAT(settled, ::testing::ElementsAre(600.2));
}

}  // namespace
}  // namespace velnor::server
