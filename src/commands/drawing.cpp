#include "commands/drawing.hpp"

#include "hub/events.hpp"
#include "hub/settings/switches.hpp"

namespace velnor::commands {

using drawing::DrawingState;

void add_drawing_commands(Table& table, const hub::Hub& hub, DrawingState& state, drawing::DrawLogs& logs,
                          drawing::Overlays& overlays) {
  const auto drawing_changed = [&events = hub.events(), &switches = hub.switches()] {
    events.emit("drawing:changed", switches.is_drawing_enabled());
  };

  table.add("set_drawing_enabled", {"enabled"},
            [&switches = hub.switches()](bool enabled) { return switches.set_drawing_enabled(enabled); });

  // The operator's own ink.
  table.add("draw_emit_ops", {"source", "ops"},
            [&logs](std::string source, json::Value ops) { logs.commit_draw_ops(source, ops); });
  table.add("draw_emit_provisional", {"source", "frame"}, [&logs](std::string source, json::Value frame) {
    logs.send_host_draw(source, protocol::host::DrawProvisional{std::move(frame)});
  });
  table.add("draw_emit_transform", {"source", "frame"}, [&logs](std::string source, json::Value frame) {
    logs.send_host_draw(source, protocol::host::DrawTransform{std::move(frame)});
  });
  table.add("overlay_draw_sync", {"source", "epoch", "have"},
            [&logs](std::string source, std::optional<std::uint64_t> epoch, std::uint64_t have) {
              return logs.draw_sync_for(source, epoch, have);
            });

  // What a page asks for as it loads.
  table.add("host_is_drawing", [&state] { return drawing::is_armed(state.posture()); });
  table.add("draw_tool", [&state] { return state.tool(); });
  table.add("overlay_clip", {"source"}, [&overlays](std::string source) { return overlays.clip_payload(source); });
  table.add("overlay_pointer_state", [&overlays] { return overlays.pointer_state(); });
  table.add("overlay_record_outline", [&overlays] { return overlays.record_outline_region(); });
  table.add("overlay_scroll_guide", [&overlays] { return overlays.scroll_guide(); });

  // What a page says of itself.
  table.add("set_overlay_topmost", {"on"},
            [&overlays](bool on) { overlays.set_lowered(drawing::lowered::operator_asked, !on); });
  table.add("set_overlay_text_editing", {"on"}, [&state, &overlays](bool on) {
    state.set_text_editing(on);
    overlays.sync_drawing_mirrors();
  });
  table.add("report_transforming", {"on"}, [&events = hub.events()](bool on) {
    events.emit("overlay:transforming", drawing::TransformingReport{on});
  });
  table.add("report_draw_availability", {"source", "canUndo", "canRedo", "isEmpty"},
            [&state](std::string source, bool can_undo, bool can_redo, bool is_empty) {
              state.set_draw_availability(source, can_undo, can_redo, is_empty);
            });
  table.add("report_draw_orphans", {"source", "count", "shown", "covered"},
            [&state](std::string source, std::uint32_t count, bool shown, std::uint32_t covered) {
              state.set_draw_orphans(source, {count, shown, covered});
            });
  table.add("report_next_counter", {"source", "n"},
            [&state](std::string source, std::uint32_t n) { state.set_next_counter(source, n); });
  table.add("report_selection_style", {"source", "style"},
            [&state](std::string source, std::optional<json::Value> style) {
              state.set_selection_style(source, std::move(style));
            });
  table.add("captures_report_drawing", {"source", "present"},
            [&state, &overlays, drawing_changed](std::string source, bool present) {
              if (!state.set_overlay_content(source, present)) return;
              // An overlay that was kept only for what it showed may go now.
              if (!present && !drawing::is_armed(state.posture())) overlays.sync_overlays();
              drawing_changed();
            });
  table.add("clear_all_ink", [&overlays] { overlays.clear_all_ink(); });
}

}  // namespace velnor::commands
