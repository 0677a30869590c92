#include "drawing/color_sampler.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "base/guarded.hpp"
#include "base/thread.hpp"
#include "capture/source_id.hpp"
#include "drawing/log.hpp"
#include "drawing/payloads.hpp"
#include "hub/events.hpp"

namespace velnor::drawing {
namespace {

constexpr std::string_view kPrefix = "color-sampler:";
constexpr std::string_view kPage = "overlay-sampler.html";
constexpr std::string_view kLoupeLabel = "color-sampler-loupe";
constexpr std::string_view kLoupePage = "overlay-sampler-loupe.html";
/// The label's room beside the crosshair: the crosshair's reach and the gap, then the label itself.
constexpr double kLabelReach = kLoupeWidth / 2;
constexpr double kLabelDrop = kLoupeHeight / 2;
/// The pointer is read once a frame; the displays at most this often, and only when they change.
constexpr auto kTick = std::chrono::milliseconds(16);
constexpr std::uint32_t kDisplayReads = 30;

unsigned byte_of(double component) {
  return static_cast<unsigned>(std::min(std::round(std::clamp(component, 0.0, 1.0) * 255.0), 255.0));
}

}  // namespace

std::string sampled_color(double red, double green, double blue) {
  return fmt::format("#{:02x}{:02x}{:02x}", byte_of(red), byte_of(green), byte_of(blue));
}

std::optional<std::string> color_at(const capture::RawFrame& picture, const Rect& display, Point at) {
  if (picture.format != capture::CaptureFormat::bgra || display.empty()) return std::nullopt;
  const auto column = static_cast<std::int64_t>(std::floor(at.x * picture.width / display.width));
  const auto row = static_cast<std::int64_t>(std::floor(at.y * picture.height / display.height));
  if (column < 0 || row < 0 || column >= picture.width || row >= picture.height) return std::nullopt;
  const auto offset = static_cast<std::size_t>(row) * picture.stride() + static_cast<std::size_t>(column) * 4;
  if (offset + 4 > picture.bytes.size()) return std::nullopt;
  const std::uint8_t* pixel = picture.bytes.data() + offset;
  return sampled_color(pixel[2] / 255.0, pixel[1] / 255.0, pixel[0] / 255.0);
}

std::pair<Rect, LoupeView> place_loupe(Point at, const Rect& display) {
  const Rect frame{at.x - kLoupeWidth / 2, at.y - kLoupeHeight / 2, kLoupeWidth, kLoupeHeight};
  return {frame, {.left = at.x + kLabelReach > display.right(), .up = at.y + kLabelDrop > display.bottom()}};
}

void ColorSampler::open() {
  if (shell_) shell_->post([this] { show(); });
}

void ColorSampler::show() {
  const std::optional<Point> pointer = shell_->pointer_position();
  for (const platform::DisplayInfo& display : geometry_.displays().list()) {
    const std::string label = std::string(kPrefix) + capture::display_source(display.number);
    auto found = windows_.find(label);
    if (found == windows_.end()) {
      auto opened = shell_->open_window({.kind = platform::WindowKind::overlay,
                                         .label = label,
                                         .title = "Velnor Color Sampler",
                                         .page = std::string(kPage)});
      if (!opened) {
        kDrawLog.error("color sampler: failed to create {}: {}", label, opened.error());
        continue;
      }
      found = windows_.emplace(label, *std::move(opened)).first;
    }
    platform::PageWindow& window = *found->second;
    window.set_protected(true);
    window.set_ignores_mouse(false);
    window.set_frame(display.bounds);
    window.show_without_focus();
    window.set_level(platform::window_level::pointer);
    // Escape reaches the display that the pointer is on.
    if (!pointer || display.bounds.contains(*pointer)) window.set_takes_keys(true);
  }
  if (!loupe_) {
    auto opened = shell_->open_window({.kind = platform::WindowKind::overlay,
                                       .label = std::string(kLoupeLabel),
                                       .title = "Velnor Color Loupe",
                                       .page = std::string(kLoupePage)});
    if (opened) {
      loupe_ = *std::move(opened);
      loupe_->set_protected(true);
      loupe_->set_ignores_mouse(true);
    } else {
      kDrawLog.warn("color sampler: no loupe: {}", opened.error());
    }
  }
  if (open_) return;
  open_ = true;
  loupe_view_.reset();
  following_ = start_thread("color-sampler-follow",
                            [this, options = reading(kDisplayReads)](std::stop_token stop) { follow(stop, options); });
}

/// The sampler's windows show nothing of the screen, and the loupe would read its own crosshair.
std::vector<std::uint32_t> ColorSampler::left_out() const {
  std::vector<std::uint32_t> own = pointer_windows_ ? pointer_windows_() : std::vector<std::uint32_t>{};
  for (const auto& [label, window] : windows_) {
    if (const auto number = window->number()) own.push_back(*number);
  }
  if (loupe_) {
    if (const auto number = loupe_->number()) own.push_back(*number);
  }
  return own;
}

capture::StreamOptions ColorSampler::reading(std::uint32_t fps) const {
  return {.exclude_windows = left_out(), .with_protected = true, .fps = fps, .format = capture::CaptureFormat::bgra};
}

void ColorSampler::cancel() { hide(); }

/// The windows stay, hidden, so that the sampler opens at once the next time.
void ColorSampler::hide() {
  open_ = false;
  following_ = {};
  latest_->lock()->clear();
  for (const auto& [label, window] : windows_) {
    window->set_takes_keys(false);
    window->hide();
  }
  if (loupe_) loupe_->hide();
}

void ColorSampler::pick(std::string_view window, Point at) {
  const auto found = windows_.find(window);
  if (!window.starts_with(kPrefix) || found == windows_.end() || !found->second->visible()) return;
  const std::string display(window.substr(kPrefix.size()));
  // The colour that the loupe showed, read from the same picture, else the display's picture as it is now.
  capture::FramePtr shown;
  {
    const auto frames = latest_->lock();
    if (const auto frame = frames->find(display); frame != frames->end()) shown = frame->second;
  }
  auto options = reading(1);
  hide();
  // One grab at a time; a click while one is read waits for it.
  reading_ = start_thread("color-sampler",
                          [this, display, at, shown, options](std::stop_token) { read(display, at, shown, options); });
}

void ColorSampler::read(const std::string& display, Point at, capture::FramePtr shown,
                        const capture::StreamOptions& options) {
  const std::optional<Rect> rect = geometry_.display_rect(display);
  if (!rect || rect->empty()) return;
  if (!shown) {
    auto frame = backend_.capture_frame(display, options);
    if (!frame) {
      kDrawLog.warn("color sampler: {} can't be read: {}", display, frame.error().text());
      return;
    }
    shown = *std::move(frame);
  }
  if (const auto color = color_at(*shown, *rect, at))
    hub_.events().emit("controls-hud:sampled-color", SampledColor{*color});
}

void ColorSampler::follow(std::stop_token stop, const capture::StreamOptions& options) {
  // Each display's stream keeps its latest picture in `latest_`: one at once, then one when it changes.
  const std::shared_ptr<LatestFrames> latest = latest_;
  std::vector<std::pair<std::string, Rect>> displays;
  std::vector<std::jthread> streams;
  for (const platform::DisplayInfo& display : geometry_.displays().list()) {
    std::string source = capture::display_source(display.number);
    displays.emplace_back(source, display.bounds);
    auto stream = backend_.start_raw_stream(source, options, [latest, source](capture::FramePtr frame) {
      latest->lock()->insert_or_assign(source, std::move(frame));
      return true;
    });
    if (stream) {
      streams.push_back(*std::move(stream));
    } else {
      kDrawLog.warn("color sampler: {} can't be watched: {}", source, stream.error().text());
    }
  }
  std::optional<std::pair<Rect, LoupeView>> shown;
  while (sleep_unless_stopped(stop, kTick)) {
    const std::optional<platform::PointerSample> pointer = probe_ ? probe_->sample() : std::nullopt;
    if (!pointer) continue;
    const auto over =
        std::ranges::find_if(displays, [&](const auto& d) { return d.second.contains(pointer->position); });
    if (over == displays.end()) continue;
    const Rect& bounds = over->second;
    auto placed = place_loupe(pointer->position, bounds);
    capture::FramePtr frame;
    {
      const auto frames = latest->lock();
      if (const auto found = frames->find(over->first); found != frames->end()) frame = found->second;
    }
    if (frame)
      placed.second.color = color_at(*frame, bounds, {pointer->position.x - bounds.x, pointer->position.y - bounds.y});
    if (placed == shown) continue;
    shown = placed;
    shell_->post([this, placed] { show_loupe(placed.first, placed.second); });
  }
}

void ColorSampler::show_loupe(Rect frame, const LoupeView& view) {
  if (!open_ || !loupe_) return;
  if (view != loupe_view_) {
    loupe_->send("color-sampler:loupe", json::to_raw(view));
    loupe_view_ = view;
  }
  if (loupe_->visible()) return loupe_->move_to({frame.x, frame.y});
  loupe_->set_frame(frame);
  loupe_->show_without_focus();
  loupe_->set_level(platform::window_level::pointer);
}

}  // namespace velnor::drawing
