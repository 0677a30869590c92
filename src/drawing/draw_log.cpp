#include "drawing/draw_log.hpp"

#include <algorithm>

#include "drawing/payloads.hpp"
#include "drawing/state.hpp"
#include "hub/ports.hpp"
#include "platform/shell.hpp"

namespace velnor::drawing {

void DrawLog::append(const json::Array& batch, std::string_view batch_text) {
  if (batch.empty()) return;
  if (!ops.empty()) ops_text += ',';
  ops_text += batch_text;
  ops.insert(ops.end(), batch.begin(), batch.end());
  note_ops(batch);
}

void DrawLog::note_ops(const json::Array& batch) {
  for (const json::Value& op : batch) {
    if (const auto* kind = op["kind"].get_if<std::string>(); kind && *kind == "frame") continue;
    const auto* id = op["id"].get_if<std::string>();
    const auto* object = op.get_if<json::Object>();
    if (!id || !object || !object->contains("fields")) continue;
    const json::Value& fields = op["fields"];
    ShapeNote& note = shapes[*id];
    note.type_set = note.type_set || !fields["type"].is_null();
    note.geometry_set = note.geometry_set || !fields["geometry"].is_null();
    note.z_set = note.z_set || !fields["z"].is_null();
    if (const bool* deleted = fields["deleted"].get_if<bool>()) note.deleted = *deleted;
  }
}

bool DrawLog::holds_live_ink() const {
  return std::ranges::any_of(shapes, [](const auto& shape) { return shape.second.live(); });
}

DrawSyncReply sync_reply(const DrawLog& log, std::optional<std::uint64_t> epoch, std::uint64_t have) {
  const std::uint64_t base = epoch == log.epoch ? std::min<std::uint64_t>(have, log.ops.size()) : 0;
  return {log.epoch, base, {log.ops.begin() + static_cast<std::ptrdiff_t>(base), log.ops.end()}};
}

std::string ops_text_of(const json::Array& batch) {
  std::string text = json::write(batch);
  text.pop_back();
  text.erase(0, 1);
  return text;
}

std::uint64_t new_epoch(WallTime now) {
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  return millis < 1 ? 1 : static_cast<std::uint64_t>(millis);
}

DrawLog& DrawLogs::log_of(Logs& logs, const std::string& source) const {
  const auto found = logs.find(source);
  if (found != logs.end()) return found->second;
  return logs.emplace(source, DrawLog{.epoch = new_epoch(clock_.wall())}).first->second;
}

std::optional<Commit> DrawLogs::commit_draw_ops(const std::string& source, const json::Value& ops) {
  const auto* batch = ops.get_if<json::Array>();
  if (!batch) return std::nullopt;
  const std::string text = ops_text_of(*batch);
  Commit commit;
  {
    const auto logs = logs_.lock();
    DrawLog& log = log_of(*logs, source);
    commit = {log.epoch, log.ops.size()};
    log.append(*batch, text);
  }
  mark_drawing_dirty(source);
  if (recording_) recording_->call(&hub::RecordingControl::note_draw_ops, source, ops);
  if (on_commit_) on_commit_(source);
  announce(source, commit.epoch, commit.base, *batch);
  return commit;
}

void DrawLogs::announce(const std::string& source, std::uint64_t epoch, std::uint64_t base, json::Array ops) {
  if (shell_) {
    shell_->send_to(overlay_label(source), "overlay:ops", json::to_raw(DrawOpsEnvelope{epoch, base, json::Value(ops)}));
  }
  host_draw_.send({source, protocol::host::DrawOps{source, epoch, base, std::move(ops)}});
}

DrawSyncReply DrawLogs::draw_sync_for(const std::string& source, std::optional<std::uint64_t> epoch,
                                      std::uint64_t have) {
  const auto logs = logs_.lock();
  return sync_reply(log_of(*logs, source), epoch, have);
}

void DrawLogs::send_host_draw(std::string source, protocol::HostMessage message) {
  host_draw_.send({std::move(source), std::move(message)});
}

std::vector<std::string> DrawLogs::forget_all_ink() {
  std::vector<std::string> sources;
  {
    const auto logs = logs_.lock();
    const std::uint64_t now = new_epoch(clock_.wall());
    for (auto& [source, log] : *logs) {
      log = DrawLog{.epoch = std::max(now, log.epoch + 1)};
      sources.push_back(source);
    }
  }
  state_.clear_all_content();
  for (const std::string& source : sources) mark_drawing_dirty(source);
  for (const std::string& source : sources) {
    if (recording_) recording_->call(&hub::RecordingControl::note_ink_cleared, source);
    const DrawSyncReply emptied = draw_sync_for(source, std::nullopt, 0);
    announce(source, emptied.epoch, 0, {});
  }
  return sources;  // The map kept them sorted and unique.
}

json::Array DrawLogs::draw_log_for(std::string_view source) const {
  const auto logs = logs_.lock();
  const auto found = logs->find(source);
  return found == logs->end() ? json::Array{} : found->second.ops;
}

std::optional<DrawLogSnapshot> DrawLogs::draw_log_snapshot(std::string_view source) const {
  const auto logs = logs_.lock();
  const auto found = logs->find(source);
  if (found == logs->end()) return std::nullopt;
  const DrawLog& log = found->second;
  return DrawLogSnapshot{{log.epoch, log.ops.size()}, log.ops_text};
}

std::optional<DrawLogStamp> DrawLogs::draw_log_stamp(std::string_view source) const {
  const auto logs = logs_.lock();
  const auto found = logs->find(source);
  if (found == logs->end()) return std::nullopt;
  return DrawLogStamp{found->second.epoch, found->second.ops.size()};
}

void DrawLogs::restore_draw_log(const std::string& source, std::uint64_t epoch, json::Array ops) {
  DrawLog log{.epoch = epoch};
  log.ops_text = ops_text_of(ops);
  log.note_ops(ops);
  log.ops = std::move(ops);
  const auto logs = logs_.lock();
  logs->try_emplace(source, std::move(log));
}

void DrawLogs::mark_drawing_dirty(const std::string& source) { dirty_.lock()->insert(source); }

std::vector<std::string> DrawLogs::take_dirty_drawings() {
  const std::set<std::string> taken = dirty_.exchange({});
  return {taken.begin(), taken.end()};
}

bool DrawLogs::draw_any_ink() const {
  const auto logs = logs_.lock();
  return std::ranges::any_of(*logs, [](const auto& entry) { return entry.second.holds_live_ink(); });
}

std::vector<std::string> DrawLogs::sources_with_ink() const {
  std::vector<std::string> sources;
  for (const auto& [source, log] : *logs_.lock()) {
    if (log.holds_live_ink()) sources.push_back(source);
  }
  return sources;
}

}  // namespace velnor::drawing
