#include "shell/hud_shell.hpp"

#include "base/fsutil.hpp"
#include "base/logging.hpp"

namespace velnor::shell::hud {

namespace {

constexpr logging::Logger kLog{"velnor::hud"};

template <class Map>
auto find_copy(const Guarded<Map>& guarded, std::string_view key) -> std::optional<typename Map::mapped_type> {
  const auto map = guarded.lock();
  const auto found = map->find(key);
  if (found == map->end()) return std::nullopt;
  return found->second;
}

void set_member(Guarded<std::set<std::string, std::less<>>>& guarded, std::string_view label, bool member) {
  const auto set = guarded.lock();
  if (member) {
    set->emplace(label);
  } else if (const auto found = set->find(label); found != set->end()) {
    set->erase(found);
  }
}

}  // namespace

HudShell HudShell::load(const std::filesystem::path& data_folder) {
  auto path = data_folder / kFileName;
  auto text = fsutil::read_file(path);
  return HudShell(std::move(path), text ? read_layouts(*text) : Layouts{});
}

HudShell::HudShell(HudShell&& other) noexcept
    : path_(std::move(other.path_)),
      layouts_(other.layouts_.exchange({})),
      visible_(other.visible_.exchange({})),
      origins_(other.origins_.exchange({})),
      primary_scale_(other.primary_scale()),
      fitted_(other.fitted_.exchange({})),
      dragging_(other.dragging_.exchange({})),
      pins_(other.pins_.exchange({})) {}

std::optional<HudLayout> HudShell::layout(std::string_view key) const { return find_copy(layouts_, key); }

void HudShell::set_layout(std::string_view key, const HudLayout& layout) {
  const auto layouts = layouts_.lock();
  (*layouts)[std::string(key)] = layout;
  persist(*layouts);
}

void HudShell::reset_layouts() {
  const auto layouts = layouts_.lock();
  layouts->clear();
  persist(*layouts);
}

void HudShell::persist(const Layouts& layouts) const {
  // Written whole into a file beside it and moved over it, so that a crash mid-write keeps the layouts there were.
  if (auto written = fsutil::write_atomic(path_, write_layouts(layouts)); !written) {
    kLog.warn("hud-shell: persisting layouts failed: {}", written.error());
  }
}

FollowMode HudShell::follow_mode(std::string_view label) const {
  const auto stored = layout(label);
  return stored ? stored->follow.mode : default_follow(label);
}

HudLayout HudShell::with_hidden(std::string_view label, bool hidden) const {
  auto result = layout(label).value_or(default_layout(label));
  result.hidden = hidden;
  return result;
}

HudLayout HudShell::parked(std::string_view label, const std::optional<std::string>& display) const {
  auto result = layout(label).value_or(default_layout(label));
  result.display = display;
  return result;
}

std::vector<std::string> HudShell::visible_labels() const {
  const auto visible = visible_.lock();
  return {visible->begin(), visible->end()};
}

void HudShell::set_shown(std::string_view label, bool shown) { set_member(visible_, label, shown); }

Origin HudShell::origin(std::string_view label) const { return find_copy(origins_, label).value_or(Origin{}); }

std::optional<Fitted> HudShell::current_display(std::string_view label) const { return find_copy(fitted_, label); }

void HudShell::record_fit(std::string_view label, Origin origin, const std::optional<std::string>& display,
                          std::optional<double> primary_scale) {
  if (primary_scale) primary_scale_.store(*primary_scale, std::memory_order_relaxed);
  (*origins_.lock())[std::string(label)] = origin;
  (*fitted_.lock())[std::string(label)] = Fitted{display};
}

std::optional<std::string> HudShell::pin(std::string_view label) const { return find_copy(pins_, label); }

bool HudShell::pin_to(std::string_view label, std::string_view source) {
  if (!is_display_id(source)) return false;
  (*pins_.lock())[std::string(label)] = std::string(source);
  return true;
}

bool HudShell::unpin(std::string_view label) {
  const auto pins = pins_.lock();
  const auto found = pins->find(label);
  if (found == pins->end()) return false;
  pins->erase(found);
  return true;
}

void HudShell::set_dragging(std::string_view label, bool active) { set_member(dragging_, label, active); }

std::vector<std::pair<std::string, FollowMode>> HudShell::following() const {
  const auto pins = pins_.copy();
  const auto layouts = layouts_.copy();
  const auto dragging = dragging_.copy();
  return hud::following(pins, layouts, dragging);
}

std::vector<std::pair<std::string, FollowMode>> HudShell::following_shown() const {
  auto list = following();
  const auto visible = visible_.copy();
  std::erase_if(list, [&](const auto& entry) { return !visible.contains(entry.first); });
  return list;
}

}  // namespace velnor::shell::hud
