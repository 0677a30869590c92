#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/rect.hpp"
#include "hub/channels.hpp"
#include "hub/port.hpp"
#include "hub/principal.hpp"
#include "protocol/records.hpp"

/// All that the hub needs from the libraries above it. The owner of an interface keeps
/// `hub.ports().x.connect(*this)` as its last member.
namespace velnor::hub {

class SettingsWindow {
 public:
  virtual ~SettingsWindow() = default;
  /// A question is waiting: show the window where it is, on the page that it has. Must not wait for the main thread.
  virtual void show_for_operator() = 0;
};

/// Whether this computer can offer a resource at all. It is asked about once a second at most.
class CapabilityProbe {
 public:
  virtual ~CapabilityProbe() = default;
  virtual bool is_capable() = 0;
};

class FocusProbe {
 public:
  virtual ~FocusProbe() = default;
  /// May block: it runs on the focus watcher's own thread.
  virtual FocusInfo focused_text_field() = 0;
};

class SharedSources {
 public:
  virtual ~SharedSources() = default;
  virtual std::vector<protocol::MediaSource> approved_sources() = 0;
};

/// In points, at a scale of one.
struct MonitorSize {
  double width = 0;
  double height = 0;
};

/// In pixels.
struct AgentVirtualMonitorPreview {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  JSON_FIELDS(width, height)
};

struct ActiveMonitor {
  std::string client_id;
  std::string client_name;
  std::string source_id;
  JSON_FIELDS(client_id, client_name, source_id)
};

class VirtualMonitorControl : public CapabilityProbe {
 public:
  /// Empty when the size is out of range.
  virtual std::optional<AgentVirtualMonitorPreview> preview(MonitorSize size) = 0;
  /// Blocks. Gives the new monitor's source id.
  virtual Result<std::string> create_for(const std::string& client_id, const std::string& name, MonitorSize size) = 0;
  /// Does nothing for a client that has none.
  virtual void destroy_for(const std::string& client_id) = 0;
  virtual std::vector<ActiveMonitor> active() = 0;
  /// The host switch was set: when off, destroy every monitor; either way, announce the state.
  virtual void switch_changed(bool enabled) = 0;
};

enum class Attachment { attached, orphaned, kept };
ENUM_NAMES(Attachment, "attached", "orphaned", "kept")

struct ActiveTerminal {
  std::string client_id;
  std::string tab_id;
  PrincipalKind principal_kind{};
  std::string principal_id;
  std::string principal_name;
  std::uint64_t opened_at = 0;
  Attachment attachment{};
  /// An agent's one-shot command; empty for a shell.
  std::optional<std::string> command;
  JSON_FIELDS(client_id, tab_id, principal_kind, principal_id, principal_name, opened_at, attachment,
              (command, or_null))
};

/// An agent that follows the capture feed.
struct WatcherInfo {
  std::uint64_t id = 0;
  std::string name;
  std::string connected_at;
  JSON_FIELDS(id, name, connected_at)
};

/// An agent that follows the capture feed by asking for it again and again. It is known here by its number, the
/// order in which the sessions were made: the session's own id is what its agent reads the lines with, and stays
/// with that agent.
struct PollSessionInfo {
  std::uint64_t number = 0;
  std::string name;
  std::string created_at;
  JSON_FIELDS(number, name, created_at)
};

/// The agents that follow the captures: those on a watch stream, and those that poll.
class WatcherRoster {
 public:
  virtual ~WatcherRoster() = default;
  /// The watch streams alone.
  virtual std::vector<WatcherInfo> watcher_list() const = 0;
  /// The live poll sessions, by number.
  virtual std::vector<PollSessionInfo> poll_session_list() const = 0;
  /// Who a capture handed on reaches first: the newest watcher, else the newest poll session. None without either.
  virtual std::optional<std::string> follower_name() const = 0;
};

class TerminalControl {
 public:
  virtual ~TerminalControl() = default;
  virtual std::vector<ActiveTerminal> terminal_census() = 0;
  virtual void close_terminals_for(const std::string& client_id) = 0;
  virtual void close_all_terminals() = 0;
  /// The next shell searches for tmux again.
  virtual void forget_tmux() = 0;
};

struct ActiveRecording {
  std::string source_id;
  bool paused = false;
  double elapsed_secs = 0;
  JSON_FIELDS(source_id, paused, elapsed_secs)
};

/// The running recording, as the pages and clients see it.
struct RecordingStatus {
  /// The speed last set on the timeline; empty at real time.
  std::optional<double> timelapse;
  /// Fractions of the source's picture.
  std::optional<Rect> crop;
  std::string source_id;
  std::string started_at;
  /// The length of the video so far.
  double duration_secs = 0;
  /// Of the file being written; 0 when its size can't be read.
  std::uint64_t bytes = 0;
  std::uint64_t frames = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool paused = false;
  JSON_FIELDS((timelapse, or_null), (crop, or_null), source_id, started_at, duration_secs, bytes, frames, width, height,
              paused)
};

/// The host's one screen recording, for those below it that show it.
class RecordingControl {
 public:
  virtual ~RecordingControl() = default;
  /// Empty when no recording exists, running or paused.
  virtual std::optional<RecordingStatus> recording_status() const = 0;
  /// The speed that recordings are set to; empty at real time.
  virtual std::optional<double> timelapse() const = 0;
  /// Which pointer is drawn over the screen ("os", "laser", "arrowhead"), for the running recording's track.
  virtual void set_recording_pointer_kind(const std::string& kind) = 0;
  /// A batch of ops was committed to `source`'s draw log; the running recording of that source keeps it.
  virtual void note_draw_ops(const std::string& source, const json::Value& ops) = 0;
  /// `source`'s draw log was emptied, its ink all gone; the running recording of that source keeps when.
  virtual void note_ink_cleared(const std::string& source) = 0;
};

/// The operator's drawing on this computer's screen, as the overviews of activity tell it.
class DrawingActivity {
 public:
  virtual ~DrawingActivity() = default;
  /// The operator has drawing armed, with or without a tool.
  virtual bool is_drawing() const = 0;
  /// The sources whose overlay shows ink.
  virtual std::vector<std::string> sources_showing_ink() const = 0;
};

/// The floating panels that show the captures library.
class Huds {
 public:
  virtual ~Huds() = default;
  /// Sends each panel the state of this moment. Any thread.
  virtual void push_state() = 0;
  /// Sends the controls panel its state, when it changed. Any thread.
  virtual void push_controls() {}
  /// The setting that lets the host's own panels into its captures changed. Any thread.
  virtual void refresh_content_protection() {}
  /// A capture came into the library: the captures panel shows it arrive. Any thread.
  virtual void announce_capture(const std::string& /*capture_id*/) {}
  /// Opens a capture of the library in the capture window. Any thread.
  virtual void open_capture(const std::string& /*capture_id*/) {}
};

struct Ports {
  Port<SettingsWindow> settings_window;
  /// Until these two are connected, remote input and the virtual camera are unavailable.
  Port<CapabilityProbe> input_trust;
  Port<CapabilityProbe> camera_feeder;
  /// For a system that can deny access to its camera.
  Port<CapabilityProbe> camera_access;
  Port<FocusProbe> focus_probe;
  Port<SharedSources> sources;
  Port<VirtualMonitorControl> virtual_monitors;
  Port<TerminalControl> terminals;
  Port<RecordingControl> recording;
  Port<DrawingActivity> drawing;
  Port<Huds> huds;
  Port<WatcherRoster> watchers;
};

}  // namespace velnor::hub
