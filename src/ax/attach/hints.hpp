#pragma once

#include <condition_variable>
#include <set>
#include <thread>

#include "ax/attach/targets.hpp"
#include "platform/window_watch.hpp"

/// Hints that bound targets may have moved, so that the tracker looks at once instead of at its next slow tick. The
/// tracker stays the authority: a target whose application says nothing is still followed by its polling.
namespace velnor::ax::attach {

/// Sources, each with the ids bound on it.
using Wishes = std::vector<std::pair<std::string, std::vector<std::string>>>;

/// Whoever follows the targets.
class HintSink {
 public:
  virtual ~HintSink() = default;
  /// Something may have moved. `content` when an element's place within its window may have changed too, so that a
  /// pose read a moment ago is no longer to be trusted.
  virtual void hinted(bool content) = 0;
};

/// What an observer of one process is asked to follow.
struct Owned {
  /// Every wished id but bare window targets, with its source.
  std::vector<std::pair<std::string, std::string>> targets;
  /// The windows of all its wished ids.
  std::set<std::string> windows;
};

/// What the observers of one process were built for: sorted, so that the same targets in another order match.
std::vector<std::string> signature(const Owned& owned);

/// The notices of a scroll area's content, of its position, or of its rows' selection.
bool is_content_notice(std::string_view name);

/// Watches the windows, scroll areas and elements of bound targets from a thread of its own ("attach-hint"), rebuilding
/// a process's observers only when what it must follow changed. Safe on any thread.
class Hints {
 public:
  Hints(const Desktop& desktop, platform::WindowWatch& windows, Attach& attach, Snapshots& snapshots, HintSink& sink)
      : desktop_(desktop), windows_(windows), attach_(attach), snapshots_(snapshots), sink_(sink) {}
  ~Hints();

  /// Replaces what is followed. An empty list drops every observer.
  void watch(Wishes wishes);

 private:
  struct Watched;
  struct Routes;

  void run(std::stop_token stop);
  /// True when every wanted process is watched completely.
  bool reconcile(std::map<int, Watched>& watched, const Wishes& wishes);
  std::optional<Watched> build(int pid, const Owned& owned, std::vector<std::string> signature);

  Desktop desktop_;
  platform::WindowWatch& windows_;
  Attach& attach_;
  Snapshots& snapshots_;
  HintSink& sink_;

  std::mutex mutex_;
  std::condition_variable_any woken_;
  std::optional<Wishes> wishes_;
  std::uint64_t generation_ = 0;
  bool stopping_ = false;
  std::jthread thread_;
};

}  // namespace velnor::ax::attach
