#pragma once

#include <map>
#include <mutex>

#include "ax/arrangement.hpp"
#include "ax/snapshots.hpp"
#include "protocol/records.hpp"

/// What a drawing can be attached to, so that it follows an element of another application as it moves.
namespace velnor::ax::attach {

/// Keys are a source, this separator, and a target id or a window's source.
inline constexpr char kUnitSeparator = '\x1f';

/// A window node's id is its window's source followed by '#', and the ids inside it go on from there.
bool is_window_id(std::string_view id);
/// An id that is a window's source, without any '#'.
bool is_bare_window(std::string_view id);
/// The window source that `id` lies in; `source` itself when the id doesn't say.
std::string_view window_key(std::string_view source, std::string_view id);
std::string attach_key(std::string_view source, std::string_view id);
std::string key_prefix(std::string_view source);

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

/// Where targets are now, and which are gone.
struct Poses {
  std::vector<protocol::AttachPose> poses;
  std::vector<std::string> gone;
};

struct PoseOptions {
  /// A pose read this recently is used again without asking its application; zero never does so.
  Duration cache_max_age{};
  /// A read that takes longer is logged.
  Duration budget{};
};

/// The element last found for a target.
struct Anchor {
  AxElement element;
  int pid = 0;
  double scale = 1;
};

/// The last pose read from an element, and where its window stood then.
struct CachedPose {
  protocol::Frame frame{};
  Point window_origin;
  Instant read_at;
};

/// The targets of every source, and what is remembered of each between reads. Safe on any thread.
class Attach {
 public:
  Attach(const Desktop& desktop, Snapshots& snapshots, Arrangement& arrangement, const Clock& clock)
      : desktop_(desktop), snapshots_(snapshots), arrangement_(arrangement), clock_(clock) {}

  /// Blocks, reading other applications.
  Targets read_targets(const std::string& source, bool refetch);
  /// Blocks, as `read_targets`.
  TargetsPayload targets_payload(const std::string& source);

  /// Blocks, reading other applications; meant for one thread at a time.
  Poses poses(const std::string& source, const std::vector<std::string>& ids, PoseOptions options);

  /// Drops all that is remembered of the source's targets.
  void forget(std::string_view source);
  /// Drops one target's element and pose, and keeps what is known of its window.
  void forget_one(std::string_view source, std::string_view id);

 private:
  struct Read;
  struct Window;
  void read_group(const std::string& source, int pid, std::vector<Read>& reads) const;

  // Taken one at a time, or else in the order of declaration.
  mutable std::mutex anchors_mutex_;
  std::map<std::string, Anchor, std::less<>> anchors_;
  mutable std::mutex poses_mutex_;
  std::map<std::string, CachedPose, std::less<>> pose_cache_;
  mutable std::mutex windows_mutex_;
  std::map<std::string, Rect, std::less<>> window_seen_;

  Desktop desktop_;
  Snapshots& snapshots_;
  Arrangement& arrangement_;
  const Clock& clock_;
};

}  // namespace velnor::ax::attach
