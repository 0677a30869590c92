#pragma once

#include "ax/arrangement.hpp"
#include "ax/snapshots.hpp"
#include "protocol/records.hpp"

/// What a drawing can be attached to, so that it follows an element of another application as it moves.
namespace velnor::ax::attach {

/// A window node's id is its window's source followed by '#', and the ids inside it go on from there.
bool is_window_id(std::string_view id);
/// An id that is a window's source, without any '#'.
bool is_bare_window(std::string_view id);
/// The window source that `id` lies in; `source` itself when the id doesn't say.
std::string_view window_key(std::string_view source, std::string_view id);

/// An accessibility tree reduced to what has a frame, with the elements inside frameless ones in their place.
protocol::AttachNode strip(protocol::AxNode node, std::string_view source, bool root);
std::vector<protocol::AttachNode> strip_children(std::vector<protocol::AxNode> children, std::string_view source);

struct Targets {
  /// Absent when the source is unknown or gone.
  std::optional<protocol::AttachNode> root;
  /// False when the tree was made up without accessibility data.
  bool ax_ready = false;
};

/// The reply that an overlay page gets.
struct TargetsPayload {
  std::optional<protocol::Frame> capture_rect;
  std::optional<protocol::AttachNode> root;
  bool ax_ready = false;
  JSON_FIELDS((capture_rect, or_null), (root, or_null), ax_ready)
};

/// The targets of every source. Safe on any thread.
class Attach {
 public:
  Attach(const Desktop& desktop, Snapshots& snapshots, Arrangement& arrangement)
      : desktop_(desktop), snapshots_(snapshots), arrangement_(arrangement) {}

  /// Blocks, reading other applications.
  Targets read_targets(const std::string& source, bool refetch);
  /// Blocks, as `read_targets`.
  TargetsPayload targets_payload(const std::string& source);

 private:
  Desktop desktop_;
  Snapshots& snapshots_;
  Arrangement& arrangement_;
};

}  // namespace velnor::ax::attach
