#pragma once

#include <condition_variable>
#include <functional>
#include <thread>

#include "ax/attach/hints.hpp"
#include "base/broadcast.hpp"

namespace velnor::ax::attach {

/// Who wants targets followed: the host's overlay of a source, or a client's session.
struct Subscriber {
  enum class Kind { overlay, session };
  Kind kind = Kind::overlay;
  /// The overlay's source.
  std::string source;
  std::uint64_t session = 0;

  static Subscriber overlay(std::string source) { return {Kind::overlay, std::move(source), 0}; }
  static Subscriber of_session(std::uint64_t number) { return {Kind::session, {}, number}; }
  auto operator<=>(const Subscriber&) const = default;
};

/// What changed for one source in one look.
struct Update {
  std::string source;
  std::vector<protocol::AttachPose> poses;
  std::vector<std::string> gone;
};

/// What an overlay page hears.
struct PosesPayload {
  std::vector<protocol::AttachPose> poses;
  std::vector<std::string> gone;
  JSON_FIELDS(poses, gone)
};

/// Keeps attached drawings in place: one thread reads the poses of every bound target, often while they move and
/// seldom while they are still, and tells only what changed. Safe on any thread.
class Tracker final : public HintSink {
 public:
  using OverlaySink = std::function<void(const std::string& source, const PosesPayload& payload)>;

  /// Without a window watch, targets are only polled.
  Tracker(const Desktop& desktop, platform::WindowWatch* windows, Attach& attach, Snapshots& snapshots);
  ~Tracker() override;

  /// Where overlays hear of poses. Set it before the first bind.
  void connect_overlays(OverlaySink sink);

  /// An empty list drops the subscriber's wish.
  void bind(const Subscriber& subscriber, std::string source, std::vector<std::string> ids);
  void unbind(const Subscriber& subscriber);
  /// Has the tracker look again soon.
  void poke();
  /// What the hint observers call: wakes the tracker once for a burst of them.
  void hinted(bool content) override;

  const Broadcast<Update>& updates() const { return updates_; }
  /// A number for a session's `Subscriber`, never given twice.
  std::uint64_t new_session_key() { return ++session_keys_; }

 private:
  struct Want {
    std::string source;
    std::vector<std::string> ids;
  };
  /// Either a pose or, when empty, gone.
  using Told = std::optional<protocol::AttachPose>;
  using Merged = std::vector<std::pair<std::string, std::vector<std::string>>>;

  Merged merged_wants() const;
  std::uint64_t wait(std::uint64_t last, Instant since, Duration timeout);
  void changed_bindings();
  void run(std::stop_token stop);

  Attach& attach_;
  Snapshots& snapshots_;
  std::mutex sink_mutex_;
  OverlaySink overlay_sink_;
  Broadcast<Update> updates_{64};

  mutable std::mutex wants_mutex_;
  std::map<Subscriber, Want> wants_;
  std::atomic<std::uint64_t> bindings_ = 0;
  std::atomic<std::uint64_t> session_keys_ = 0;

  std::mutex wake_mutex_;
  std::condition_variable_any woken_;
  std::uint64_t generation_ = 0;
  bool stopping_ = false;

  std::atomic<bool> hinted_ = false;
  std::atomic<bool> content_changed_ = false;

  std::mutex start_mutex_;
  std::jthread thread_;
  /// Last: its observers call into the members above until it is gone.
  std::unique_ptr<Hints> hints_;
};

}  // namespace velnor::ax::attach
