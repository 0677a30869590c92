#include "ax/attach/poses.hpp"

#include <unistd.h>

#include <set>
#include <thread>

#include "ax/log.hpp"
#include "ax/paths.hpp"
#include "ax/screen.hpp"
#include "capture/regions.hpp"
#include "capture/regions/windows.hpp"
#include "capture/source_id.hpp"

namespace velnor::ax::attach {
namespace {

/// A target's application that takes longer over a frame is taken to be busy this time.
constexpr Duration kReadTimeout = 30ms;

using Status = platform::AxFrameRead::Status;

bool overlaps_strictly(const Rect& a, const Rect& b) {
  return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

protocol::Frame moved_with(const CachedPose& cached, const Rect& window) {
  auto frame = cached.frame;
  frame[0] += window.x - cached.window_origin.x;
  frame[1] += window.y - cached.window_origin.y;
  return frame;
}

std::vector<protocol::Frame> to_frames(const std::vector<Rect>& rects) {
  std::vector<protocol::Frame> frames;
  for (const Rect& rect : rects) frames.push_back(rect.to_array());
  return frames;
}

double milliseconds(Duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

}  // namespace

Screen::Screen(std::vector<platform::WindowInfo> windows) : windows_(std::move(windows)) {
  for (std::size_t i = 0; i < windows_.size(); ++i) index_.try_emplace(windows_[i].number, i);
}

std::optional<std::size_t> Screen::index_of(std::string_view id) const {
  const auto number = capture::window_number(id);
  if (!number) return std::nullopt;
  const auto found = index_.find(*number);
  if (found == index_.end()) return std::nullopt;
  return found->second;
}

std::optional<std::vector<Rect>> clip_in_front(const Screen& screen, std::size_t index, int own_pid) {
  const Rect& rect = screen.windows()[index].bounds;
  std::vector<Rect> occluders;
  for (std::size_t i = 0; i < index && occluders.size() < kMaxOccluders; ++i) {
    const auto& window = screen.windows()[i];
    if (capture::regions::is_ordinary(window, own_pid) && overlaps_strictly(window.bounds, rect))
      occluders.push_back(window.bounds);
  }
  if (occluders.empty()) return std::nullopt;
  return capture::subtract_rects(rect, occluders);
}

bool moved_only(const Rect& before, const Rect& now) {
  const bool same_size = std::abs(now.width - before.width) < 0.5 && std::abs(now.height - before.height) < 0.5;
  return same_size && std::max(std::abs(now.x - before.x), std::abs(now.y - before.y)) >= 0.5;
}

struct Attach::Window {
  bool found = false;
  Rect rect;
};

struct Attach::Read {
  std::string id;
  std::optional<Anchor> anchor;
  Status status = Status::gone;
  Rect frame;
  bool re_resolved = false;
};

void Attach::read_group(const std::string& source, int pid, std::vector<Read>& reads) const {
  // The anchored elements are asked all together, one batch for each scale.
  std::set<double> scales;
  for (const Read& read : reads) {
    if (read.anchor) scales.insert(read.anchor->scale);
  }
  auto app = scales.empty() || pid == 0 ? nullptr : desktop_.accessibility.open(pid, kReadTimeout);
  for (const double scale : scales) {
    if (!app) break;
    app->set_scale(scale);
    std::vector<Read*> batch;
    std::vector<AxElement> elements;
    for (Read& read : reads) {
      if (read.anchor && read.anchor->scale == scale) {
        batch.push_back(&read);
        elements.push_back(read.anchor->element);
      }
    }
    const auto frames = app->frames(elements);
    for (std::size_t i = 0; i < batch.size(); ++i) {
      batch[i]->status = frames[i].status;
      batch[i]->frame = frames[i].frame;
      // An element that is gone may only have been made anew: it is looked for again.
      if (frames[i].status == Status::gone) batch[i]->anchor.reset();
    }
  }
  std::vector<Read*> lookups;
  std::vector<std::string> ids;
  for (Read& read : reads) {
    if (read.anchor && app) continue;
    read.anchor.reset();
    read.re_resolved = true;
    read.status = Status::gone;
    lookups.push_back(&read);
    ids.push_back(read.id);
  }
  if (lookups.empty()) return;
  node_elements(desktop_, source, ids, [&](Located& window, auto elements) {
    std::vector<AxElement> batch;
    for (const auto& [index, element] : elements) batch.push_back(element);
    const auto frames = window.app->frames(batch);
    for (std::size_t i = 0; i < elements.size(); ++i) {
      Read& read = *lookups[elements[i].first];
      read.status = frames[i].status;
      read.frame = frames[i].frame;
      read.anchor = Anchor{elements[i].second, pid, window.scale};
    }
  });
}

Poses Attach::poses(const std::string& source, const std::vector<std::string>& ids, PoseOptions options) {
  const Instant start = clock_.now();
  const Screen screen(desktop_.geometry.onscreen_windows());
  const bool on_display = !capture::is_window_source(source);
  const int own_pid = getpid();

  std::map<std::string_view, Window> windows;
  std::map<std::string_view, std::optional<std::vector<Rect>>> clips;
  for (const std::string& id : ids) {
    const auto key = window_key(source, id);
    if (windows.contains(key)) continue;
    Window& window = windows[key];
    const auto index = screen.index_of(key);
    if (index) {
      window = {true, screen.windows()[*index].bounds};
    } else if (const auto info = desktop_.geometry.window_info(key)) {
      window = {true, info->bounds};
    }
    auto& clip = clips[key];
    if (!on_display || !window.found) continue;
    clip = index ? clip_in_front(screen, *index, own_pid) : desktop_.geometry.visible_region(key, window.rect);
  }

  std::set<std::string_view> moved;
  {
    const auto prefix = key_prefix(source);
    const std::lock_guard lock(windows_mutex_);
    for (const auto& [key, window] : windows) {
      if (!window.found) continue;
      auto [it, added] = window_seen_.try_emplace(prefix + std::string(key), window.rect);
      if (!added && moved_only(std::exchange(it->second, window.rect), window.rect)) moved.insert(key);
    }
    for (auto it = window_seen_.lower_bound(prefix); it != window_seen_.end() && it->first.starts_with(prefix);) {
      const bool looked_up = windows.contains(std::string_view(it->first).substr(prefix.size()));
      it = looked_up ? std::next(it) : window_seen_.erase(it);
    }
  }
  const Instant now = clock_.now();

  std::map<std::string, protocol::Frame, std::less<>> results;
  std::set<std::string_view> busy;
  std::map<int, std::vector<Read>> groups;
  std::size_t elements = 0;
  {
    const std::lock_guard anchors(anchors_mutex_);
    const std::lock_guard poses(poses_mutex_);
    for (const std::string& id : ids) {
      if (is_bare_window(id)) continue;
      ++elements;
      const auto key = window_key(source, id);
      const Window& window = windows[key];
      const auto attach = attach_key(source, id);
      const auto cached = pose_cache_.find(attach);
      if (window.found && cached != pose_cache_.end() &&
          (now - cached->second.read_at < options.cache_max_age || moved.contains(key))) {
        results[id] = moved_with(cached->second, window.rect);
        continue;
      }
      const auto index = screen.index_of(key);
      const int pid = index ? screen.windows()[*index].pid.value_or(0) : 0;
      Read read{.id = id};
      if (const auto anchor = anchors_.find(attach); anchor != anchors_.end()) {
        read.anchor = std::move(anchor->second);
        anchors_.erase(anchor);
      }
      groups[pid].push_back(std::move(read));
    }
  }

  if (!groups.empty()) {
    std::vector<std::jthread> readers;
    for (auto& group : groups)
      readers.emplace_back([this, &source, &group] { read_group(source, group.first, group.second); });
  }

  // A frame is kept with the window's origin of the same moment. Where the window moved while its application was
  // asked, the frames may come from either place, so they are used but not kept.
  std::set<std::string_view> shifted;
  {
    std::set<std::string_view> checked;
    for (const auto& [pid, reads] : groups) {
      for (const Read& read : reads) {
        const auto key = window_key(source, read.id);
        if (read.status != Status::read || !windows[key].found || !checked.insert(key).second) continue;
        const auto after = desktop_.geometry.window_info(key);
        if (!after || after->bounds != windows[key].rect) shifted.insert(key);
      }
    }
  }

  std::size_t reads_made = 0, resolved = 0;
  {
    const std::lock_guard anchors(anchors_mutex_);
    const std::lock_guard poses(poses_mutex_);
    for (auto& [pid, reads] : groups) {
      for (Read& read : reads) {
        ++reads_made;
        resolved += read.re_resolved;
        const auto attach = attach_key(source, read.id);
        const auto key = window_key(source, read.id);
        const Window& window = windows[key];
        if (read.status == Status::read) {
          results[read.id] = read.frame.to_array();
          if (window.found && !shifted.contains(key))
            pose_cache_[attach] = {read.frame.to_array(), Point{window.rect.x, window.rect.y}, now};
        } else if (read.status == Status::busy) {
          const auto cached = pose_cache_.find(attach);
          if (cached != pose_cache_.end() && window.found)
            results[read.id] = moved_with(cached->second, window.rect);
          else
            busy.insert(read.id);
        } else {
          pose_cache_.erase(attach);
        }
        if (read.anchor)
          anchors_.insert_or_assign(attach, *std::move(read.anchor));
        else
          anchors_.erase(attach);
      }
    }
  }

  Poses out;
  for (const std::string& id : ids) {
    const auto key = window_key(source, id);
    if (is_bare_window(id)) {
      if (const Window& window = windows[key]; window.found)
        out.poses.push_back({id, window.rect.to_array(), clips[key].transform(to_frames)});
      else
        out.gone.push_back(id);
    } else if (const auto result = results.find(id); result != results.end()) {
      out.poses.push_back({id, result->second, clips[key].transform(to_frames)});
    } else if (!busy.contains(id)) {
      out.gone.push_back(id);
    }
  }

  const Duration elapsed = clock_.now() - start;
  if (elapsed >= options.budget && logging::worth_saying("attach-overrun", 1s)) {
    kLog.warn(
        "attach: pose read overran its {:.0f}ms tick — {:.0f}ms for {} targets ({} elements, {} asked over {} apps, "
        "{} resolved)",
        milliseconds(options.budget), milliseconds(elapsed), ids.size(), elements, reads_made, groups.size(), resolved);
  }
  return out;
}

}  // namespace velnor::ax::attach
