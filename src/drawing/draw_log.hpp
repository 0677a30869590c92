#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/broadcast.hpp"
#include "base/clock.hpp"
#include "base/guarded.hpp"
#include "base/json.hpp"
#include "protocol/host_messages.hpp"

namespace velnor::platform {
class Shell;
}

namespace velnor::hub {
class RecordingControl;
template <class Interface>
class Port;
}  // namespace velnor::hub

namespace velnor::drawing {

class DrawingState;

/// What the host learns of one element from the ops that name it. The flags only ever become true; `deleted` is the
/// last value seen.
struct ShapeNote {
  bool type_set = false;
  bool geometry_set = false;
  bool z_set = false;
  bool deleted = false;

  bool operator==(const ShapeNote&) const = default;
  /// Something that shows on screen.
  bool live() const { return type_set && geometry_set && z_set && !deleted; }
};

/// One source's history of committed ops. A position in `ops` is what the wire calls a base. Two states with one epoch
/// are prefixes of each other; another epoch means the history was reset.
struct DrawLog {
  json::Array ops;
  /// The compact text of `ops`, one op after another with commas between, made once as each batch comes in: the log
  /// is written to disk again and again as it grows, and encoding all of it each time would cost far more.
  std::string ops_text;
  std::map<std::string, ShapeNote, std::less<>> shapes;
  std::uint64_t epoch = 1;

  /// Appends a batch and `batch_text`, its text from `ops_text_of`.
  void append(const json::Array& batch, std::string_view batch_text);
  /// Reads the element ids and their type, geometry, z and deleted fields out of the ops; the rest is opaque.
  void note_ops(const json::Array& batch);
  bool holds_live_ink() const;
};

/// What a viewer lacks: the ops from `base`, which is 0 unless it holds a prefix of this very history.
struct DrawSyncReply {
  std::uint64_t epoch = 0;
  std::uint64_t base = 0;
  json::Array ops;
  JSON_FIELDS(epoch, base, ops)

  bool operator==(const DrawSyncReply&) const = default;
};
DrawSyncReply sync_reply(const DrawLog& log, std::optional<std::uint64_t> epoch, std::uint64_t have);

/// The compact text of each op of a batch, with commas between: its array's text without the brackets.
std::string ops_text_of(const json::Array& batch);

/// The Unix time in milliseconds, at least 1: the epoch of a new log.
std::uint64_t new_epoch(WallTime now);

struct Commit {
  std::uint64_t epoch = 0;
  std::uint64_t base = 0;
};

/// A message about one source's drawing, for the sessions that view it.
struct HostDraw {
  std::string source;
  protocol::HostMessage message;
};

struct DrawLogStamp {
  std::uint64_t epoch = 0;
  std::uint64_t count = 0;
  bool operator==(const DrawLogStamp&) const = default;
};

/// A copy of a log as text, for writing it out.
struct DrawLogSnapshot {
  DrawLogStamp stamp;
  /// As `DrawLog::ops_text`: put it between brackets for the array of the ops.
  std::string ops_text;
};

/// Every source's draw log: the one ordered history from which the overlays and every client that views a source are
/// kept in step. Commits come from sessions and from the operator's pages at once; the logs and the set of changed
/// sources each have a lock, never held together nor while fanning out. Any thread.
class DrawLogs {
 public:
  DrawLogs(Clock& clock, DrawingState& state) : clock_(clock), state_(state) {}

  /// Where "overlay:ops" go. Until it is set, only the sessions hear of commits. Set it before the sessions start.
  void set_shell(platform::Shell* shell) { shell_ = shell; }
  /// Where each commit goes for the running recording. Set it before the sessions start.
  void set_recording(const hub::Port<hub::RecordingControl>* recording) { recording_ = recording; }
  /// Told of each commit's source just before it goes out, on the committing thread. Set it before the sessions start.
  void set_on_commit(std::function<void(const std::string& source)> on_commit) { on_commit_ = std::move(on_commit); }

  /// Carries every commit, and the operator's strokes in progress, to the sessions.
  const Broadcast<HostDraw>& host_draw() const { return host_draw_; }

  /// Nothing when `ops` is not an array. An empty array commits nothing, but is announced all the same.
  std::optional<Commit> commit_draw_ops(const std::string& source, const json::Value& ops);
  /// Makes an empty log when the source has none.
  DrawSyncReply draw_sync_for(const std::string& source, std::optional<std::uint64_t> epoch, std::uint64_t have);
  /// Not logged.
  void send_host_draw(std::string source, protocol::HostMessage message);
  /// Empties every log under a new epoch, and tells everyone. Returns the sources that had a log, sorted.
  std::vector<std::string> forget_all_ink();

  json::Array draw_log_for(std::string_view source) const;
  std::optional<DrawLogSnapshot> draw_log_snapshot(std::string_view source) const;
  std::optional<DrawLogStamp> draw_log_stamp(std::string_view source) const;
  /// Only for a source that has no log yet.
  void restore_draw_log(const std::string& source, std::uint64_t epoch, json::Array ops);

  void mark_drawing_dirty(const std::string& source);
  /// The sources whose log changed since the last call.
  std::vector<std::string> take_dirty_drawings();

  bool draw_any_ink() const;
  /// Sorted.
  std::vector<std::string> sources_with_ink() const;

 private:
  using Logs = std::map<std::string, DrawLog, std::less<>>;

  DrawLog& log_of(Logs& logs, const std::string& source) const;
  void announce(const std::string& source, std::uint64_t epoch, std::uint64_t base, json::Array ops);

  Clock& clock_;
  DrawingState& state_;
  platform::Shell* shell_ = nullptr;
  const hub::Port<hub::RecordingControl>* recording_ = nullptr;
  std::function<void(const std::string&)> on_commit_;
  Broadcast<HostDraw> host_draw_{256};
  Guarded<Logs> logs_;
  Guarded<std::set<std::string>> dirty_;
};

}  // namespace velnor::drawing
