#include "drawing/color_sampler.hpp"

#include <algorithm>
#include <cmath>

#include "base/thread.hpp"
#include "capture/source_id.hpp"
#include "drawing/log.hpp"
#include "drawing/payloads.hpp"
#include "hub/events.hpp"

namespace velnor::drawing {
namespace {

constexpr std::string_view kPrefix = "color-sampler:";
constexpr std::string_view kPage = "overlay-sampler.html";

unsigned byte_of(double component) {
  return static_cast<unsigned>(std::min(std::round(std::clamp(component, 0.0, 1.0) * 255.0), 255.0));
}

}  // namespace

std::string sampled_color(double red, double green, double blue) {
  return fmt::format("#{:02x}{:02x}{:02x}", byte_of(red), byte_of(green), byte_of(blue));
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
    window.send("color-sampler:opened", json::Raw{});
    // Escape reaches the display that the pointer is on.
    if (!pointer || display.bounds.contains(*pointer)) window.set_takes_keys(true);
  }
}

void ColorSampler::cancel() { hide(); }

/// The windows stay, hidden, so that the sampler opens at once the next time.
void ColorSampler::hide() {
  for (const auto& [label, window] : windows_) {
    window->set_takes_keys(false);
    window->hide();
  }
}

void ColorSampler::pick(std::string_view window, Point at) {
  const auto found = windows_.find(window);
  if (!window.starts_with(kPrefix) || found == windows_.end() || !found->second->visible()) return;
  const std::string display(window.substr(kPrefix.size()));
  hide();
  // One grab at a time; a click while one is read waits for it.
  reading_ = start_thread("color-sampler", [this, display, at](std::stop_token) { read(display, at); });
}

void ColorSampler::read(std::string display, Point at) {
  const std::optional<Rect> rect = geometry_.display_rect(display);
  if (!rect || rect->empty()) return;
  auto frame = backend_.capture_frame(display, {.fps = 1, .format = capture::CaptureFormat::bgra});
  if (!frame) {
    kDrawLog.warn("color sampler: {} can't be read: {}", display, frame.error().text());
    return;
  }
  const capture::RawFrame& picture = **frame;
  const auto column = static_cast<std::int64_t>(at.x * picture.width / rect->width);
  const auto row = static_cast<std::int64_t>(at.y * picture.height / rect->height);
  if (column < 0 || row < 0 || column >= picture.width || row >= picture.height) return;
  const std::uint8_t* pixel = picture.bytes.data() + row * picture.stride() + column * 4;
  const std::string color = sampled_color(pixel[2] / 255.0, pixel[1] / 255.0, pixel[0] / 255.0);
  hub_.events().emit("controls-hud:sampled-color", SampledColor{color});
}

}  // namespace velnor::drawing
