#pragma once

#include <cstdint>

#include "base/enum_names.hpp"

/// The value sets that clients, the store and the Settings page all know by name.
namespace velnor::protocol {

inline constexpr std::uint32_t kProtocolVersion = 1;

/// What a device or an agent can be permitted to use.
enum class Resource {
  connect,
  input,
  terminal,
  drawing,
  foreground,
  camera,
  audio,
  virtual_monitor,
  record_camera,
  record_audio,
};
ENUM_NAMES(Resource, "connect", "input", "terminal", "drawing", "foreground", "camera", "audio", "virtual-monitor",
           "record-camera", "record-audio")

enum class AuthStatus { admitted, pending, rejected };
ENUM_NAMES(AuthStatus, "admitted", "pending", "rejected")

enum class AuthRejectReason {
  unknown_client,
  revoked,
  bad_token,
  approval_denied,
  approval_timeout,
  connect_denied,
  protocol_mismatch,
};
ENUM_NAMES(AuthRejectReason, "unknown-client", "revoked", "bad-token", "approval-denied", "approval-timeout",
           "connect-denied", "protocol-mismatch")

enum class PairRejectReason { invalid_code, expired_code, used_code, rate_limited };
ENUM_NAMES(PairRejectReason, "invalid-code", "expired-code", "used-code", "rate-limited")

enum class MediaSourceKind { display, window };
ENUM_NAMES(MediaSourceKind, "display", "window")

enum class SourceErrorReason { permission_denied, unsupported, unavailable, capture_failed };
ENUM_NAMES(SourceErrorReason, "permission-denied", "unsupported", "unavailable", "capture-failed")

/// How the log names the reason.
constexpr std::string_view log_name(SourceErrorReason reason) {
  constexpr std::array kNames{"PermissionDenied", "Unsupported", "Unavailable", "CaptureFailed"};
  return kNames[static_cast<std::size_t>(reason)];
}

enum class VirtualMonitorErrorReason { unsupported, disabled, invalid_dimensions, limit_reached, creation_failed };
ENUM_NAMES(VirtualMonitorErrorReason, "unsupported", "disabled", "invalid-dimensions", "limit-reached",
           "creation-failed")

/// The streaming quality that the operator chose.
enum class QualityPreset { adaptive, high, balanced, data_saver };
ENUM_NAMES(QualityPreset, "adaptive", "high", "balanced", "dataSaver")

/// The streaming quality in force.
enum class Tier { high, balanced, data_saver };
ENUM_NAMES(Tier, "high", "balanced", "dataSaver")

/// The adaptive preset stays at the `current` tier, which a new session leaves out.
constexpr Tier tier_of(QualityPreset preset, Tier current = Tier::balanced) {
  const std::array tiers{current, Tier::high, Tier::balanced, Tier::data_saver};
  return tiers[static_cast<std::size_t>(preset)];
}

/// A peer's data channels, by their labels.
enum class Channel { input, sync, control, term };
ENUM_NAMES(Channel, "input", "sync", "control", "term")

enum class AxActionKind { press, show_menu, increment, decrement, confirm, focus, set_value, pick, perform };
ENUM_NAMES(AxActionKind, "press", "showMenu", "increment", "decrement", "confirm", "focus", "setValue", "pick",
           "perform")

enum class AttachKind { screen, window, element };
ENUM_NAMES(AttachKind, "screen", "window", "element")

enum class RecordingPhase { idle, recording, paused };
ENUM_NAMES(RecordingPhase, "idle", "recording", "paused")

enum class Button { primary, secondary, middle, other };
ENUM_NAMES(Button, "primary", "secondary", "middle", "other")

/// Who caused a mouse event on the host.
enum class Actor { operator_, client };
ENUM_NAMES(Actor, "operator", "client")

}  // namespace velnor::protocol
