#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/guarded.hpp"
#include "capture/backend.hpp"

namespace velnor::capture {

/// What one subscriber wishes for, or what a stream runs with: the most that any of its subscribers wishes for.
struct Arbitrated {
  std::optional<PixelSize> max_output;
  std::uint32_t fps = 1;

  bool operator==(const Arbitrated&) const = default;
  /// For the log.
  std::string text() const;
};

class CaptureSubscription;

/// Runs one stream for each source, however many watch it, and hands every frame to each of them on a thread of the
/// subscriber's own, so that a slow one delays nobody. Any thread may call. It must outlive its subscriptions.
class SharedCapture {
 public:
  explicit SharedCapture(CaptureBackend& backend) : backend_(backend) {}

  /// The consumer gets the present picture at once, and then every change. Of a later subscriber's options only the
  /// size and the rate count, so frames may be larger than it asked for, or in the other format.
  CaptureResult<CaptureSubscription> subscribe(std::string_view source, const StreamOptions& options,
                                               FrameSink consumer);

 private:
  friend CaptureSubscription;
  struct Subscriber;
  struct Worker;

  /// These two need the lock of `workers_`. The stream that is returned is to be joined without it.
  CaptureResult<std::jthread> start_stream(Worker& worker, const Arbitrated& wanted);
  std::jthread rearbitrate(Worker& worker);

  std::optional<Arbitrated> retarget(Worker& worker, Subscriber& subscriber, const Arbitrated& wish);
  void unsubscribe(Worker& worker, Subscriber& subscriber);

  CaptureBackend& backend_;
  Guarded<std::map<std::string, std::shared_ptr<Worker>, std::less<>>> workers_;
};

/// Destroying it waits for the consumer to take what is queued, and for the stream to end if nobody else watches. The
/// consumer itself must not destroy it.
class CaptureSubscription {
 public:
  CaptureSubscription(CaptureSubscription&&) noexcept;
  CaptureSubscription& operator=(CaptureSubscription) noexcept;
  ~CaptureSubscription();

  /// Changes this subscriber's wish, and says what the stream now runs with. Nothing once another has taken its place.
  std::optional<Arbitrated> retarget(std::optional<PixelSize> max_output, std::uint32_t fps);
  /// Whether the stream ended by itself, as it does when the window is closed or the display removed.
  bool source_ended() const;

 private:
  friend SharedCapture;
  CaptureSubscription(SharedCapture& owner, std::shared_ptr<SharedCapture::Worker> worker,
                      std::unique_ptr<SharedCapture::Subscriber> subscriber);

  SharedCapture* owner_;
  std::shared_ptr<SharedCapture::Worker> worker_;
  std::unique_ptr<SharedCapture::Subscriber> subscriber_;
};

}  // namespace velnor::capture
