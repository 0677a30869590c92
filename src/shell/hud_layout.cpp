#include "shell/hud_layout.hpp"

#include <algorithm>

namespace velnor::shell::hud {

namespace {

constexpr std::string_view kSubPanel = "::";
constexpr std::string_view kDisplayPrefix = "display:";

}  // namespace

Result<> Follow::json_read(const json::Node& node) {
  if (const auto flag = node.boolean()) {
    mode = *flag ? FollowMode::drawing : FollowMode::off;
    return {};
  }
  if (const auto number = node.integer(INT64_MIN, INT64_MAX)) {
    if (*number < 0 || *number >= static_cast<std::int64_t>(kEnumNames<FollowMode>.size())) {
      return fail("invalid value: {}, expected a follow mode from 0 to 2", *number);
    }
    mode = static_cast<FollowMode>(*number);
    return {};
  }
  if (const auto name = node.string()) {
    const auto found = std::ranges::find(kEnumNames<FollowMode>, *name);
    if (found != kEnumNames<FollowMode>.end()) {
      mode = static_cast<FollowMode>(found - kEnumNames<FollowMode>.begin());
      return {};
    }
  }
  return fail("data did not match any variant of untagged enum LegacyOrMode");
}

void Follow::json_write(json::Writer& writer) const { writer.string(kEnumNames<FollowMode>[std::to_underlying(mode)]); }

FollowMode default_follow(std::string_view label) {
  return label == kControlsPanel ? FollowMode::always : FollowMode::off;
}

HudLayout default_layout(std::string_view label) { return {.follow = {default_follow(label)}}; }

std::string layout_key(std::string_view label, const std::optional<std::string>& panel_id) {
  std::string key(label);
  if (panel_id) key.append(kSubPanel).append(*panel_id);
  return key;
}

bool is_sub_panel(std::string_view key) { return key.contains(kSubPanel); }

HudLayout merged_layout(const std::optional<HudLayout>& stored, HudLayout from_page) {
  if (stored) {
    from_page.display = stored->display;
    from_page.follow = stored->follow;
  }
  return from_page;
}

Layouts read_layouts(std::string_view text) {
  auto read = json::read<Layouts>(text);
  return read ? std::move(*read) : Layouts{};
}

std::string write_layouts(const Layouts& layouts) { return json::write(layouts, json::Style::pretty); }

bool follows_now(FollowMode mode, std::optional<int> drawing_posture) {
  return mode == FollowMode::always || (mode == FollowMode::drawing && drawing_posture.value_or(0) >= 2);
}

std::vector<std::pair<std::string, FollowMode>> following(const Pins& pins, const Layouts& layouts,
                                                          const std::set<std::string, std::less<>>& dragging) {
  std::vector<std::pair<std::string, FollowMode>> list;
  const auto listed = [&](std::string_view label) {
    return std::ranges::find(list, label, [](const auto& entry) { return std::string_view(entry.first); }) !=
           list.end();
  };
  for (const auto& [key, layout] : layouts) {
    if (is_sub_panel(key) || layout.follow.mode == FollowMode::off || pins.contains(key)) continue;
    list.emplace_back(key, layout.follow.mode);
  }
  if (!layouts.contains(kControlsPanel) && !pins.contains(kControlsPanel)) {
    list.emplace_back(kControlsPanel, FollowMode::always);
  }
  for (const auto& label : dragging) {
    if (pins.contains(label) || listed(label)) continue;
    list.emplace_back(label, FollowMode::always);
  }
  return list;
}

std::optional<std::string> chosen_display(const std::optional<std::string>& pin,
                                          const std::optional<std::string>& asked,
                                          const std::optional<std::string>& parked) {
  const auto& first = pin ? pin : asked ? asked : parked;
  if (!first || !is_display_id(*first)) return std::nullopt;
  return first;
}

bool is_display_id(std::string_view id) { return id.starts_with(kDisplayPrefix); }

}  // namespace velnor::shell::hud
