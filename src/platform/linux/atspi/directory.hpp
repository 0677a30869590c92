#pragma once

#include <deque>
#include <map>
#include <set>
#include <tuple>

#include "platform/linux/atspi/bus.hpp"

namespace velnor::platform::atspi {

/// What is remembered about one accessibility bus: who is on it, and where the focus has been. Safe on any thread.
class Directory {
 public:
  struct FocusEntry {
    AxElement element;
    /// Filled in by whoever first needs it.
    std::optional<AxElement> window;
  };

  /// Starts following the focus.
  explicit Directory(std::shared_ptr<Bus> bus);

  const std::shared_ptr<Bus>& bus() const { return bus_; }

  /// The root elements that a process has registered. Asks only the registry and the bus, never the process.
  std::vector<AxElement> roots_of(int pid);

  Subscription observe(std::vector<AxElement> roots, std::function<void(const AxNotice&)> handler);
  /// Makes the events of `guest`, a process that draws inside another's window, count as those of `host`.
  void note_guest(const std::string& guest, const std::string& host);

  /// Newest first: the elements of these applications, and of all guests, that took the focus.
  std::vector<FocusEntry> focus_history(std::span<const AxElement> roots) const;
  void note_focus(FocusEntry entry);
  /// For a focus that was found, not announced: whatever was announced meanwhile stays newer.
  void note_earlier_focus(FocusEntry entry);
  void note_window(const AxElement& element, const AxElement& window);
  void forget_focus(const AxElement& element);

 private:
  void listen_for(std::string_view member, std::string_view detail);
  bool belongs_to(const std::string& owner, std::span<const AxElement> roots) const;
  /// Empty for an event that is no change.
  std::optional<AxNotice> notice_of(const Event& event);

  std::shared_ptr<Bus> bus_;
  Guarded<std::map<std::string, int>> pids_;
  Guarded<std::map<std::string, std::string>> hosts_;
  Guarded<std::deque<FocusEntry>> focus_;
  /// The last state that each element reported, by owner, path and state.
  Guarded<std::map<std::tuple<std::string, std::string, std::string>, bool>> states_;
  std::once_flag listening_for_content_;
  Signal<AxElement, AxNotice> notices_;
  Subscription focus_events_;
  Subscription content_events_;
};

}  // namespace velnor::platform::atspi
