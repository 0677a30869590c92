#pragma once

#include <algorithm>

#include "capture/backend.hpp"
#include "platform/displays.hpp"
#include "platform/windows.hpp"

/// Arrangements that X can't give, such as a display with two pixels to the point, for testing rules.
namespace velnor::testing {

struct FakeDisplays final : platform::Displays {
  std::vector<platform::DisplayInfo> list() override { return all; }
  std::string name(platform::DisplayNumber) override { return " "; }
  Result<Subscription> watch(std::function<void()>) override { return Subscription(); }

  std::vector<platform::DisplayInfo> all;
};

struct FakeWindows final : platform::Windows {
  std::vector<platform::WindowInfo> list() override { return all; }
  std::optional<platform::WindowInfo> find(platform::WindowNumber window) override {
    const auto found = std::ranges::find(all, window, &platform::WindowInfo::number);
    return found == all.end() ? std::nullopt : std::optional(*found);
  }
  std::optional<platform::WindowNumber> active() override { return std::nullopt; }
  void restore(platform::WindowNumber) override {}
  void move(platform::WindowNumber, Point) override {}
  bool activate(platform::WindowNumber) override { return false; }
  Result<Subscription> watch(std::function<void(platform::AppChange)>) override { return Subscription(); }

  /// Puts an ordinary window behind the others.
  platform::WindowInfo& add(platform::WindowNumber number, const Rect& bounds) {
    return all.emplace_back(
        platform::WindowInfo{.number = number, .bounds = bounds, .frame = bounds, .on_screen = true});
  }

  std::vector<platform::WindowInfo> all;
};

/// Lists the displays given, and captures nothing.
struct FakeCaptureBackend final : capture::CaptureBackend {
  explicit FakeCaptureBackend(std::vector<protocol::MediaSource> listed = {}) : displays(std::move(listed)) {}

  capture::CapturePermission permission() override { return {}; }
  bool request_permission() override { return true; }
  std::vector<protocol::MediaSource> list_sources() override { return displays; }
  std::vector<protocol::MediaSource> list_windows() override { return {}; }
  capture::CaptureResult<std::jthread> start_raw_stream(std::string_view, const capture::StreamOptions&,
                                                        capture::FrameSink) override {
    return std::unexpected(capture::CaptureError{capture::CaptureError::Kind::unavailable});
  }
  capture::CaptureResult<capture::FramePtr> capture_frame(std::string_view, const capture::StreamOptions&) override {
    return std::unexpected(capture::CaptureError{capture::CaptureError::Kind::unavailable});
  }

  std::vector<protocol::MediaSource> displays;
};

}  // namespace velnor::testing
