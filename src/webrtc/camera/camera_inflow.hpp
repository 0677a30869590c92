#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>

#include "base/clock.hpp"
#include "base/guarded.hpp"
#include "base/json.hpp"
#include "webrtc/camera_feed.hpp"

namespace velnor::webrtc {

/// One picture of a client's camera, as a JPEG.
struct CameraPreviewFrame {
  std::string jpeg;
  Instant taken_at{};
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

/// What the pages read of the cameras' inflow.
struct CameraInflowCounts {
  std::uint64_t decoded = 0;
  std::uint64_t fed = 0;
  std::uint64_t blocked = 0;
  bool feed_available = false;
  JSON_FIELDS(decoded, fed, blocked, feed_available)
};

/// What reaches this host of its clients' cameras, whichever peer it came by: the frames counted, the latest preview
/// for the pages, and whether a page looks at it. Any thread; the peers' streaming threads write to it.
class CameraInflow {
 public:
  /// Gives the virtual camera's feed; it may start the feed, so it is asked only once a client's camera arrives. Empty
  /// where this computer has no virtual camera.
  using FeedLookup = std::function<CameraFeed*()>;

  /// A preview this old is no longer shown, and a page that polled this long ago no longer wants one.
  static constexpr Duration kPreviewLifetime = std::chrono::seconds(2);

  explicit CameraInflow(Clock& clock, FeedLookup feed = {}) : clock_(clock), feed_(std::move(feed)) {}

  CameraFeed* feed() const { return feed_ ? feed_() : nullptr; }

  void count_decoded() { ++decoded_; }
  void count_fed() { ++fed_; }
  void count_blocked() { ++blocked_; }
  std::uint64_t decoded() const { return decoded_; }
  std::uint64_t blocked() const { return blocked_; }
  CameraInflowCounts counts() const;

  /// Stamped now.
  void set_preview(std::string jpeg, std::uint32_t width, std::uint32_t height);
  void clear_preview() { preview_.exchange(std::nullopt); }
  /// Empty when there is none, or when it has grown stale.
  std::optional<CameraPreviewFrame> preview() const;
  void note_preview_poll();
  /// Preview pictures are made only while this holds.
  bool preview_wanted() const;

  /// A client says its camera is on. When no frame has been decoded `after` from now, says so in the log.
  void expect_frames(Duration after);

 private:
  Clock& clock_;
  const FeedLookup feed_;
  std::atomic<std::uint64_t> decoded_ = 0;
  std::atomic<std::uint64_t> fed_ = 0;
  std::atomic<std::uint64_t> blocked_ = 0;
  Guarded<std::optional<CameraPreviewFrame>> preview_;
  Guarded<std::optional<Instant>> polled_at_;
  /// The checks that `expect_frames` started; each removes itself when it has run.
  Guarded<std::list<std::pair<std::uint64_t, Subscription>>> checks_;
  std::atomic<std::uint64_t> next_check_ = 0;
};

}  // namespace velnor::webrtc
