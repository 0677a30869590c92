#pragma once

#include <variant>

#include "protocol/records.hpp"

/// Everything that a client says to the host. Reading checks form only: ranges and rights are for the handlers.
namespace velnor::protocol::client {

// The connection.

struct Ping {
  static constexpr std::string_view tag = "ping";
  std::string id;
  std::int64_t ts = 0;
  JSON_FIELDS(id, ts)
};

struct Auth {
  static constexpr std::string_view tag = "auth";
  std::string client_id;
  std::string token;
  std::uint32_t protocol_version = 0;
  JSON_FIELDS(client_id, token, protocol_version)
};

/// Asks the host to sign the nonce together with its peer's DTLS fingerprint.
struct VerifyHost {
  static constexpr std::string_view tag = "verify-host";
  std::string nonce;
  JSON_FIELDS(nonce)
};

struct PairRequest {
  static constexpr std::string_view tag = "pair-request";
  std::string code;
  std::string name;
  JSON_FIELDS(code, name)
};

// Sources, accessibility and streaming.

struct ListSources {
  static constexpr std::string_view tag = "list-sources";
};

/// Without a source, stops watching.
struct SelectSource {
  static constexpr std::string_view tag = "select-source";
  std::optional<std::string> source_id;
  JSON_FIELDS(source_id)
};

struct RequestAxTree {
  static constexpr std::string_view tag = "request-ax-tree";
  std::string source_id;
  JSON_FIELDS(source_id)
};

/// `value` is the text for "setValue", or the action's name for "perform".
struct RequestAxAction {
  static constexpr std::string_view tag = "request-ax-action";
  std::string source_id;
  std::string node_id;
  AxActionKind action{};
  std::optional<std::string> value;
  JSON_FIELDS(source_id, node_id, action, (value, defaulted))
};

struct RequestAxMenu {
  static constexpr std::string_view tag = "request-ax-menu";
  std::string source_id;
  std::string node_id;
  JSON_FIELDS(source_id, node_id)
};

struct CloseAxMenu {
  static constexpr std::string_view tag = "close-ax-menu";
  std::string source_id;
  std::string node_id;
  JSON_FIELDS(source_id, node_id)
};

struct RequestAttachTargets {
  static constexpr std::string_view tag = "request-attach-targets";
  std::string source_id;
  JSON_FIELDS(source_id)
};

struct AttachBindings {
  static constexpr std::string_view tag = "attach-bindings";
  std::string source_id;
  std::vector<std::string> ids;
  JSON_FIELDS(source_id, ids)
};

struct CreateVirtualMonitor {
  static constexpr std::string_view tag = "create-virtual-monitor";
  double width = 0;
  double height = 0;
  double device_pixel_ratio = 0;
  JSON_FIELDS(width, height, device_pixel_ratio)
};

struct Viewport {
  static constexpr std::string_view tag = "viewport";
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  JSON_FIELDS(width, height)
};

/// `epoch` names the offer that is answered; without it, the current one.
struct WebrtcAnswer {
  static constexpr std::string_view tag = "webrtc-answer";
  std::string sdp;
  std::optional<std::uint32_t> epoch;
  JSON_FIELDS(sdp, (epoch, defaulted))
};

struct WebrtcIce {
  static constexpr std::string_view tag = "webrtc-ice";
  std::string candidate;
  std::uint32_t sdp_m_line_index = 0;
  std::optional<std::uint32_t> epoch;
  JSON_FIELDS(candidate, sdp_m_line_index, (epoch, defaulted))
};

// Input. Positions are fractions of the viewed source.

struct PointerDown {
  static constexpr std::string_view tag = "pointer-down";
  PointerSample sample;
  JSON_FIELDS((sample, flatten))
};

struct PointerMove {
  static constexpr std::string_view tag = "pointer-move";
  PointerSample sample;
  JSON_FIELDS((sample, flatten))
};

struct PointerUp {
  static constexpr std::string_view tag = "pointer-up";
  PointerSample sample;
  JSON_FIELDS((sample, flatten))
};

struct Scroll {
  static constexpr std::string_view tag = "scroll";
  double cx = 0;
  double cy = 0;
  double dx = 0;
  double dy = 0;
  std::optional<std::string> node_id;
  JSON_FIELDS(cx, cy, dx, dy, (node_id, defaulted))
};

struct Zoom {
  static constexpr std::string_view tag = "zoom";
  double cx = 0;
  double cy = 0;
  double delta = 0;
  JSON_FIELDS(cx, cy, delta)
};

/// `key` is a key's name or a single character.
struct Key {
  static constexpr std::string_view tag = "key";
  std::string key;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool meta = false;
  JSON_FIELDS(key, (ctrl, defaulted), (shift, defaulted), (alt, defaulted), (meta, defaulted))
};

struct Text {
  static constexpr std::string_view tag = "text";
  std::string text;
  JSON_FIELDS(text)
};

// Drawing.

struct DrawOps {
  static constexpr std::string_view tag = "draw-ops";
  json::Value ops;
  JSON_FIELDS(ops)
};

/// Asks for what follows the `have` operations that the client holds of the log's `epoch`.
struct DrawSync {
  static constexpr std::string_view tag = "draw-sync";
  std::string source;
  std::optional<std::uint64_t> epoch;
  std::uint64_t have = 0;
  JSON_FIELDS(source, (epoch, defaulted), (have, defaulted))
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

struct DrawCursor {
  static constexpr std::string_view tag = "draw-cursor";
  double x = 0;
  double y = 0;
  std::optional<std::string> kind;
  bool down = false;
  std::optional<std::string> color;
  std::optional<double> pressure;
  JSON_FIELDS(x, y, (kind, defaulted), (down, defaulted), (color, defaulted), (pressure, defaulted))
};

// Captures, recordings and requests.

struct Capture {
  static constexpr std::string_view tag = "capture";
  std::optional<CaptureRegion> region;
  JSON_FIELDS((region, defaulted))
};

struct RecordingStart {
  static constexpr std::string_view tag = "recording-start";
  std::string source_id;
  std::optional<CaptureRegion> region;
  JSON_FIELDS(source_id, (region, defaulted))
};

struct RecordingPause {
  static constexpr std::string_view tag = "recording-pause";
};

struct RecordingResume {
  static constexpr std::string_view tag = "recording-resume";
};

struct RecordingStop {
  static constexpr std::string_view tag = "recording-stop";
};

struct RecordingTimelapse {
  static constexpr std::string_view tag = "recording-timelapse";
  std::optional<double> speed;
  JSON_FIELDS((speed, defaulted))
};

struct SetSavedAreas {
  static constexpr std::string_view tag = "set-saved-areas";
  std::string source_id;
  std::vector<SavedArea> areas;
  JSON_FIELDS(source_id, areas)
};

struct RecordingZoom {
  static constexpr std::string_view tag = "recording-zoom";
  std::string area_id;
  CaptureRegion region;
  double at_secs = 0;
  JSON_FIELDS(area_id, region, at_secs)
};

struct BringToFront {
  static constexpr std::string_view tag = "bring-to-front";
  std::string source_id;
  JSON_FIELDS(source_id)
};

struct CameraActive {
  static constexpr std::string_view tag = "camera-active";
  bool on = false;
  JSON_FIELDS(on)
};

struct RequestAudio {
  static constexpr std::string_view tag = "request-audio";
  bool enabled = false;
  JSON_FIELDS(enabled)
};

struct RequestPermission {
  static constexpr std::string_view tag = "request-permission";
  Resource resource{};
  JSON_FIELDS(resource)
};

// Terminals.

struct TerminalOpen {
  static constexpr std::string_view tag = "terminal-open";
  std::string tab_id;
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;
  JSON_FIELDS(tab_id, cols, rows)
};

/// `data` is Base64.
struct TerminalData {
  static constexpr std::string_view tag = "terminal-data";
  std::string tab_id;
  std::string data;
  JSON_FIELDS(tab_id, data)
};

struct TerminalResize {
  static constexpr std::string_view tag = "terminal-resize";
  std::string tab_id;
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;
  JSON_FIELDS(tab_id, cols, rows)
};

/// Without `force`, a busy terminal is reported instead of closed.
struct TerminalClose {
  static constexpr std::string_view tag = "terminal-close";
  std::string tab_id;
  bool force = false;
  JSON_FIELDS(tab_id, (force, defaulted))
};

struct TerminalDetach {
  static constexpr std::string_view tag = "terminal-detach";
  std::string tab_id;
  JSON_FIELDS(tab_id)
};

/// Joins the tmux session of that name.
struct TerminalAttach {
  static constexpr std::string_view tag = "terminal-attach";
  std::string tab_id;
  std::string session;
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;
  JSON_FIELDS(tab_id, session, cols, rows)
};

struct TerminalHello {
  static constexpr std::string_view tag = "terminal-hello";
};

}  // namespace velnor::protocol::client

namespace velnor::protocol {

using ClientMessage =
    std::variant<client::Ping, client::Auth, client::VerifyHost, client::PairRequest, client::ListSources,
                 client::SelectSource, client::RequestAxTree, client::RequestAxAction, client::RequestAxMenu,
                 client::CloseAxMenu, client::RequestAttachTargets, client::AttachBindings,
                 client::CreateVirtualMonitor, client::Viewport, client::WebrtcAnswer, client::WebrtcIce,
                 client::PointerDown, client::PointerMove, client::PointerUp, client::Scroll, client::Zoom, client::Key,
                 client::Text, client::DrawOps, client::DrawSync, client::DrawProvisional, client::DrawTransform,
                 client::DrawCursor, client::Capture, client::RecordingStart, client::RecordingPause,
                 client::RecordingResume, client::RecordingStop, client::RecordingTimelapse, client::SetSavedAreas,
                 client::RecordingZoom, client::BringToFront, client::CameraActive, client::RequestAudio,
                 client::RequestPermission, client::TerminalOpen, client::TerminalData, client::TerminalResize,
                 client::TerminalClose, client::TerminalDetach, client::TerminalAttach, client::TerminalHello>;

Result<ClientMessage> read_client_message(std::string_view text);

}  // namespace velnor::protocol
