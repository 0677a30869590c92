#pragma once

#include <tuple>
#include <variant>

#include "protocol/records.hpp"

/// Everything that the host says to a client.
namespace velnor::protocol::host {

// The connection.

struct Welcome {
  static constexpr std::string_view tag = "welcome";
  std::string host_id;
  std::string host_name;
  std::uint32_t protocol_version = kProtocolVersion;
  JSON_FIELDS(host_id, host_name, protocol_version)
};

struct Pong {
  static constexpr std::string_view tag = "pong";
  std::string id;
  std::int64_t ts = 0;
  JSON_FIELDS(id, ts)
};

struct HostProof {
  static constexpr std::string_view tag = "host-proof";
  std::string host_id;
  std::string host_name;
  std::string fingerprint;
  std::string signature;
  std::uint32_t protocol_version = kProtocolVersion;
  JSON_FIELDS(host_id, host_name, fingerprint, signature, protocol_version)
};

struct PairResult {
  static constexpr std::string_view tag = "pair-result";
  std::optional<PairGrant> grant;
  std::optional<PairRejectReason> reason;
  JSON_FIELDS(grant, reason)
};

struct AuthResult {
  static constexpr std::string_view tag = "auth-result";
  AuthStatus status{};
  std::optional<AuthRejectReason> reason;
  std::optional<std::string> name;
  JSON_FIELDS(status, reason, name)
};

struct ResumeToken {
  static constexpr std::string_view tag = "resume-token";
  std::string token;
  JSON_FIELDS(token)
};

struct Resumed {
  static constexpr std::string_view tag = "resumed";
};

/// Lets the client reach this host through the relay until `exp`, in Unix milliseconds.
struct BrokerToken {
  static constexpr std::string_view tag = "broker-token";
  std::string token;
  std::int64_t exp = 0;
  JSON_FIELDS(token, exp)
};

struct NetworkDisallowed {
  static constexpr std::string_view tag = "network-disallowed";
};

// Sources and streaming.

struct Sources {
  static constexpr std::string_view tag = "sources";
  std::vector<MediaSource> sources;
  JSON_FIELDS(sources)
};

struct SourceError {
  static constexpr std::string_view tag = "source-error";
  SourceErrorReason reason{};
  std::optional<std::string> source_id;
  JSON_FIELDS(reason, source_id)
};

/// Each new peer has a new `epoch`.
struct WebrtcOffer {
  static constexpr std::string_view tag = "webrtc-offer";
  std::string sdp;
  std::optional<std::uint32_t> epoch;
  JSON_FIELDS(sdp, epoch)
};

struct WebrtcIce {
  static constexpr std::string_view tag = "webrtc-ice";
  std::string candidate;
  std::uint32_t sdp_m_line_index = 0;
  std::optional<std::uint32_t> epoch;
  JSON_FIELDS(candidate, sdp_m_line_index, epoch)
};

struct QualityState {
  static constexpr std::string_view tag = "quality-state";
  QualityPreset preset{};
  Tier effective_tier{};
  bool adaptive = false;
  JSON_FIELDS(preset, effective_tier, adaptive)
};

struct VirtualMonitorState {
  static constexpr std::string_view tag = "virtual-monitor-state";
  bool enabled = false;
  std::optional<std::string> source_id;
  std::optional<std::string> unavailable;
  JSON_FIELDS(enabled, source_id, unavailable)
};

struct VirtualMonitorResult {
  static constexpr std::string_view tag = "virtual-monitor-result";
  std::optional<std::string> source_id;
  std::optional<VirtualMonitorErrorReason> reason;
  JSON_FIELDS(source_id, reason)
};

// Accessibility and attach targets.

struct AxTree {
  static constexpr std::string_view tag = "ax-tree";
  std::string source_id;
  std::optional<Frame> capture_rect;
  std::optional<AxNode> root;
  JSON_FIELDS(source_id, capture_rect, (root, or_null))
};

struct AxMenu {
  static constexpr std::string_view tag = "ax-menu";
  std::string source_id;
  std::string node_id;
  std::optional<AxNode> root;
  JSON_FIELDS(source_id, node_id, (root, or_null))
};

struct AttachTargets {
  static constexpr std::string_view tag = "attach-targets";
  std::string source_id;
  std::optional<Frame> capture_rect;
  std::optional<AttachNode> root;
  bool ax_ready = false;
  JSON_FIELDS(source_id, capture_rect, (root, or_null), (ax_ready, if_true))
};

struct AttachPoses {
  static constexpr std::string_view tag = "attach-poses";
  std::string source_id;
  std::vector<AttachPose> poses;
  std::vector<std::string> gone;
  JSON_FIELDS(source_id, poses, (gone, if_not_empty))
};

/// Each shift is a window's id and how far it moved in x and in y.
struct LayoutShift {
  static constexpr std::string_view tag = "layout-shift";
  std::string source_id;
  std::vector<std::tuple<std::uint32_t, double, double>> shifts;
  JSON_FIELDS(source_id, shifts)
};

struct InputFocus {
  static constexpr std::string_view tag = "input-focus";
  bool focused = false;
  std::optional<FocusRect> rect;
  JSON_FIELDS(focused, rect)
};

// What the client may use.

struct SwitchState {
  bool enabled = false;
  /// Using it first asks the operator.
  bool ask = false;
  /// Why it can't be used.
  std::optional<std::string> unavailable;
  JSON_FIELDS(enabled, (ask, if_true), unavailable)
};

struct InputState {
  static constexpr std::string_view tag = "input-state";
  SwitchState state;
  JSON_FIELDS((state, flatten))
};

struct DrawingState {
  static constexpr std::string_view tag = "drawing-state";
  SwitchState state;
  JSON_FIELDS((state, flatten))
};

struct ForegroundState {
  static constexpr std::string_view tag = "foreground-state";
  SwitchState state;
  JSON_FIELDS((state, flatten))
};

struct CameraState {
  static constexpr std::string_view tag = "camera-state";
  SwitchState state;
  JSON_FIELDS((state, flatten))
};

struct AudioState {
  static constexpr std::string_view tag = "audio-state";
  SwitchState state;
  JSON_FIELDS((state, flatten))
};

/// Unlike the others, this one writes `ask` also when it is false.
struct TerminalState {
  static constexpr std::string_view tag = "terminal-state";
  bool enabled = false;
  bool ask = false;
  std::optional<std::string> unavailable;
  JSON_FIELDS(enabled, ask, unavailable)
};

struct AxState {
  static constexpr std::string_view tag = "ax-state";
  bool enabled = false;
  JSON_FIELDS(enabled)
};

struct PermissionResult {
  static constexpr std::string_view tag = "permission-result";
  Resource resource{};
  bool allowed = false;
  JSON_FIELDS(resource, allowed)
};

// Terminals.

struct TerminalOpened {
  static constexpr std::string_view tag = "terminal-opened";
  std::string tab_id;
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;
  JSON_FIELDS(tab_id, cols, rows)
};

/// `data` is Base64. `replay` marks earlier output that is sent again.
struct TerminalOutput {
  static constexpr std::string_view tag = "terminal-output";
  std::string tab_id;
  std::string data;
  bool replay = false;
  JSON_FIELDS(tab_id, data, (replay, if_true))
};

struct TerminalExit {
  static constexpr std::string_view tag = "terminal-exit";
  std::string tab_id;
  std::optional<std::int32_t> code;
  std::optional<std::string> error;
  JSON_FIELDS(tab_id, code, error)
};

struct TerminalBusy {
  static constexpr std::string_view tag = "terminal-busy";
  std::string tab_id;
  std::string command;
  JSON_FIELDS(tab_id, command)
};

struct TerminalSessions {
  static constexpr std::string_view tag = "terminal-sessions";
  std::vector<DetachedTerminal> sessions;
  JSON_FIELDS(sessions)
};

struct TerminalTmux {
  static constexpr std::string_view tag = "terminal-tmux";
  std::vector<TmuxSession> sessions;
  JSON_FIELDS(sessions)
};

// Recording, saved areas and keys.

struct RecordingState {
  static constexpr std::string_view tag = "recording-state";
  RecordingPhase status{};
  std::optional<std::string> source_id;
  std::optional<std::string> started_at;
  std::optional<double> duration_secs;
  std::optional<std::uint64_t> bytes;
  std::optional<double> timelapse;
  std::optional<CaptureRegion> region;
  JSON_FIELDS(status, source_id, started_at, duration_secs, bytes, timelapse, region)
};

struct SavedAreas {
  static constexpr std::string_view tag = "saved-areas";
  std::string source_id;
  std::vector<SavedArea> areas;
  JSON_FIELDS(source_id, areas)
};

struct KeymapState {
  static constexpr std::string_view tag = "keymap-state";
  json::Value keymap;
  JSON_FIELDS(keymap)
};

// Drawing and the host's pointer.

/// `base` is the position of the first of `ops` in the source's log.
struct DrawOps {
  static constexpr std::string_view tag = "draw-ops";
  std::string source;
  std::uint64_t epoch = 0;
  std::uint64_t base = 0;
  json::Value ops;
  JSON_FIELDS(source, epoch, base, ops)
};

struct DrawProvisional {
  static constexpr std::string_view tag = "draw-provisional";
  json::Value frame;
  JSON_FIELDS(frame)
};

struct DrawTransform {
  static constexpr std::string_view tag = "draw-transform";
  json::Value frame;
  JSON_FIELDS(frame)
};

/// `at` is in fractions of the source, and null while the pointer is elsewhere. `cursor` is a `CursorImage`'s id.
struct HostPointer {
  static constexpr std::string_view tag = "host-pointer";
  std::optional<Pair> at;
  std::optional<std::string> cursor;
  std::optional<double> scale;
  std::optional<std::string> kind;
  JSON_FIELDS((at, or_null), cursor, scale, kind)
};

struct HostMouse {
  static constexpr std::string_view tag = "host-mouse";
  std::string kind;
  Pair at{};
  std::optional<Button> button;
  std::optional<std::int64_t> clicks;
  std::optional<double> dx;
  std::optional<double> dy;
  std::vector<std::string> mods;
  Actor by{};
  JSON_FIELDS(kind, at, button, clicks, dx, dy, mods, by)
};

/// `png` is a data URL.
struct CursorImage {
  static constexpr std::string_view tag = "cursor-image";
  std::string id;
  std::optional<std::string> name;
  Pair size_pt{};
  Pair hotspot{};
  std::string png;
  JSON_FIELDS(id, name, (size_pt, named("size_pt")), hotspot, png)
};

}  // namespace velnor::protocol::host

namespace velnor::protocol {

using HostMessage =
    std::variant<host::Welcome, host::Pong, host::HostProof, host::PairResult, host::AuthResult, host::ResumeToken,
                 host::Resumed, host::Sources, host::AxTree, host::AxMenu, host::AttachTargets, host::AttachPoses,
                 host::LayoutShift, host::SourceError, host::WebrtcOffer, host::WebrtcIce, host::InputState,
                 host::InputFocus, host::PermissionResult, host::DrawingState, host::ForegroundState, host::CameraState,
                 host::AudioState, host::AxState, host::VirtualMonitorState, host::VirtualMonitorResult,
                 host::TerminalState, host::TerminalOpened, host::TerminalOutput, host::TerminalExit,
                 host::TerminalBusy, host::TerminalSessions, host::TerminalTmux, host::QualityState,
                 host::RecordingState, host::SavedAreas, host::KeymapState, host::BrokerToken, host::DrawOps,
                 host::DrawProvisional, host::DrawTransform, host::HostPointer, host::HostMouse, host::CursorImage,
                 host::NetworkDisallowed>;

std::string write_host_message(const HostMessage& message);

}  // namespace velnor::protocol
