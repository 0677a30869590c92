#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "base/clock.hpp"
#include "base/result.hpp"
#include "base/utility.hpp"

#include <X11/Xlib.h>

struct xcb_connection_t;

namespace velnor::platform::x11 {

/// Owns memory that Xlib or one of its extensions handed out.
template <class T, auto Free = XFree>
using XPtr = Handle<T, Free>;

/// A private connection to the X server, for one thread at a time. A failed
/// request never ends the process: it is ignored, unless an ErrorTrap asks.
class Connection {
 public:
  static Result<Connection> open();
  Connection(Connection&&) noexcept;
  Connection& operator=(Connection&&) noexcept;
  ~Connection();

  Display* display() const;
  /// The same connection, for sending many requests before awaiting a reply.
  xcb_connection_t* xcb() const;
  Window root() const;
  /// Only the first use of a name asks the server.
  Atom atom(const char* name);
  /// The code of the extension's first event; nothing if the server lacks it.
  std::optional<int> extension_events(const char* name);

  void flush();
  /// Returns when the server has carried out every request so far.
  void sync();

  /// Never blocks.
  std::optional<XEvent> next_event();
  /// Flushes, then blocks until an event is waiting, `wake` is called or the deadline passes.
  void wait_for_events(Instant deadline = Instant::max());
  /// Ends the present or the next `wait_for_events`. Any thread may call this.
  void wake();

 private:
  friend class ErrorTrap;
  struct State;
  explicit Connection(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

/// Some extension libraries keep one table of the displays that use them and
/// free it, without a lock, when the last display closes (libXi does). Closing
/// a connection, and a display's first use of such an extension, hold this.
std::unique_lock<std::mutex> lock_extension_tables();

/// Owns something that lives in the server: a pixmap, a region, a cursor. It
/// must go before its connection does.
template <auto Free>
class Resource {
 public:
  Resource() = default;
  Resource(Connection& connection, XID id) : display_(connection.display()), id_(id) {}
  Resource(Resource&& other) noexcept : display_(other.display_), id_(std::exchange(other.id_, None)) {}
  Resource& operator=(Resource other) noexcept {
    std::swap(display_, other.display_);
    std::swap(id_, other.id_);
    return *this;
  }
  ~Resource() {
    if (id_ != None) Free(display_, id_);
  }

  XID id() const { return id_; }

 private:
  Display* display_ = nullptr;
  XID id_ = None;
};

/// Learns whether the requests made since its construction failed.
class ErrorTrap {
 public:
  explicit ErrorTrap(Connection& connection);

  /// Waits for the server. Gives the latest error's code (BadWindow, BadAccess…), or Success.
  [[nodiscard]] int check();

 private:
  Connection& connection_;
  unsigned long first_request_;
};

}  // namespace velnor::platform::x11
