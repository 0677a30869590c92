#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "platform/input.hpp"

namespace velnor::input {

/// One record of a recording's mouse events. The position is in the capture's pixels.
struct MouseRecord {
  double at_secs = 0;
  std::optional<protocol::Button> button;
  protocol::Actor by{};
  std::optional<std::int64_t> clicks;
  std::optional<std::int64_t> dx;
  std::optional<std::int64_t> dy;
  platform::MouseEventKind kind{};
  std::vector<std::string> mods;
  /// How many wheel events were folded into it.
  std::optional<std::uint32_t> ticks;
  std::int32_t x = 0;
  std::int32_t y = 0;
  JSON_FIELDS_SNAKE(at_secs, button, by, clicks, dx, dy, kind, (mods, if_not_empty), ticks, x, y)
};

/// The clicks and scrolls inside a recorded area. A run of wheel events becomes one record.
class EventLog {
 public:
  static constexpr std::size_t kMaxRecords = 20'000;

  /// `area`, in global points, is captured at this size in pixels.
  EventLog(const Rect& area, std::uint32_t width, std::uint32_t height)
      : area_(area), frame_{0, 0, 1.0 * width, 1.0 * height} {}

  void push(const platform::MouseEvent& event, double seconds);
  /// What is written so far; a burst of wheel events still going on is not.
  const std::vector<MouseRecord>& records() const { return records_; }
  std::vector<MouseRecord> finish() &&;

 private:
  struct Burst {
    MouseRecord record;
    double last_secs = 0;
    double dx = 0;
    double dy = 0;

    bool goes_on_with(const platform::MouseEvent& event, double seconds) const;
  };

  void fold(MouseRecord record, const platform::MouseEvent& event);
  void end_burst();
  void write(MouseRecord record);

  Rect area_;
  Rect frame_;
  std::vector<MouseRecord> records_;
  std::optional<Burst> burst_;
  bool full_ = false;
};

}  // namespace velnor::input
