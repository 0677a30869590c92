#include "platform/linux/atspi/directory.hpp"

#include <fmt/core.h>

#include "base/logging.hpp"
#include "platform/linux/atspi/methods.hpp"
#include "platform/linux/atspi/vocabulary.hpp"

namespace velnor::platform::atspi {
namespace {

constexpr logging::Logger kLog{"velnor::platform::atspi"};

constexpr Duration kRegistryTimeout = 2s;
constexpr std::size_t kCallsInFlight = 64;
constexpr std::size_t kFocusEntries = 256;
/// Elements whose states are remembered. Forgetting them all costs at most one needless re-read.
constexpr std::size_t kRememberedStates = 1 << 16;

AxElement bus_daemon() { return {"org.freedesktop.DBus", "/org/freedesktop/DBus"}; }
AxElement registry(const char* path) { return {"org.a11y.atspi.Registry", path}; }

}  // namespace

Directory::Directory(std::shared_ptr<Bus> bus)
    : bus_(std::move(bus)),
      focus_events_(bus_->events().connect([this](const Event& event) {
        if (event.member == "StateChanged" && event.detail == "focused" && event.number != 0) {
          note_focus({event.source, std::nullopt});
        }
      })),
      content_events_(bus_->events().connect([this](const Event& event) {
        if (auto notice = notice_of(event)) {
          notice->element = &event.source;
          notices_.emit(event.source, *notice);
        }
      })) {
  listen_for("StateChanged", "focused");
}

/// The bus must be told to pass an event on, and the registry to have applications send it.
void Directory::listen_for(std::string_view member, std::string_view detail) {
  std::string rule = fmt::format("type='signal',interface='{}',member='{}'", kObjectEvents, member);
  if (!detail.empty()) rule += fmt::format(",arg0='{}'", detail);
  Exchange exchange(bus_, kRegistryTimeout, kCallsInFlight);
  exchange.ask(bus_daemon(), kAddMatch, g_variant_new("(s)", rule.c_str()));
  exchange.ask(registry("/org/a11y/atspi/registry"), kRegisterEvent,
               g_variant_new("(s)", fmt::format("Object:{}:{}", member, detail).c_str()));
}

std::vector<AxElement> Directory::roots_of(int pid) {
  Exchange exchange(bus_, kRegistryTimeout, kCallsInFlight);
  const auto reply = exchange.ask(registry("/org/a11y/atspi/accessible/root"), kGetChildren);
  if (!reply) return {};
  auto roots = to_elements(first_of(reply.get()).get());

  // A connection's name is never reused, so neither does its process change.
  const auto known = pids_.copy();
  std::map<std::string, int> pids;
  for (const AxElement& root : roots) {
    int& owner_pid = pids[root.owner];
    if (known.contains(root.owner)) owner_pid = known.at(root.owner);
    if (owner_pid != 0) continue;
    exchange.call(bus_daemon(), kGetProcessId, g_variant_new("(s)", root.owner.c_str()), [&](GVariant* answer) {
      owner_pid = static_cast<int>(g_variant_get_uint32(first_of(answer).get()));
    });
  }
  exchange.finish();

  std::erase_if(roots, [&](const AxElement& root) { return pids[root.owner] != pid; });
  std::erase_if(*hosts_.lock(), [&](const auto& entry) { return !pids.contains(entry.second); });
  pids_.exchange(std::move(pids));
  return roots;
}

Subscription Directory::observe(std::vector<AxElement> roots, std::function<void(const AxNotice&)> handler) {
  // Every application on the desktop pays for sending these, so they are not asked for until somebody observes.
  std::call_once(listening_for_content_, [this] {
    for (const EventName& name : content_events()) listen_for(name.member, name.detail);
  });
  return notices_.connect(
      [this, roots = std::move(roots), handler = std::move(handler)](const AxElement& source, const AxNotice& notice) {
        if (!belongs_to(source.owner, roots)) return;
        // It runs inside the bus's own dispatch, which an exception would end, and the whole program with it.
        try {
          handler(notice);
        } catch (const std::exception& error) {
          kLog.warn("an observer of {} failed on {}: {}", source.owner, notice.name, error.what());
        }
      });
}

std::optional<AxNotice> Directory::notice_of(const Event& event) {
  const auto names = content_events();
  const auto name = std::ranges::find_if(names, [&](const EventName& candidate) {
    return candidate.member == event.member && (candidate.detail.empty() || candidate.detail == event.detail);
  });
  if (name == names.end()) return std::nullopt;
  if (event.member != "StateChanged") return AxNotice{.name = name->notification};

  // GTK reports the states of some elements each time that they are read, though nothing changed.
  const bool state = event.number != 0;
  const auto states = states_.lock();
  if (states->size() >= kRememberedStates) states->clear();
  const auto [entry, first] =
      states->try_emplace({event.source.owner, event.source.path, std::string(event.detail)}, state);
  if (!first && std::exchange(entry->second, state) == state) return std::nullopt;
  return AxNotice{.name = name->notification, .first_report = first};
}

void Directory::note_guest(const std::string& guest, const std::string& host) { (*hosts_.lock())[guest] = host; }

bool Directory::belongs_to(const std::string& owner, std::span<const AxElement> roots) const {
  const auto hosts = hosts_.lock();
  const auto host = hosts->find(owner);
  return contains(roots, owner, &AxElement::owner) ||
         (host != hosts->end() && contains(roots, host->second, &AxElement::owner));
}

std::vector<Directory::FocusEntry> Directory::focus_history(std::span<const AxElement> roots) const {
  const auto registered = pids_.copy();
  const auto focus = focus_.lock();
  std::vector<FocusEntry> history;
  for (const FocusEntry& entry : *focus) {
    const std::string& owner = entry.element.owner;
    if (contains(roots, owner, &AxElement::owner) || !registered.contains(owner)) history.push_back(entry);
  }
  return history;
}

void Directory::note_focus(FocusEntry entry) {
  const auto focus = focus_.lock();
  std::erase_if(*focus, [&](const FocusEntry& old) { return old.element == entry.element; });
  focus->push_front(std::move(entry));
  if (focus->size() > kFocusEntries) focus->pop_back();
}

void Directory::note_earlier_focus(FocusEntry entry) {
  const auto focus = focus_.lock();
  if (focus->size() == kFocusEntries) focus->pop_back();
  focus->push_back(std::move(entry));
}

void Directory::note_window(const AxElement& element, const AxElement& window) {
  const auto focus = focus_.lock();
  const auto entry = std::ranges::find(*focus, element, &FocusEntry::element);
  if (entry != focus->end()) entry->window = window;
}

void Directory::forget_focus(const AxElement& element) {
  std::erase_if(*focus_.lock(), [&](const FocusEntry& entry) { return entry.element == element; });
}

}  // namespace velnor::platform::atspi
