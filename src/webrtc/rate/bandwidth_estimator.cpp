#include "webrtc/rate/bandwidth_estimator.hpp"

#include <algorithm>
#include <cmath>

namespace velnor::webrtc {
namespace {

using Seconds = std::chrono::duration<double>;

// A frame leaves as one burst, and a busy receiver reads late, so packets often wait for a
// moment. A queue counts only once every packet has waited this much for this long.
constexpr auto kQueueDelay = 30ms;
constexpr auto kQueueDuration = 200ms;

// Short enough to follow drifting clocks and a changed route.
constexpr auto kBaseDelayWindow = 10s;
constexpr auto kRateWindow = 500ms;

constexpr std::size_t kLossWindowPackets = 100;
constexpr std::ptrdiff_t kHeavyLossPackets = 15;

// Leaves room for packet headers, for audio and for the queue to drain.
constexpr double kBackOffShare = 0.8;

constexpr double kCarefulGrowthPerSecond = 1.05;
constexpr double kFreeGrowthPerSecond = 1.2;
constexpr double kNearCapacity = 1.15;
constexpr auto kLongestGrowthStep = 1s;

}  // namespace

void BandwidthEstimator::observe(std::span<const PacketReport> reports) {
  if (reports.empty()) return;
  for (const auto& report : reports) {
    note_fate(!report.received);
    if (report.received) {
      note_arrival({.at = *report.received, .delay = *report.received - report.sent, .bytes = report.bytes});
    }
  }
  const auto now = reports.back().sent;
  const auto elapsed = now - last_sent_.value_or(now);
  last_sent_ = now;

  if (queue_stands()) {
    back_off(delivered_bps(*queued_since_));
  } else if (loses_heavily()) {
    back_off(delivered_bps(Duration::min()));
    fates_.clear();
  } else {
    grow(std::clamp<Duration>(elapsed, 0s, kLongestGrowthStep));
  }
}

void BandwidthEstimator::note_fate(bool lost) {
  fates_.push_back(lost);
  if (fates_.size() > kLossWindowPackets) fates_.pop_front();
}

void BandwidthEstimator::note_arrival(const Arrival& arrival) {
  recent_.push_back(arrival);
  while (arrival.at - recent_.front().at > kRateWindow) recent_.pop_front();

  while (!fastest_.empty() && fastest_.back().delay >= arrival.delay) fastest_.pop_back();
  fastest_.push_back(arrival);
  while (arrival.at - fastest_.front().at > kBaseDelayWindow) fastest_.pop_front();

  if (arrival.delay - fastest_.front().delay < kQueueDelay) {
    queued_since_.reset();
  } else if (!queued_since_) {
    queued_since_ = arrival.at;
  }
}

bool BandwidthEstimator::queue_stands() const {
  return queued_since_ && recent_.back().at - *queued_since_ >= kQueueDuration;
}

bool BandwidthEstimator::loses_heavily() const { return std::ranges::count(fates_, true) >= kHeavyLossPackets; }

std::optional<double> BandwidthEstimator::delivered_bps(Duration since) const {
  const auto first = std::ranges::find_if(recent_, [&](const auto& a) { return a.at >= since; });
  if (first == recent_.end() || recent_.back().at - first->at < kQueueDuration) return std::nullopt;
  std::size_t bytes = 0;
  for (auto arrival = std::next(first); arrival != recent_.end(); ++arrival) bytes += arrival->bytes;
  return 8.0 * static_cast<double>(bytes) / Seconds(recent_.back().at - first->at).count();
}

void BandwidthEstimator::back_off(std::optional<double> delivered) {
  capacity_ = delivered.value_or(estimate_);
  estimate_ = std::clamp<double>(kBackOffShare * *capacity_, kMinBps, estimate_);
}

void BandwidthEstimator::grow(Duration elapsed) {
  const bool careful = capacity_ && estimate_ < kNearCapacity * *capacity_;
  const double per_second = careful ? kCarefulGrowthPerSecond : kFreeGrowthPerSecond;
  estimate_ = std::min<double>(estimate_ * std::pow(per_second, Seconds(elapsed).count()), kMaxBps);
}

}  // namespace velnor::webrtc
