#pragma once

#include <gio/gio.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>

#include "base/glib.hpp"
#include "base/signal.hpp"
#include "platform/accessibility.hpp"

namespace velnor::platform::atspi {

using Message = glib::Object<GDBusMessage>;

/// One of AT-SPI's object events, such as member "StateChanged" with detail "focused" and number 1.
struct Event {
  AxElement source;
  std::string_view member;
  std::string_view detail;
  int number = 0;
};

/// A private D-Bus connection. Replies and events are taken straight from GDBus's reader thread, so it needs no main
/// loop. Safe on any thread.
class Bus {
 public:
  /// Where the replies to one caller arrive.
  struct Inbox;

  static Result<std::shared_ptr<Bus>> connect(const std::string& address);
  explicit Bus(glib::Object<GDBusConnection> connection);
  ~Bus();

  bool closed() const;
  /// Emitted on the reader thread.
  const Signal<Event>& events() const;

  /// Returns the serial number that the reply will name.
  std::optional<guint32> send(const Message& call, std::shared_ptr<Inbox> inbox);
  void forget(guint32 serial);

 private:
  struct Router;

  std::shared_ptr<Router> router_;
  glib::Object<GDBusConnection> connection_;
  guint filter_;
};

struct Method {
  const char* interface;
  const char* name;
  /// A reply of any other type counts as a failure.
  const char* reply;
};

/// One thread's calls, sent ahead of their answers. A handler runs inside `finish` and may make further calls. When no
/// answer comes for the length of the time-out, what is outstanding and all later calls are dropped.
class Exchange {
 public:
  using OnReply = std::move_only_function<void(GVariant*)>;
  using OnFailure = std::move_only_function<void()>;

  Exchange(std::shared_ptr<Bus> bus, Duration timeout, std::size_t calls_in_flight);

  void set_timeout(Duration timeout) { timeout_ = timeout; }
  bool timed_out() const { return timed_out_; }

  /// `arguments` is a floating tuple, or null.
  void call(const AxElement& target, const Method& method, GVariant* arguments, OnReply on_reply,
            OnFailure on_failure = {});
  /// The handler gets the property's value, which has the given type.
  void get(const AxElement& target, const char* interface, const char* name, const char* type, OnReply on_value);
  /// The handler gets a dictionary with those of `names` that could be read.
  void get_all(const AxElement& target, const char* interface, std::span<const char* const> names, OnReply on_values);
  void finish();

  /// One call, awaited. Null on failure.
  glib::Variant ask(const AxElement& target, const Method& method, GVariant* arguments = nullptr);

 private:
  struct Call {
    Message message;
    const char* reply_type;
    OnReply on_reply;
    OnFailure on_failure;
  };

  void get_each(const AxElement& target, const char* interface, std::span<const char* const> names, OnReply on_values);
  void send_queued();
  void deliver(GDBusMessage* reply);
  void give_up();

  std::shared_ptr<Bus> bus_;
  std::shared_ptr<Bus::Inbox> inbox_;
  Duration timeout_;
  std::size_t calls_in_flight_;
  std::deque<Call> queued_;
  std::map<guint32, Call> sent_;
  bool timed_out_ = false;
};

/// The only member of a reply.
glib::Variant first_of(GVariant* tuple);

/// Reads an object reference, "(so)". The null object and a malformed name give nothing.
std::optional<AxElement> to_element(GVariant* reference);
std::vector<AxElement> to_elements(GVariant* references);

}  // namespace velnor::platform::atspi
