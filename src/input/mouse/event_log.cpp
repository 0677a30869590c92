#include "input/mouse/event_log.hpp"

#include "base/logging.hpp"
#include "base/numbers.hpp"
#include "input/mouse/watch.hpp"

namespace velnor::input {
namespace {

using platform::MouseEventKind;

constexpr logging::Logger kLog{"velnor::mouse_tap"};
constexpr double kBurstGapSecs = 0.15;

}  // namespace

bool EventLog::Burst::goes_on_with(const platform::MouseEvent& event, double seconds) const {
  return seconds - last_secs <= kBurstGapSecs && event.by == record.by && event.dx * dx >= 0 && event.dy * dy >= 0;
}

void EventLog::push(const platform::MouseEvent& event, double seconds) {
  if (area_.empty()) return;
  const Point pixel{(event.at.x - area_.x) / area_.width * frame_.width,
                    (event.at.y - area_.y) / area_.height * frame_.height};
  if (!frame_.contains(pixel)) return;

  MouseRecord record{.at_secs = seconds,
                     .by = event.by,
                     .kind = event.kind,
                     .mods = mods_of(event.flags),
                     .x = round_to<std::int32_t>(pixel.x),
                     .y = round_to<std::int32_t>(pixel.y)};
  if (event.kind == MouseEventKind::scroll) return fold(std::move(record), event);
  end_burst();
  record.button = event.button;
  if (event.kind == MouseEventKind::down && event.clicks > 1) record.clicks = event.clicks;
  write(std::move(record));
}

std::vector<MouseRecord> EventLog::finish() && {
  end_burst();
  return std::move(records_);
}

/// A burst has the time and the modifiers of its first event, and the position of its last.
void EventLog::fold(MouseRecord record, const platform::MouseEvent& event) {
  if (burst_ && !burst_->goes_on_with(event, record.at_secs)) end_burst();
  if (!burst_) burst_ = Burst{record};
  burst_->record.x = record.x;
  burst_->record.y = record.y;
  burst_->record.ticks = burst_->record.ticks.value_or(0) + 1;
  burst_->last_secs = record.at_secs;
  burst_->dx += event.dx;
  burst_->dy += event.dy;
}

void EventLog::end_burst() {
  auto burst = std::exchange(burst_, std::nullopt);
  if (!burst) return;
  burst->record.dx = round_to<std::int64_t>(burst->dx);
  burst->record.dy = round_to<std::int64_t>(burst->dy);
  write(std::move(burst->record));
}

void EventLog::write(MouseRecord record) {
  if (records_.size() < kMaxRecords) return records_.push_back(std::move(record));
  if (!std::exchange(full_, true)) kLog.warn("mouse-events track full at {}; later events dropped", kMaxRecords);
}

}  // namespace velnor::input
