#include "ax/focus.hpp"

#include "base/text.hpp"
#include "capture/source_id.hpp"

namespace velnor::ax {
namespace {

constexpr Duration kSelectionTimeout = 250ms;
constexpr std::size_t kSelectionChars = 200'000;

struct Focused {
  AxInfo info;
  std::optional<int> pid;
};

std::optional<Focused> system_wide_focus(const Desktop& desktop) {
  const auto source = desktop.geometry.windows().active().transform(capture::window_source);
  const auto window = source ? window_elements(desktop, *source) : std::nullopt;
  const auto element = window ? window->app->focused_element(window->element) : std::nullopt;
  if (!element) return std::nullopt;
  AxInfo info = window->app->inspect(*element, AxDetail::shape);
  if (!info.focused) return std::nullopt;
  return Focused{std::move(info), desktop.geometry.window_pid(*source)};
}

bool is_text_field(const AxInfo& info) {
  return info.role == "AXTextField" || info.role == "AXTextArea" || info.role == "AXComboBox";
}

}  // namespace

hub::FocusInfo focused_text_field(const Desktop& desktop) {
  const auto focused = system_wide_focus(desktop);
  if (!focused || !is_text_field(focused->info)) return {};
  return {.focused = true, .frame = focused->info.frame, .pid = focused->pid};
}

bool focused_takes_text(const Desktop& desktop) {
  const auto focused = system_wide_focus(desktop);
  return focused && (is_text_field(focused->info) || focused->info.editable);
}

std::optional<FocusedSelection> focused_selection(const Desktop& desktop, int pid) {
  const auto windows = desktop.geometry.onscreen_windows();
  const auto front = std::ranges::find_if(
      windows, [&](const auto& w) { return w.pid == pid && w.layer == platform::WindowLayer::normal; });
  if (front == windows.end()) return std::nullopt;
  const auto window = window_elements(desktop, capture::window_source(front->number), kSelectionTimeout);
  const auto element = window ? window->app->focused_element(window->element) : std::nullopt;
  const auto range = element ? window->app->selected_range(*element) : std::nullopt;
  if (!range) return std::nullopt;
  auto selected = window->app->read_text(*element, {range->location, std::min(range->length, kSelectionChars)});
  if (!selected || text::trim(*selected).empty()) return std::nullopt;
  return FocusedSelection{.text = std::move(*selected),
                          .document = window->app->document_url(window->element),
                          .window_title = front->title,
                          .app_title = front->app};
}

}  // namespace velnor::ax
