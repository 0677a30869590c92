#include "capture/shared_capture.hpp"

#include <deque>
#include <latch>

#include "base/thread.hpp"
#include "capture/support/viewer.hpp"

namespace velnor::capture {
namespace {

using ::testing::ElementsAre;
using testing::must;
using testing::Viewer;

/// Streams that send what the test tells them to. A frame is known by its width.
class ScriptedBackend final : public CaptureBackend {
 public:
  struct Stream {
    void send(std::uint32_t width) { (*sink.lock())(std::make_shared<RawFrame>(options.format, width, 2)); }
    bool running() { return static_cast<bool>(*sink.lock()); }

    StreamOptions options;
    Guarded<FrameSink> sink;
    std::function<void()> before_ending = [] {};
  };

  CaptureResult<std::jthread> start_raw_stream(std::string_view, const StreamOptions& options,
                                               FrameSink sink) override {
    if (refuses) return std::unexpected(CaptureError{CaptureError::Kind::permission});
    Stream& stream = streams.emplace_back(options);
    stream.sink.exchange(std::move(sink));
    return start_thread("stream", [&stream](std::stop_token stop) {
      sleep_unless_stopped(stop, 1h);
      stream.before_ending();
      stream.sink.exchange({});
    });
  }

  CapturePermission permission() override { return {}; }
  bool request_permission() override { return false; }
  std::vector<protocol::MediaSource> list_sources() override { return {}; }
  std::vector<protocol::MediaSource> list_windows() override { return {}; }
  CaptureResult<FramePtr> capture_frame(std::string_view, const StreamOptions&) override { return nullptr; }

  std::deque<Stream> streams;
  bool refuses = false;
};

class SharedCaptureTest : public ::testing::Test {
 protected:
  std::optional<CaptureSubscription> subscribe(Viewer& viewer, const StreamOptions& options = {}) {
    return must(capture_.subscribe("display:1", options, viewer.sink()));
  }
  ScriptedBackend::Stream& stream() { return backend_.streams.back(); }
  Arbitrated running_with() { return {stream().options.max_output, stream().options.fps}; }

  ScriptedBackend backend_;
  SharedCapture capture_{backend_};
  Viewer first_, second_;
};

TEST_F(SharedCaptureTest, StreamRunsWithTheMostThatAnyoneWishesAndEndsWithTheLast) {
  auto wide = subscribe(first_, {.exclude_windows = {9}, .max_output = {{1920, 600}}, .fps = 30});
  auto tall = subscribe(second_, {.max_output = {{1280, 1080}}, .fps = 60, .format = CaptureFormat::bgra});
  EXPECT_EQ(running_with(), (Arbitrated{{{1920, 1080}}, 60}));
  EXPECT_EQ(stream().options.format, CaptureFormat::nv12);
  EXPECT_THAT(stream().options.exclude_windows, ElementsAre(9));
  EXPECT_FALSE(backend_.streams.front().running());

  EXPECT_EQ(tall->retarget(std::nullopt, 0), (Arbitrated{std::nullopt, 30}));
  const std::size_t started = backend_.streams.size();
  tall->retarget(std::nullopt, 20);
  EXPECT_EQ(backend_.streams.size(), started);

  tall.reset();
  EXPECT_EQ(running_with(), (Arbitrated{{{1920, 600}}, 30}));
  wide.reset();
  EXPECT_FALSE(stream().running());
}

TEST_F(SharedCaptureTest, ReplacedStreamDoesNotHaveTheLastWord) {
  auto subscription = subscribe(first_);
  ScriptedBackend::Stream& old = stream();
  old.before_ending = [&] {
    stream().send(20);
    old.send(10);
  };
  subscription->retarget(std::nullopt, 60);
  subscription.reset();
  EXPECT_EQ(first_.latest()->width, 20);
}

TEST_F(SharedCaptureTest, SlowConsumerLosesOldFramesAndDelaysNobody) {
  std::latch entered(1), released(1);
  std::vector<std::uint32_t> seen;
  std::optional slow = must(capture_.subscribe("display:1", {}, [&](const FramePtr& frame) {
    if (seen.empty()) entered.count_down();
    seen.push_back(frame->width);
    released.wait();
    return true;
  }));
  const auto quick = subscribe(first_);

  stream().send(1);
  entered.wait();
  for (std::uint32_t width = 2; width <= 20; ++width) stream().send(width);
  EXPECT_TRUE(first_.sees_size({20, 2}));
  released.count_down();
  slow.reset();
  EXPECT_THAT(seen, ElementsAre(1, 13, 14, 15, 16, 17, 18, 19, 20));
}

TEST_F(SharedCaptureTest, FailedStartLeavesNothingAndFailedRestartChangesNothing) {
  backend_.refuses = true;
  EXPECT_EQ(capture_.subscribe("display:1", {}, first_.sink()).error().kind, CaptureError::Kind::permission);
  backend_.refuses = false;
  auto subscription = subscribe(first_, {.fps = 30});

  backend_.refuses = true;
  EXPECT_EQ(subscription->retarget(std::nullopt, 60), (Arbitrated{std::nullopt, 30}));
  stream().send(4);
  EXPECT_TRUE(first_.sees_size({4, 2}));
}

TEST_F(SharedCaptureTest, SubscriptionToAnEndedStreamCannotDisturbItsSuccessor) {
  auto stale = subscribe(first_);
  stream().send(4);
  stream().sink.exchange({});
  EXPECT_TRUE(stale->source_ended());

  const auto fresh = subscribe(second_);
  EXPECT_EQ(stale->retarget(std::nullopt, 60), std::nullopt);
  stale.reset();
  EXPECT_EQ(backend_.streams.size(), 2);
  EXPECT_FALSE(fresh->source_ended());
  stream().send(6);
  EXPECT_TRUE(second_.sees_size({6, 2}));
  EXPECT_EQ(second_.frames(), 1);
}

}  // namespace
}  // namespace velnor::capture
