#pragma once

#include "base/guarded.hpp"
#include "capture/backend.hpp"
#include "platform/support/test_window.hpp"
#include "support/testing.hpp"

namespace velnor::testing {

/// The colour of one pixel, in either format.
Colour colour_at(const capture::RawFrame& frame, Point point);

/// Allows for what NV12 rounds away.
bool looks_like(Colour seen, Colour expected);

template <class T>
T must(capture::CaptureResult<T> result) {
  if (!result) throw std::runtime_error(result.error().text());
  return *std::move(result);
}

/// A consumer that keeps the newest frame. It must outlive the stream that feeds it.
class Viewer {
 public:
  capture::FrameSink sink();

  /// Null before the first frame.
  capture::FramePtr latest() const { return seen_.lock()->latest; }
  std::size_t frames() const { return seen_.lock()->frames; }

  /// These wait for such a frame.
  ::testing::AssertionResult sees(Colour colour, Point point) const;
  ::testing::AssertionResult sees_size(capture::PixelSize size) const;

 private:
  struct Seen {
    capture::FramePtr latest;
    std::size_t frames = 0;
  };

  Guarded<Seen> seen_;
};

}  // namespace velnor::testing
