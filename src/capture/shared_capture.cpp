#include "capture/shared_capture.hpp"

#include <algorithm>
#include <utility>

#include "base/dropping_queue.hpp"
#include "base/logging.hpp"

namespace velnor::capture {
namespace {

constexpr logging::Logger kLog{"velnor::shared_source"};
constexpr std::size_t kMostQueuedFrames = 8;

Arbitrated wish_for(std::optional<PixelSize> max_output, std::uint32_t fps) { return {max_output, std::max(fps, 1U)}; }

Arbitrated satisfying_both(const Arbitrated& a, const Arbitrated& b) {
  Arbitrated both{.fps = std::max(a.fps, b.fps)};
  if (a.max_output && b.max_output) {
    both.max_output = {std::max(a.max_output->width, b.max_output->width),
                       std::max(a.max_output->height, b.max_output->height)};
  }
  return both;
}

}  // namespace

std::string Arbitrated::text() const {
  const std::string size = max_output ? fmt::format("{}x{}", max_output->width, max_output->height) : "none";
  return fmt::format("Arbitrated {{ max_output: {}, fps: {} }}", size, fps);
}

struct SharedCapture::Subscriber {
  ~Subscriber() { queue.close(); }

  Arbitrated wish;
  DroppingQueue<FramePtr> queue{kMostQueuedFrames};
  std::jthread delivery;
};

/// Locks are taken in this order: the table of workers, a worker's audience, a queue. A stream takes only the last two.
struct SharedCapture::Worker {
  struct Audience {
    std::vector<Subscriber*> subscribers;
    /// A still source sends nothing more, so a newcomer is given this.
    FramePtr latest;
    /// The newest stream that has sent a frame. One that it replaced must not have the last word.
    std::uint64_t speaking_stream = 0;
  };

  void admit(Subscriber& subscriber) {
    const auto present = audience.lock();
    present->subscribers.push_back(&subscriber);
    if (present->latest) subscriber.queue.push(present->latest);
  }

  void fan_out(std::uint64_t from_stream, const FramePtr& frame) {
    const auto present = audience.lock();
    if (from_stream < present->speaking_stream) return;
    present->speaking_stream = from_stream;
    present->latest = frame;
    for (Subscriber* subscriber : present->subscribers) subscriber->queue.push(frame);
  }

  /// Nothing when nobody is left.
  std::optional<Arbitrated> wanted() const {
    std::optional<Arbitrated> all;
    const auto present = audience.lock();
    for (const Subscriber* subscriber : present->subscribers)
      all = satisfying_both(all.value_or(subscriber->wish), subscriber->wish);
    return all;
  }

  bool ended() const { return running.expired(); }

  std::string source;
  StreamOptions options;  ///< The first subscriber's.
  Guarded<Audience> audience;

  // The table's lock guards the rest, and every subscriber's wish.
  Arbitrated arbitrated;
  bool replaced = false;
  std::uint64_t streams_started = 0;
  std::weak_ptr<void> running;  ///< Held by the stream's sink.
  std::jthread stream;
};

CaptureResult<CaptureSubscription> SharedCapture::subscribe(std::string_view source, const StreamOptions& options,
                                                            FrameSink consumer) {
  auto subscriber = std::make_unique<Subscriber>();
  subscriber->wish = wish_for(options.max_output, options.fps);
  auto deliver = [&queue = subscriber->queue, consumer = std::move(consumer)](std::stop_token) mutable {
    FrameSink sink = std::move(consumer);
    while (auto frame = queue.pop()) {
      if (!sink(*std::move(frame))) break;
    }
  };
  subscriber->delivery = TRY(start_capture_thread("velnor-capture-fanout", std::move(deliver)));

  std::jthread retired;  // Declared before the lock, and so joined after it is released.
  const auto workers = workers_.lock();
  if (const auto found = workers->find(source); found != workers->end()) {
    const std::shared_ptr<Worker> worker = found->second;
    if (!worker->ended()) {
      worker->admit(*subscriber);
      retired = rearbitrate(*worker);
      return CaptureSubscription(*this, worker, std::move(subscriber));
    }
    worker->replaced = true;
    retired = std::move(worker->stream);
    workers->erase(found);
  }

  auto worker = std::make_shared<Worker>(std::string(source), options);
  worker->admit(*subscriber);
  TRY(start_stream(*worker, subscriber->wish));
  workers->emplace(source, worker);
  return CaptureSubscription(*this, std::move(worker), std::move(subscriber));
}

CaptureResult<std::jthread> SharedCapture::start_stream(Worker& worker, const Arbitrated& wanted) {
  StreamOptions options = worker.options;
  options.max_output = wanted.max_output;
  options.fps = wanted.fps;
  const auto number = std::make_shared<std::uint64_t>(++worker.streams_started);
  auto stream = TRY(backend_.start_raw_stream(worker.source, options, [&worker, number](const FramePtr& frame) {
    worker.fan_out(*number, frame);
    return true;
  }));
  worker.arbitrated = wanted;
  worker.running = number;
  worker.stream.request_stop();
  return std::exchange(worker.stream, std::move(stream));
}

std::jthread SharedCapture::rearbitrate(Worker& worker) {
  const auto wanted = worker.wanted();
  if (!wanted) return std::move(worker.stream);
  // Starting an ended stream again could show another window that has got the same number.
  if (*wanted == worker.arbitrated || worker.ended()) return {};
  auto retired = start_stream(worker, *wanted);
  if (!retired) {
    kLog.warn("failed to restart capture worker for {}: {}", worker.source, retired.error().text());
    return {};
  }
  kLog.debug("capture worker for {} restarted at {}", worker.source, wanted->text());
  return *std::move(retired);
}

std::optional<Arbitrated> SharedCapture::retarget(Worker& worker, Subscriber& subscriber, const Arbitrated& wish) {
  std::jthread retired;
  const auto workers = workers_.lock();
  if (worker.replaced) return std::nullopt;
  if (std::exchange(subscriber.wish, wish) != wish) retired = rearbitrate(worker);
  return worker.arbitrated;
}

void SharedCapture::unsubscribe(Worker& worker, Subscriber& subscriber) {
  subscriber.queue.close();
  std::jthread retired;
  const auto workers = workers_.lock();
  std::erase(worker.audience.lock()->subscribers, &subscriber);
  if (worker.replaced) return;
  retired = rearbitrate(worker);
  if (!worker.stream.joinable()) workers->erase(worker.source);
}

CaptureSubscription::CaptureSubscription(SharedCapture& owner, std::shared_ptr<SharedCapture::Worker> worker,
                                         std::unique_ptr<SharedCapture::Subscriber> subscriber)
    : owner_(&owner), worker_(std::move(worker)), subscriber_(std::move(subscriber)) {}

CaptureSubscription::CaptureSubscription(CaptureSubscription&&) noexcept = default;

CaptureSubscription& CaptureSubscription::operator=(CaptureSubscription other) noexcept {
  std::swap(owner_, other.owner_);
  std::swap(worker_, other.worker_);
  std::swap(subscriber_, other.subscriber_);
  return *this;
}

CaptureSubscription::~CaptureSubscription() {
  if (subscriber_) owner_->unsubscribe(*worker_, *subscriber_);
}

std::optional<Arbitrated> CaptureSubscription::retarget(std::optional<PixelSize> max_output, std::uint32_t fps) {
  return owner_->retarget(*worker_, *subscriber_, wish_for(max_output, fps));
}

bool CaptureSubscription::source_ended() const {
  const auto workers = owner_->workers_.lock();
  return worker_->ended();
}

}  // namespace velnor::capture
