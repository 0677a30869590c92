#include "platform/linux/x11/connection.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <string>

#include "base/event_fd.hpp"
#include "base/poll.hpp"

#include <X11/Xlib-xcb.h>
#include <X11/Xlibint.h>
#undef min
#undef max

namespace velnor::platform::x11 {
namespace {

struct LastError {
  unsigned long request = 0;
  int code = Success;
};

/// Marks our entry among a display's extension data; Xlib's own count up from zero.
constexpr int kErrorSlot = -0x564c;

XExtData** extension_data(Display* display) { return XEHeadOfExtensionList(XEDataObject{.display = display}); }

Bool record_error(Display* display, XErrorEvent* error, xError* /*wire*/) {
  auto* slot = XFindOnExtensionList(extension_data(display), kErrorSlot);
  *reinterpret_cast<LastError*>(slot->private_data) = {error->serial, error->error_code};
  return False;
}

/// Xlib's error handler is one for the whole process, and GTK swaps it at will.
/// The hook that decodes an error belongs to one connection, and can swallow it.
void record_errors_in(LastError& last, Display* display) {
  auto* slot = static_cast<XExtData*>(Xcalloc(1, sizeof(XExtData)));  // Xlib frees it.
  slot->number = kErrorSlot;
  slot->private_data = reinterpret_cast<XPointer>(&last);
  slot->free_private = [](XExtData*) { return 0; };
  XAddToExtensionList(extension_data(display), slot);
  for (int code = 1; code <= LastExtensionError; ++code) {
    XESetWireToError(display, code, record_error);
  }
}

}  // namespace

std::unique_lock<std::mutex> lock_extension_tables() {
  static std::mutex mutex;
  return std::unique_lock(mutex);
}

struct Connection::State {
  ~State() {
    const auto lock = lock_extension_tables();
    display.reset();
  }

  LastError last_error;
  XPtr<Display, XCloseDisplay> display;
  std::optional<EventFd> waker;
  std::map<std::string, Atom, std::less<>> atoms;
};

Result<Connection> Connection::open() {
  auto state = std::make_unique<State>();
  state->waker = TRY(EventFd::create());
  state->display.reset(XOpenDisplay(nullptr));
  if (!state->display) return fail("cannot open the X display \"{}\"", XDisplayName(nullptr));
  record_errors_in(state->last_error, state->display.get());
  return Connection(std::move(state));
}

Connection::Connection(std::unique_ptr<State> state) : state_(std::move(state)) {}
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;
Connection::~Connection() = default;

Display* Connection::display() const { return state_->display.get(); }

xcb_connection_t* Connection::xcb() const { return XGetXCBConnection(display()); }

Window Connection::root() const { return XDefaultRootWindow(display()); }

Atom Connection::atom(const char* name) {
  auto known = state_->atoms.find(name);
  if (known == state_->atoms.end()) {
    known = state_->atoms.emplace(name, XInternAtom(display(), name, False)).first;
  }
  return known->second;
}

std::optional<int> Connection::extension_events(const char* name) {
  int opcode = 0;
  int first_event = 0;
  int first_error = 0;
  if (!XQueryExtension(display(), name, &opcode, &first_event, &first_error)) return std::nullopt;
  return first_event;
}

void Connection::flush() { XFlush(display()); }

void Connection::sync() { XSync(display(), False); }

std::optional<XEvent> Connection::next_event() {
  if (XPending(display()) == 0) return std::nullopt;
  XEvent event;
  XNextEvent(display(), &event);
  return event;
}

void Connection::wait_for_events(Instant deadline) {
  flush();
  if (XPending(display()) > 0) return;
  std::array<pollfd, 2> sources{{{XConnectionNumber(display()), POLLIN, 0}, {state_->waker->get(), POLLIN, 0}}};
  poll_until(sources, deadline);
  if (sources[1].revents != 0) state_->waker->clear();
}

void Connection::wake() { state_->waker->raise(); }

ErrorTrap::ErrorTrap(Connection& connection)
    : connection_(connection), first_request_(XNextRequest(connection.display())) {}

int ErrorTrap::check() {
  connection_.sync();
  const LastError& last = connection_.state_->last_error;
  return last.request >= first_request_ ? last.code : Success;
}

}  // namespace velnor::platform::x11
