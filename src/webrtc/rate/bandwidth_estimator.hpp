#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>

#include "base/clock.hpp"

namespace velnor::webrtc {

/// What the receiver's transport-wide feedback says about one packet. The two times are on
/// different clocks; only the way their difference changes means anything.
struct PacketReport {
  Duration sent;
  std::optional<Duration> received;  // None when the packet was lost.
  std::size_t bytes;
};

/// Estimates how much the path to one receiver can carry.
///
/// The path is congested when a queue on it has not emptied for a while, or when it loses far more
/// than a poor radio link does. What arrives then is all that it can carry, so the estimate drops
/// below that at once: retransmissions make every further moment of overload worse. Otherwise the
/// estimate grows, carefully near the rate that failed last. It also grows while little is sent,
/// as a quiet screen would else never win back its quality.
///
/// Knows no clock and no thread: all time comes from the reports.
class BandwidthEstimator {
 public:
  static constexpr std::uint32_t kMinBps = 600'000;
  static constexpr std::uint32_t kMaxBps = 16'000'000;
  static constexpr std::uint32_t kStartBps = 10'000'000;

  /// Takes one feedback message's reports, in the order in which the packets were sent.
  void observe(std::span<const PacketReport> reports);

  std::uint32_t estimate_bps() const { return static_cast<std::uint32_t>(estimate_); }

 private:
  struct Arrival {
    Duration at;
    Duration delay;
    std::size_t bytes;
  };

  void note_fate(bool lost);
  void note_arrival(const Arrival& arrival);
  bool queue_stands() const;
  bool loses_heavily() const;
  std::optional<double> delivered_bps(Duration since) const;
  void back_off(std::optional<double> delivered);
  void grow(Duration elapsed);

  double estimate_ = kStartBps;
  std::optional<double> capacity_;  // What the path delivered when it was last congested.

  std::deque<Arrival> recent_;
  std::deque<Arrival> fastest_;  // Rising delays; the first is that of the path with no queue.
  std::optional<Duration> queued_since_;
  std::deque<bool> fates_;  // True for a lost packet.
  std::optional<Duration> last_sent_;
};

}  // namespace velnor::webrtc
