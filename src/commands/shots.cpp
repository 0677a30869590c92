#include "commands/shots.hpp"

#include "commands/async.hpp"

namespace velnor::commands {

using shots::crop::CaptureIntent;

void add_shot_commands(Table& table, Runtime& runtime, shots::Shots& shots, shots::crop::PendingCapture& pending,
                       shots::crop::CropWindows& windows, shots::SceneRequests& scenes) {
  add_async(table, runtime, "captures_begin_capture", {"intent"}, [&shots](std::optional<CaptureIntent> intent) {
    return shots.open_capture_overlay(intent.value_or(CaptureIntent::screenshot));
  });
  add_async(table, runtime, "capture_chord", [&shots] { return shots.capture_chord(); });
  table.add("captures_pending_capture", {"source"}, [&pending](std::string source) { return pending.info(source); });
  table.add("captures_crop_ready", {"source"}, [&pending, &windows](std::string source) {
    if (pending.is_active()) windows.report_ready(source);
  });
  table.add("captures_crop_select", {"source"}, [&pending, &windows](std::string source) {
    if (pending.is_active()) windows.claim_selection(source);
  });
  add_async(table, runtime, "captures_finish_capture", {"source", "region", "scroll", "then"},
            [&shots](std::string source, std::optional<Rect> region, std::optional<shots::scroll_shot::Request> scroll,
                     std::optional<shots::CaptureThen> then) {
              return shots.finish_capture(std::move(source), region, std::move(scroll), then);
            });
  table.add("captures_cancel_capture", [&shots] { shots.cancel_capture(); });
  add_async(table, runtime, "overlay_backdrop", {"source"}, [&runtime, &shots](std::string source) -> Task<json::Raw> {
    auto backdrop = co_await run_blocking(runtime, [&shots, source] { return shots.overlay_backdrop(source); });
    co_return json::to_raw(backdrop);
  });
  table.add("overlay_scene_response", {"nonce", "annotations", "mosaics", "ink", "doc", "next"},
            [&scenes](std::string nonce, std::vector<captures::annot::LogicalAnnotation> annotations,
                      std::vector<captures::annot::LogicalMosaic> mosaics, std::optional<std::string> ink,
                      std::optional<json::Value> doc, std::uint32_t next) {
              scenes.resolve(nonce, {std::move(annotations), std::move(mosaics), std::move(ink), std::move(doc), next});
            });
}

void add_scroll_commands(Table& table, shots::scroll_shot::Running& running, shots::scroll_shot::ScrollUi& ui) {
  table.add("captures_stop_scrolling_capture", [&running, &ui] {
    running.cancel();
    ui.push_controls();
  });
}

}  // namespace velnor::commands
