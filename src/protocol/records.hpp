#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/rect.hpp"
#include "protocol/vocabulary.hpp"

/// The records that messages carry.
namespace velnor::protocol {

/// [x, y] or [width, height].
using Pair = std::array<double, 2>;
/// [x, y, width, height], in global screen points.
using Frame = std::array<double, 4>;
/// A part of a source. Its unit is the message's to say.
using CaptureRegion = Rect;

/// One element of an application's accessibility tree.
struct AxNode {
  std::string id;
  std::string role;
  std::optional<std::string> subrole;
  std::optional<std::string> identifier;
  std::optional<std::string> label;
  std::optional<std::string> app;
  std::optional<std::string> value;
  std::optional<std::uint64_t> value_len;
  std::optional<double> min;
  std::optional<double> max;
  std::optional<std::string> shortcut;
  std::optional<bool> checked;
  std::optional<Frame> frame;
  std::vector<std::string> actions;
  bool enabled = true;
  bool focused = false;
  bool selected = false;
  /// It lies under another window.
  bool covered = false;
  std::vector<AxNode> children;
  /// Its children were cut short.
  bool truncated = false;
  std::optional<std::uint64_t> child_count;

  bool operator==(const AxNode&) const = default;
  JSON_FIELDS(id, role, subrole, identifier, label, app, value, value_len, min, max, shortcut, checked, frame,
              (actions, if_not_empty), (enabled, if_false), (focused, if_true), (selected, if_true), (covered, if_true),
              (children, if_not_empty), (truncated, if_true), child_count)
};

/// Something that a drawing can be attached to.
struct AttachNode {
  std::string id;
  AttachKind kind = AttachKind::screen;
  std::optional<std::string> role;
  std::optional<std::string> label;
  std::optional<std::string> app;
  Frame frame{};
  bool covered = false;
  std::vector<AttachNode> children;
  JSON_FIELDS(id, kind, role, label, app, frame, (covered, if_true), (children, if_not_empty))
};

/// Where an attach target is now.
struct AttachPose {
  std::string id;
  Frame frame{};
  /// Its visible parts, when it is partly covered.
  std::optional<std::vector<Frame>> clip;
  JSON_FIELDS(id, frame, clip)
};

/// A display or a window that a client may view.
struct MediaSource {
  std::string id;
  MediaSourceKind kind = MediaSourceKind::display;
  std::string title;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<std::string> app;
  std::optional<double> content_width;
  std::optional<double> content_height;
  JSON_FIELDS(id, kind, title, width, height, app, content_width, content_height)

  bool operator==(const MediaSource&) const = default;
};

struct FocusRect {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  JSON_FIELDS(x, y, w, h)

  bool operator==(const FocusRect&) const = default;
};

/// A named part of a source.
struct SavedArea {
  std::string id;
  std::string name;
  std::string color;
  Rect rect;
  JSON_FIELDS(id, name, color, (rect, flatten))
};

/// What a device receives when it pairs. The host keeps only a hash of the token.
struct PairGrant {
  std::string client_id;
  std::string token;
  std::string host_id;
  std::string host_name;
  std::string host_public_key;
  JSON_FIELDS(client_id, token, host_id, host_name, host_public_key)
};

/// A terminal that outlived its tab, and that the client may take back.
struct DetachedTerminal {
  std::string tab_id;
  std::string state;
  std::optional<std::string> command;
  std::uint64_t opened_at = 0;
  JSON_FIELDS(tab_id, state, (command, or_null), opened_at)
};

struct TmuxSession {
  std::string name;
  bool attached = false;
  std::uint32_t windows = 0;
  JSON_FIELDS(name, attached, windows)

  bool operator==(const TmuxSession&) const = default;
};

/// One sample of a pen, a finger or a mouse. The position is a fraction of the source's width and height.
struct PointerSample {
  double x = 0;
  double y = 0;
  double pressure = 0;
  double tilt_x = 0;
  double tilt_y = 0;
  /// "pen", or anything else for a mouse.
  std::string pointer_type;
  /// A bit for each button that is held.
  std::uint16_t buttons = 0;
  JSON_FIELDS(x, y, (pressure, defaulted), (tilt_x, defaulted), (tilt_y, defaulted), (pointer_type, defaulted),
              (buttons, defaulted))
};

}  // namespace velnor::protocol
