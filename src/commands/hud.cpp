#include "commands/hud.hpp"

namespace velnor::commands {

namespace {

using shell::hud::HudLayout;
using shell::hud::Panels;

template <class Tuple>
struct Tail;
template <class Head, class... Rest>
struct Tail<std::tuple<Head, Rest...>> {
  using type = std::tuple<std::remove_cvref_t<Rest>...>;
};

/// Like `Table::add`, with the label of the calling window as the handler's first parameter.
template <std::size_t N, class Handler>
void add_for_window(Table& table, std::string_view name, Keys<N> keys, Handler handler) {
  using Values = detail::ValuesOf<Handler>;
  static_assert(std::tuple_size_v<Values> == N + 1, "each parameter but the window needs a key");
  table.add_raw(name, [keys = std::vector<std::string_view>(keys, keys + N),
                       handler = std::move(handler)](platform::CommandCall call) {
    call.respond([&]() -> Result<json::Raw> {
      auto values = TRY(detail::read_all<typename Tail<Values>::type>(Arguments(call), keys));
      auto all = std::tuple_cat(std::make_tuple(call.window), std::move(values));
      if constexpr (std::is_void_v<decltype(std::apply(handler, std::move(all)))>) {
        std::apply(handler, std::move(all));
        return json::Raw{};
      } else {
        return detail::to_answer(std::apply(handler, std::move(all)));
      }
    }());
  });
}

template <class Handler>
void add_for_window(Table& table, std::string_view name, Handler handler) {
  table.add_raw(name, [handler = std::move(handler)](platform::CommandCall call) {
    call.respond(detail::to_answer(handler(call.window)));
  });
}

}  // namespace

void add_hud_commands(Table& table, Panels& panels) {
  add_for_window(table, "hud_get_layout", {"panelId"}, [&panels](std::string window, std::optional<std::string> id) {
    return panels.state().layout(shell::hud::layout_key(window, id));
  });
  add_for_window(table, "hud_set_layout", {"layout", "panelId"},
                 [&panels](std::string window, HudLayout layout, std::optional<std::string> id) {
                   const auto key = shell::hud::layout_key(window, id);
                   panels.apply_layout(key, shell::hud::merged_layout(panels.state().layout(key), std::move(layout)));
                 });
  table.add("hud_set_hidden", {"label", "hidden"},
            [&panels](std::string label, bool hidden) { panels.apply_hidden(label, hidden); });
  add_for_window(
      table, "hud_set_display", {"display"},
      [&panels](std::string window, std::optional<std::string> display) { panels.park_display(window, display); });
  add_for_window(table, "hud_set_ignore", {"ignore"}, [&panels](std::string window, bool ignore) {
    if (platform::PageWindow* panel = panels.find(window)) panel->set_ignores_mouse(ignore);
  });
  // The panel's controls, which take clicks while the rest of its window lets them through.
  add_for_window(table, "hud_set_input_region", {"rects"}, [&panels](std::string window, std::vector<Rect> rects) {
    if (platform::PageWindow* panel = panels.find(window)) panel->set_input_region(rects);
  });
  table.add("hud_displays", [&panels] { return panels.displays(); });
  add_for_window(table, "get_hud_follow", [&panels](std::string window) { return panels.state().follow_mode(window); });
  add_for_window(table, "set_hud_follow", {"mode"},
                 [&panels](std::string window, shell::hud::FollowMode mode) { panels.set_follow(window, mode); });
  add_for_window(
      table, "hud_drag_files", {"paths", "preview"},
      [&panels](std::string window, std::vector<std::string> paths, std::optional<shell::hud::DragPreview> preview) {
        return panels.drag_files(window, paths, preview);
      });
  add_for_window(table, "hud_drag_follow", {"active"},
                 [&panels](std::string window, bool active) { panels.state().set_dragging(window, active); });
}

}  // namespace velnor::commands
