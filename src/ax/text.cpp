#include "ax/text.hpp"

#include <limits>

#include "ax/log.hpp"

namespace velnor::ax {
namespace {

std::optional<Located> focused_element(const Desktop& desktop, std::string_view source) {
  const auto pid = desktop.geometry.window_pid(source);
  if (!pid) return std::nullopt;
  auto window = open_window(desktop, source);
  auto focused = window ? window->app->focused_element(window->element) : std::nullopt;
  if (!focused) {
    kLog.debug("no AX focused element in pid {} for {}", *pid, source);
    return std::nullopt;
  }
  return Located{std::move(window->app), std::move(*focused), window->scale};
}

}  // namespace

bool insert_text(const Desktop& desktop, std::string_view source, std::string_view text) {
  const auto field = text.empty() ? std::nullopt : focused_element(desktop, source);
  if (!field) return false;
  constexpr platform::TextRange kAtEnd{std::numeric_limits<std::size_t>::max(), 0};
  const auto range = field->app->selected_range(field->element).value_or(kAtEnd);
  return field->app->replace_text(field->element, range, text).has_value();
}

bool delete_backward(const Desktop& desktop, std::string_view source) {
  const auto field = focused_element(desktop, source);
  auto range = field ? field->app->selected_range(field->element) : std::nullopt;
  if (!range) return false;
  if (range->length == 0) {
    if (range->location == 0) return true;
    range = {range->location - 1, 1};
  }
  return field->app->replace_text(field->element, *range, "").has_value();
}

std::optional<std::string> window_document_url(const Desktop& desktop, std::string_view source) {
  const auto window = window_elements(desktop, source);
  return window ? window->app->document_url(window->element) : std::nullopt;
}

}  // namespace velnor::ax
