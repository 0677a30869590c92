#pragma once

#include <initializer_list>

#include "platform/input.hpp"

#include "platform/linux/x11/connection.hpp"
#include "platform/linux/x11/event_thread.hpp"

#include <X11/extensions/XInput2.h>

namespace velnor::platform::x11 {

ModifierFlags flags_of(unsigned mask);

/// What a listen-only tap hears on its own connection: XInput's raw events of the types it chose, from every device,
/// and XKB's changes of the modifiers, which raw events lack.
class RawTap {
 public:
  static Result<RawTap> select(Connection& connection, std::initializer_list<int> event_types);

  /// The modifiers held now, as far as the events taken so far tell.
  unsigned modifiers() const { return modifiers_; }

  /// Takes one event of the connection: follows the modifiers, and hands a raw event to `report`. True when the
  /// event changed the modifiers.
  template <class Report>
  bool take(Connection& connection, XEvent& event, Report&& report) {
    if (event.type == xkb_event_) return follow_modifiers(event);
    if (event.type == GenericEvent && event.xcookie.extension == xinput_opcode_ &&
        XGetEventData(connection.display(), &event.xcookie)) {
      const ScopeExit free_data([&] { XFreeEventData(connection.display(), &event.xcookie); });
      report(*static_cast<const XIRawEvent*>(event.xcookie.data));
    }
    return false;
  }

 private:
  bool follow_modifiers(const XEvent& event);

  int xinput_opcode_ = 0;
  int xkb_event_ = 0;
  unsigned modifiers_ = 0;
};

/// Runs a `Tap`, made of the raw tap and `handler`, on a connection of its own and the thread `name`, for as long as
/// the subscription lives.
template <class Tap, class Handler>
Result<Subscription> listen_raw(std::string name, std::initializer_list<int> event_types, Handler handler) {
  Connection connection = TRY(Connection::open());
  const RawTap raw = TRY(RawTap::select(connection, event_types));
  return listen(std::move(name), std::move(connection), Tap(raw, std::move(handler)));
}

}  // namespace velnor::platform::x11
