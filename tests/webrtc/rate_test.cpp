#include <random>

#include "support/testing.hpp"
#include "webrtc/quality.hpp"
#include "webrtc/rate/bandwidth_estimator.hpp"
#include "webrtc/rate/resend_budget.hpp"

namespace velnor::webrtc {
namespace {

using capture::PixelSize;
using protocol::Tier;
using ::testing::AllOf;
using ::testing::Ge;
using ::testing::Le;

/// A sender that follows the estimate, a bottleneck with a queue, and a receiver that reports on every frame.
class Path {
 public:
  double capacity_bps = 100e6;
  Duration longest_queue = 150ms;
  double random_loss = 0;
  /// What the picture needs; it sends no more than this, whatever the estimate.
  double demand_bps = 12e6;
  /// How much faster the receiver's clock runs.
  double drift = 0;

  /// The receiver reads nothing for a while, and then all that has waited.
  void stall_receiver(Duration duration) { receiver_busy_until_ = now_ + duration; }

  struct Range {
    std::uint32_t lowest = UINT32_MAX;
    std::uint32_t highest = 0;
  };

  Range run(Duration duration) {
    Range range;
    for (const Duration end = now_ + duration; now_ < end; now_ += Duration(1s) / kFps) {
      send_frame();
      range = {std::min(range.lowest, estimate()), std::max(range.highest, estimate())};
    }
    return range;
  }

  std::uint32_t estimate() const { return estimator_.estimate_bps(); }

 private:
  static constexpr int kFps = 60;
  static constexpr std::size_t kPacketBytes = 1200;

  void send_frame() {
    std::vector<PacketReport> reports;
    auto bytes = static_cast<std::size_t>(std::min<double>(demand_bps, estimate()) / 8 / kFps);
    for (; bytes > 0; bytes -= reports.back().bytes) {
      const std::size_t size = std::min(bytes, kPacketBytes);
      reports.push_back({now_, carry(size), size});
    }
    estimator_.observe(reports);
  }

  std::optional<Duration> carry(std::size_t bytes) {
    if (link_busy_until_ - now_ > longest_queue || std::bernoulli_distribution(random_loss)(random_)) return {};
    link_busy_until_ = std::max(link_busy_until_, now_) + Duration(std::llround(8e9 * bytes / capacity_bps));
    const Duration read = std::max(link_busy_until_, receiver_busy_until_);
    return 7h + std::chrono::duration_cast<Duration>(read * (1 + drift));
  }

  BandwidthEstimator estimator_;
  std::mt19937 random_{1};
  Duration now_{};
  Duration link_busy_until_{};
  Duration receiver_busy_until_{};
};

TEST(BandwidthEstimator, FallsBelowANarrowedPathWithinASecondStaysNearItAndRecovers) {
  // A short queue shows overload as loss, a long one as delay.
  for (const Duration queue : {20ms, 150ms, 2000ms}) {
    SCOPED_TRACE(queue.count());
    Path path;
    path.longest_queue = queue;
    path.run(5s);
    path.capacity_bps = 3e6;
    EXPECT_LT(path.run(1s).lowest, 3'000'000u);

    const auto throttled = path.run(60s);
    EXPECT_GE(throttled.lowest, 1'800'000u);
    EXPECT_LE(throttled.highest, 4'200'000u);

    // DataSaver never sends enough to prove the rate at which the tier steps up again.
    path.capacity_bps = 100e6;
    path.demand_bps = 1e6;
    path.run(15s);
    EXPECT_GT(path.estimate(), 5'500'000u);
  }
}

TEST(BandwidthEstimator, IsNotFooledByRadioLossABusyReceiverOrADriftingClock) {
  Path path;
  path.random_loss = 0.04;
  path.drift = 0.0005;
  path.demand_bps = 1e6;
  for (int round = 0; round < 30; ++round) {
    path.stall_receiver(600ms);
    ASSERT_GE(path.run(4s).lowest, BandwidthEstimator::kStartBps) << round;
  }
  EXPECT_EQ(path.estimate(), BandwidthEstimator::kMaxBps);
}

TEST(BandwidthEstimator, StopsAtItsMinimumWhenNothingArrives) {
  Path path;
  path.random_loss = 1;
  EXPECT_EQ(path.run(20s).lowest, BandwidthEstimator::kMinBps);
}

TEST(ResendBudget, AnswersOrdinaryLossButTradesAFloodForOneKeyFrame) {
  constexpr std::uint32_t kEstimate = 2'400'000;  // 250 packets a second.
  ResendBudget budget;
  Instant now{1h};
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(budget.try_spend(now += 100ms, kEstimate));
  EXPECT_FALSE(budget.take_key_frame_due(now));

  int resent = 0;
  for (int i = 0; i < 500; ++i) resent += budget.try_spend(now, kEstimate);
  EXPECT_THAT(resent, AllOf(Ge(10), Le(30)));
  EXPECT_FALSE(budget.take_key_frame_due(now + 100ms));
  EXPECT_TRUE(budget.take_key_frame_due(now + 500ms));
  EXPECT_FALSE(budget.take_key_frame_due(now + 2s));
}

TEST(Quality, TheEncoderFollowsTheEstimateWithinTheTier) {
  const struct {
    Tier tier;
    std::optional<std::uint32_t> estimate_bps;
    std::uint32_t kbps;
  } cases[] = {
      {Tier::high, 25'000'000, 16000},      {Tier::high, 1'000'000, 2000},          {Tier::high, 7'654'321, 7654},
      {Tier::data_saver, 10'000'000, 4000}, {Tier::data_saver, std::nullopt, 2500},
  };
  for (const auto& [tier, estimate, kbps] : cases) EXPECT_EQ(profile_of(tier).bounds.encoder_kbps(estimate), kbps);
}

TEST(Quality, OnlyDataSaverShrinksTheViewport) {
  EXPECT_EQ(capture_cap(PixelSize{1001, 701}, Tier::balanced), PixelSize(1001, 701));
  EXPECT_EQ(capture_cap(PixelSize{1920, 1080}, Tier::data_saver), PixelSize(1264, 712));
  EXPECT_EQ(capture_cap(PixelSize{1000, 701}, Tier::data_saver), PixelSize(660, 462));
  EXPECT_EQ(capture_cap(PixelSize{3, 1}, Tier::data_saver), PixelSize(4, 2));
  EXPECT_EQ(capture_cap(std::nullopt, Tier::data_saver), std::nullopt);
}

}  // namespace
}  // namespace velnor::webrtc
