#include "ax/shot.hpp"

#include <cmath>

#include "ax/log.hpp"
#include "ax/screen.hpp"
#include "ax/snapshots.hpp"
#include "ax/walk.hpp"
#include "base/thread.hpp"
#include "capture/regions/windows.hpp"

namespace velnor::ax::shot {
namespace {

std::int64_t saturated(double value) {
  if (!(value > static_cast<double>(std::numeric_limits<std::int64_t>::min()))) {
    return std::isnan(value) ? 0 : std::numeric_limits<std::int64_t>::min();
  }
  if (value >= static_cast<double>(std::numeric_limits<std::int64_t>::max()))
    return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(value);
}

}  // namespace

std::array<std::int64_t, 4> pixel_box(const Rect& rect, const ImageMap& map) {
  const double sx = map.width / map.area.width;
  const double sy = map.height / map.area.height;
  const std::int64_t x = saturated(std::floor((rect.x - map.area.x) * sx));
  const std::int64_t y = saturated(std::floor((rect.y - map.area.y) * sy));
  return {x, y, saturated(std::ceil((rect.right() - map.area.x) * sx)) - x,
          saturated(std::ceil((rect.bottom() - map.area.y) * sy)) - y};
}

bool shows(const Rect& frame, const Rect& area, std::span<const Rect> occluders) {
  const auto on_area = intersect(frame, area);
  return on_area && capture::regions::visible_area(*on_area, occluders) > 0;
}

UiNode build(const protocol::AxNode& node, std::array<std::int64_t, 4> bbox, bool covered,
             std::vector<UiNode> children) {
  return {.id = node.id,
          .role = node.role,
          .subrole = node.subrole,
          .identifier = node.identifier,
          .label = node.label,
          .value = node.value,
          .value_len = node.value_len,
          .min = node.min,
          .max = node.max,
          .bbox = bbox,
          .actions = node.actions,
          .enabled = node.enabled,
          .focused = node.focused,
          .selected = node.selected,
          .covered = covered,
          .children = std::move(children)};
}

std::optional<UiNode> convert(const protocol::AxNode& node, const ImageMap& map, const Rect& area,
                              std::span<const Rect> occluders) {
  std::vector<UiNode> children;
  for (const protocol::AxNode& child : node.children) {
    if (auto kept = convert(child, map, area, occluders)) children.push_back(std::move(*kept));
  }
  if (node.frame) {
    const Rect frame = std::make_from_tuple<Rect>(*node.frame);
    const bool visible = shows(frame, area, occluders);
    if (!visible && children.empty()) return std::nullopt;
    return build(node, pixel_box(frame, map), !visible, std::move(children));
  }
  if (children.empty()) return std::nullopt;
  return build(node, {0, 0, 0, 0}, true, std::move(children));
}

struct Job::State {
  std::mutex mutex;
  std::condition_variable_any delivered;
  bool sent = false;
  bool settled = false;
  bool waiting = false;
  std::optional<UiPass> pass;
};

Job::Job() : state_(std::make_shared<State>()) {}

std::optional<UiPass> Job::wait(std::stop_token stop) const {
  std::unique_lock lock(state_->mutex);
  if (state_->waiting || state_->settled) {
    state_->delivered.wait(lock, stop, [&] { return state_->settled; });
    return state_->settled ? state_->pass : std::nullopt;
  }
  state_->waiting = true;
  if (!state_->delivered.wait_for(lock, stop, kWaitLimit, [&] { return state_->sent; })) {
    if (!stop.stop_requested()) kLog.warn("AX shot: gave up waiting after {}s", kWaitLimit.count());
    state_->pass.reset();
  }
  state_->settled = true;
  state_->delivered.notify_all();
  return state_->pass;
}

void Job::deliver(std::optional<UiPass> pass) const {
  {
    const std::scoped_lock lock(state_->mutex);
    if (state_->settled || state_->sent) return;
    state_->sent = true;
    state_->pass = std::move(pass);
  }
  state_->delivered.notify_all();
}

UiPasses::UiPasses(Desktop desktop, Snapshots& snapshots)
    : desktop_(desktop),
      snapshots_(snapshots),
      worker_(start_thread("capture-ax", [this](std::stop_token stop) { run(stop); })) {}

UiPasses::~UiPasses() {
  worker_.request_stop();
  wake_.notify_all();
}

std::optional<Job> UiPasses::begin(std::string_view source, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return std::nullopt;
  const auto area = desktop_.geometry.source_rect(source);
  if (!area || area->empty()) return std::nullopt;
  std::vector<Target> targets;
  if (source.starts_with("window:")) {
    const auto names = capture::regions::window_names(desktop_.geometry, source);
    targets.push_back({.source = std::string(source),
                       .app = names ? names->app : "Window",
                       .title = names ? names->title : std::nullopt,
                       .rect = *area});
  } else {
    targets = targets_on_display(desktop_, source);
  }
  if (targets.empty()) return std::nullopt;
  auto work = std::make_shared<Work>(Work{std::move(targets), {*area, width, height}, Job()});
  {
    const std::scoped_lock lock(mutex_);
    queue_.push_back(work);
  }
  wake_.notify_all();
  return work->job;
}

void UiPasses::run(std::stop_token stop) {
  while (true) {
    std::shared_ptr<Work> work;
    {
      std::unique_lock lock(mutex_);
      if (!wake_.wait(lock, stop, [&] { return !queue_.empty(); })) break;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    work->job.deliver(pass_of(*work));
  }
  // What is left gets no pass, so that nobody waits for it.
  const std::scoped_lock lock(mutex_);
  for (const auto& left : queue_) left->job.deliver(std::nullopt);
}

std::optional<UiPass> UiPasses::pass_of(const Work& work) {
  const auto started = std::chrono::steady_clock::now();
  UiPass pass{.engine = std::string(kEngine)};
  for (const Target& target : work.targets) {
    auto tree = window_walk(desktop_, target.source, "", Budget{.limit = 5000});
    if (!tree) continue;
    snapshots_.offer(target.source, *tree);
    auto root = convert(*tree, work.map, work.map.area, target.occluders);
    if (!root) continue;
    pass.windows.push_back({.id = target.source,
                            .app = target.app,
                            .title = target.title,
                            .bbox = pixel_box(target.rect, work.map),
                            .root = std::move(*root)});
  }
  kLog.info("AX shot: {} of {} windows in {:.1f}ms", pass.windows.size(), work.targets.size(),
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
  if (pass.windows.empty()) return std::nullopt;
  return pass;
}

}  // namespace velnor::ax::shot
