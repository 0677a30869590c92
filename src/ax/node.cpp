#include "ax/node.hpp"

#include <cmath>

#include "base/text.hpp"
#include "base/utility.hpp"

namespace velnor::ax {
namespace {

using platform::AxInfo;

constexpr std::size_t kLabelChars = 128;
constexpr std::string_view kEllipsis = "…";

std::optional<std::string> unless_empty(std::string text) {
  return text.empty() ? std::nullopt : std::optional(std::move(text));
}

std::string shortcut_text(const platform::AxShortcut& shortcut) {
  return fmt::format("{}{}{}{}{}", shortcut.control ? "⌃" : "", shortcut.option ? "⌥" : "", shortcut.shift ? "⇧" : "",
                     shortcut.command ? "⌘" : "", shortcut.key);
}

}  // namespace

protocol::AxNode to_node(const AxInfo& info, std::string id) {
  protocol::AxNode node;
  node.id = std::move(id);
  node.role = info.role.empty() ? "AXUnknown" : info.role;
  node.subrole = unless_empty(info.subrole);
  node.identifier = unless_empty(info.identifier);

  node.value = value_of(info);
  if (node.value && info.value_chars > AxInfo::kValueChars) {
    node.value = fmt::format("{}{}", text::first_chars(*node.value, AxInfo::kValueChars), kEllipsis);
    node.value_len = info.value_chars;
  }
  const std::string& name = info.title.empty() ? info.description : info.title;
  node.label = unless_empty(truncate_chars(name.empty() ? node.value.value_or("") : name, kLabelChars));

  if (info.role.starts_with("AXMenu")) {
    node.shortcut = info.shortcut.transform(shortcut_text);
    if (info.marked) node.checked = true;
  }
  if (info.role == "AXProgressIndicator" || info.supports("AXIncrement") || info.supports("AXDecrement")) {
    node.min = info.min;
    node.max = info.max;
  }
  node.frame = info.frame.transform(&Rect::to_array);
  node.actions = info.actions;
  node.enabled = info.enabled;
  node.focused = info.focused;
  node.selected = info.selected;
  return node;
}

std::optional<std::string> value_of(const AxInfo& info) {
  if (!info.value) return std::nullopt;
  return unless_empty(std::visit(
      Overloaded{[](bool on) -> std::string { return on ? "true" : "false"; },
                 [](double number) { return format_number(number); }, [](const std::string& text) { return text; }},
      *info.value));
}

std::string format_number(double number) {
  if (std::abs(number) < 1e15 && number == std::trunc(number)) return std::to_string(static_cast<long long>(number));
  std::string text = fmt::format("{:.4f}", number);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.ends_with('.')) text.pop_back();
  return text;
}

std::string truncate_chars(std::string_view text, std::size_t limit) {
  const std::string_view kept = text::first_chars(text, limit);
  return fmt::format("{}{}", kept, kept.size() < text.size() ? kEllipsis : "");
}

}  // namespace velnor::ax
