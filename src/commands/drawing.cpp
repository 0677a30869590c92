#include "commands/drawing.hpp"

#include "base/async/task.hpp"
#include "commands/async.hpp"
#include "commands/lifecycle.hpp"
#include "hub/events.hpp"
#include "hub/ports.hpp"
#include "hub/settings/switches.hpp"
#include "platform/desktop_services.hpp"

namespace velnor::commands {

using drawing::DrawingState;

void add_drawing_commands(Table& table, const hub::Hub& hub, DrawingState& state, drawing::DrawLogs& logs,
                          drawing::Overlays& overlays) {
  table.add("set_drawing_enabled", {"enabled"},
            [&switches = hub.switches()](bool enabled) { return switches.set_drawing_enabled(enabled); });
  table.add("get_drawing_state",
            [&switches = hub.switches()] { return hub::SwitchChanged{switches.is_drawing_enabled()}; });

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
  table.add("overlay_attach_hint", {"source"},
            [&overlays](std::string source) { return overlays.attach_hint(source); });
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
  // The controls show what the overlay of the display that host drawing is on reports.
  const auto controls_follow = [&hub, &overlays](const std::string& source, bool changed) {
    if (changed && source == overlays.current_drawing_display()) hub.ports().huds.call(&hub::Huds::push_controls);
  };
  table.add("report_draw_availability", {"source", "canUndo", "canRedo", "isEmpty"},
            [&state, controls_follow](std::string source, bool can_undo, bool can_redo, bool is_empty) {
              controls_follow(source, state.set_draw_availability(source, can_undo, can_redo, is_empty));
            });
  table.add("report_draw_orphans", {"source", "count", "shown", "covered"},
            [&state, controls_follow](std::string source, std::uint32_t count, bool shown, std::uint32_t covered) {
              controls_follow(source, state.set_draw_orphans(source, {count, shown, covered}));
            });
  table.add("report_next_counter", {"source", "n"}, [&state, controls_follow](std::string source, std::uint32_t n) {
    controls_follow(source, state.set_next_counter(source, n));
  });
  table.add("report_selection_style", {"source", "style"},
            [&state, controls_follow](std::string source, std::optional<json::Value> style) {
              controls_follow(source, state.set_selection_style(source, std::move(style)));
            });
  table.add("captures_report_drawing", {"source", "present"},
            [&hub, &state, &overlays](std::string source, bool present) {
              // Without a change the captures panel is only brought up to date; a change is announced, and both panels
              // follow the announcement.
              if (!state.set_overlay_content(source, present)) return hub.ports().huds.call(&hub::Huds::push_state);
              // An overlay that was kept only for what it showed may go now.
              if (!present && !drawing::is_armed(state.posture())) overlays.sync_overlays();
              overlays.announce_drawing();
            });
  table.add("set_attach_hint", {"source", "hint"},
            [&overlays](std::string source, std::optional<drawing::AttachHintPayload> hint) {
              overlays.show_attach_hint(source, std::move(hint));
            });
  table.add("clear_all_ink", [&overlays] { overlays.clear_all_ink(); });
}

std::function<void()> add_host_drawing_commands(Table& table, DrawingState& state, drawing::DrawLogs& logs,
                                                drawing::Overlays& overlays,
                                                std::function<std::optional<Point>()> pointer) {
  const auto tool_to_all = [&state, &overlays] {
    overlays.control_all(json::Object{{"kind", "tool"}, {"tool", state.tool()}});
  };
  // Whether the drawing switch is on is not asked: the operator's own screen is theirs to draw on.
  const auto start = [&state, &overlays, pointer = std::move(pointer), tool_to_all] {
    state.start_session();
    const std::optional<Point> at = pointer();
    if (auto display = at ? overlays.display_at(*at) : std::nullopt) state.set_active_display(std::move(display));
    overlays.sync_drawing_mirrors();
    tool_to_all();
    overlays.announce_drawing();
  };
  const auto end = [&state, &logs, &overlays] {
    state.end_session(logs.draw_any_ink());
    state.set_active_display(std::nullopt);
    overlays.sync_drawing_mirrors();
    overlays.announce_drawing();
  };

  const auto flip = [&state, start, end] { drawing::is_armed(state.posture()) ? end() : start(); };
  table.add("set_host_drawing", {"on"}, [start, end](bool on) { on ? start() : end(); });
  table.add("toggle_host_drawing", flip);
  table.add("close_host_drawing", [&state, &overlays] {
    state.dismiss_palette();
    state.set_active_display(std::nullopt);
    overlays.sync_drawing_mirrors();
    overlays.announce_drawing();
  });
  table.add("discard_host_drawing", [&overlays, end] {
    overlays.clear_all_ink();
    end();
  });
  table.add("set_draw_tool", {"tool"}, [&state, &overlays, tool_to_all](std::string tool) {
    if (!state.pick_tool(tool)) return;
    overlays.sync_drawing_mirrors();
    tool_to_all();
  });
  table.add("set_draw_pointer", {"pointer"}, [&state, &overlays, tool_to_all](std::string pointer) {
    if (!state.set_pointer_kind(pointer)) return;
    overlays.sync_drawing_mirrors();
    overlays.control_all(json::Object{{"kind", "pointer"}, {"pointer", name_of(state.pointer_kind())}});
    tool_to_all();
  });
  table.add("draw_control", {"payload"}, [&overlays](json::Value payload) {
    const json::Value& kind = payload["kind"];
    if (kind == json::Value("tool") || kind == json::Value("style")) return overlays.control_all(payload);
    overlays.control_active(payload);
  });
  return flip;
}

void add_color_sampler_commands(Table& table, drawing::ColorSampler& sampler) {
  table.add("open_color_sampler", [&sampler] { sampler.open(); });
  // Only a sampler's own window may pick, and only where it is: the window is the one whose channel carried the call.
  table.add_raw("color_sampler_pick", [&sampler](platform::CommandCall call) {
    const Arguments arguments(call);
    double x = 0;
    double y = 0;
    for (auto read : {arguments.read("x", x), arguments.read("y", y)}) {
      if (!read) return call.respond(std::unexpected(std::move(read).error()));
    }
    sampler.pick(call.window, {x, y});
    call.respond(json::Raw{});
  });
  table.add("color_sampler_cancel", [&sampler] { sampler.cancel(); });
}

void add_drawings_commands(Table& table, Runtime& runtime, drawings::Drawings& store,
                           drawings::DocumentRequests& requests, drawing::Overlays& overlays) {
  // The given source, else the display that host drawing is on, else the viewed one, else the main display.
  const auto source_of = [&overlays](const std::optional<std::string>& source) {
    return source && !source->empty() ? *source : overlays.current_drawing_display();
  };
  const auto present = [](const std::optional<json::Value>& doc) { return doc && !doc->is_null(); };

  add_async(
      table, runtime, "save_drawing", {"name", "source", "doc"},
      [&runtime, &store, source_of, present](std::string name, std::optional<std::string> source,
                                             std::optional<json::Value> doc) -> Task<Result<drawings::SavedDrawing>> {
        co_return co_await run_blocking(
            runtime,
            [&store, name = std::move(name), source = source_of(source),
             doc = present(doc) ? std::move(doc) : std::nullopt]() mutable -> Result<drawings::SavedDrawing> {
              // Waits for the page's answer, which comes through another command: never on the thread that delivers
              // commands.
              if (!doc) doc = store.pull_document(source);
              if (!doc) return fail("nothing to save");
              return store.save_document(name, *std::move(doc));
            });
      });
  add_async(table, runtime, "load_drawing", {"id"}, [&runtime, &store, &overlays](std::string id) -> Task<Result<>> {
    co_return co_await run_blocking(runtime, [&store, &overlays, id = std::move(id)]() -> Result<> {
      const std::string source = overlays.current_drawing_display();
      json::Value drawing = TRY(store.read_drawing(source, id));
      if (auto shown = store.pull_document(source)) store.stash_previous(source, *std::move(shown));
      overlays.send_to_overlay(source, "overlay:control",
                               json::to_raw(json::Object{{"doc", std::move(drawing)}, {"kind", "loadDocument"}}));
      return {};
    });
  });
  table.add("read_drawing", {"id", "source"}, [&store, source_of](std::string id, std::optional<std::string> source) {
    return store.read_drawing(source_of(source), id);
  });
  table.add("list_drawings", {"source"},
            [&store, source_of](std::optional<std::string> source) { return store.list_drawings(source_of(source)); });
  table.add("delete_drawing", {"id"}, [&store](std::string id) { return store.delete_saved(id); });
  table.add("discard_autosave",
            [&store, &overlays] { return store.discard_autosave(overlays.current_drawing_display()); });
  table.add("stash_previous_drawing", {"source", "doc"},
            [&store, source_of, present](std::optional<std::string> source, std::optional<json::Value> doc) {
              if (present(doc)) store.stash_previous(source_of(source), *std::move(doc));
            });
  table.add("reveal_drawings_folder", [&store]() -> Result<> {
    const fs::path folder = TRY(store.saved_dir());
    return platform::reveal(newest_entry(folder).value_or(folder));
  });
  table.add("image_file_to_data_url", {"path"},
            [](std::string path) { return drawings::image_file_to_data_url(fs::path(path)); });
  table.add("overlay_document_response", {"nonce", "source", "doc"},
            [&requests](std::string nonce, std::string source, json::Value doc) {
              requests.resolve(nonce, source, std::move(doc));
            });
}

}  // namespace velnor::commands
