#include "platform/linux/atspi/bus.hpp"

#include <condition_variable>
#include <unordered_map>

#include "platform/linux/atspi/methods.hpp"

namespace velnor::platform::atspi {

struct Bus::Inbox {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<Message> replies;

  void put(Message reply) {
    const std::lock_guard lock(mutex);
    replies.push_back(std::move(reply));
    arrived.notify_one();
  }

  std::vector<Message> take(Duration timeout) {
    std::unique_lock lock(mutex);
    arrived.wait_for(lock, timeout, [this] { return !replies.empty(); });
    return std::exchange(replies, {});
  }
};

/// Shared with GDBus, which may still be running the filter after it was removed.
struct Bus::Router {
  Guarded<std::unordered_map<guint32, std::shared_ptr<Inbox>>> awaited;
  Signal<Event> events;

  static GDBusMessage* filter(GDBusConnection*, GDBusMessage* raw, gboolean incoming, gpointer data) {
    if (!incoming) return raw;
    Router& router = **static_cast<std::shared_ptr<Router>*>(data);
    auto message = Message::adopt(raw);
    if (g_dbus_message_get_message_type(raw) == G_DBUS_MESSAGE_TYPE_SIGNAL) {
      router.announce(raw);
      return nullptr;
    }
    const auto waiting = router.awaited.lock()->extract(g_dbus_message_get_reply_serial(raw));
    if (waiting.empty()) return message.release();
    waiting.mapped()->put(std::move(message));
    return nullptr;
  }

  void announce(GDBusMessage* signal) const {
    const char* const sender = g_dbus_message_get_sender(signal);
    if (sender == nullptr || g_strcmp0(g_dbus_message_get_interface(signal), kObjectEvents) != 0 ||
        !g_str_has_prefix(g_dbus_message_get_signature(signal), "si")) {
      return;
    }
    const char* detail = nullptr;
    gint32 number = 0;
    g_variant_get_child(g_dbus_message_get_body(signal), 0, "&s", &detail);
    g_variant_get_child(g_dbus_message_get_body(signal), 1, "i", &number);
    events.emit({{sender, g_dbus_message_get_path(signal)}, g_dbus_message_get_member(signal), detail, number});
  }
};

Result<std::shared_ptr<Bus>> Bus::connect(const std::string& address) {
  constexpr auto kFlags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  glib::ErrorSlot error;
  auto connection = glib::Object<GDBusConnection>::adopt(
      g_dbus_connection_new_for_address_sync(address.c_str(), kFlags, nullptr, nullptr, error.out()));
  if (!connection) return error.fail();
  return std::make_shared<Bus>(std::move(connection));
}

Bus::Bus(glib::Object<GDBusConnection> connection)
    : router_(std::make_shared<Router>()),
      connection_(std::move(connection)),
      filter_(g_dbus_connection_add_filter(connection_.get(), Router::filter, new std::shared_ptr(router_),
                                           [](gpointer data) { delete static_cast<std::shared_ptr<Router>*>(data); })) {
}

Bus::~Bus() {
  g_dbus_connection_remove_filter(connection_.get(), filter_);
  g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
}

bool Bus::closed() const { return g_dbus_connection_is_closed(connection_.get()); }

const Signal<Event>& Bus::events() const { return router_->events; }

std::optional<guint32> Bus::send(const Message& call, std::shared_ptr<Inbox> inbox) {
  // Sending only queues the message. The lock keeps its reply from being routed before it is expected.
  const auto awaited = router_->awaited.lock();
  guint32 serial = 0;
  if (!g_dbus_connection_send_message(connection_.get(), call.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE, &serial,
                                      nullptr)) {
    return std::nullopt;
  }
  awaited->emplace(serial, std::move(inbox));
  return serial;
}

void Bus::forget(guint32 serial) { router_->awaited.lock()->erase(serial); }

Exchange::Exchange(std::shared_ptr<Bus> bus, Duration timeout, std::size_t calls_in_flight)
    : bus_(std::move(bus)),
      inbox_(std::make_shared<Bus::Inbox>()),
      timeout_(timeout),
      calls_in_flight_(calls_in_flight) {}

void Exchange::call(const AxElement& target, const Method& method, GVariant* arguments, OnReply on_reply,
                    OnFailure on_failure) {
  auto message = Message::adopt(
      g_dbus_message_new_method_call(target.owner.c_str(), target.path.c_str(), method.interface, method.name));
  g_dbus_message_set_body(message.get(), arguments);
  if (!timed_out_) queued_.emplace_back(std::move(message), method.reply, std::move(on_reply), std::move(on_failure));
}

void Exchange::get(const AxElement& target, const char* interface, const char* name, const char* type,
                   OnReply on_value) {
  call(target, kGet, g_variant_new("(ss)", interface, name),
       [type, on_value = std::move(on_value)](GVariant* reply) mutable {
         const auto value = first_of(first_of(reply).get());
         if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE(type))) on_value(value.get());
       });
}

void Exchange::get_all(const AxElement& target, const char* interface, std::span<const char* const> names,
                       OnReply on_values) {
  const auto handler = std::make_shared<OnReply>(std::move(on_values));
  call(
      target, kGetAll, g_variant_new("(s)", interface),
      [handler](GVariant* reply) { (*handler)(first_of(reply).get()); },
      // Not every toolkit answers GetAll, and one unreadable property fails it in others.
      [=, this] { get_each(target, interface, names, std::move(*handler)); });
}

void Exchange::get_each(const AxElement& target, const char* interface, std::span<const char* const> names,
                        OnReply on_values) {
  struct Gathered {
    Handle<GVariantDict, g_variant_dict_unref> values;
    std::size_t outstanding;
    OnReply on_values;

    void count_answer() {
      if (--outstanding == 0) on_values(glib::Variant::retain(g_variant_dict_end(values.get())).get());
    }
  };
  const auto gathered = std::make_shared<Gathered>(nullptr, names.size(), std::move(on_values));
  gathered->values.reset(g_variant_dict_new(nullptr));
  for (const char* const name : names) {
    call(
        target, kGet, g_variant_new("(ss)", interface, name),
        [gathered, name](GVariant* reply) {
          g_variant_dict_insert_value(gathered->values.get(), name, first_of(first_of(reply).get()).get());
          gathered->count_answer();
        },
        [gathered] { gathered->count_answer(); });
  }
}

void Exchange::finish() {
  for (send_queued(); !sent_.empty(); send_queued()) {
    const auto replies = inbox_->take(timeout_);
    if (replies.empty()) return give_up();
    for (const auto& reply : replies) deliver(reply.get());
  }
}

glib::Variant Exchange::ask(const AxElement& target, const Method& method, GVariant* arguments) {
  glib::Variant answer;
  call(target, method, arguments,
       [&](GVariant* reply) { answer = glib::Variant::retain(reply != nullptr ? reply : g_variant_new("()")); });
  finish();
  return answer;
}

void Exchange::send_queued() {
  for (; !queued_.empty() && sent_.size() < calls_in_flight_; queued_.pop_front()) {
    if (const auto serial = bus_->send(queued_.front().message, inbox_)) {
      sent_.emplace(*serial, std::move(queued_.front()));
    }
  }
}

void Exchange::deliver(GDBusMessage* reply) {
  const auto entry = sent_.extract(g_dbus_message_get_reply_serial(reply));
  if (entry.empty()) return;
  Call& call = entry.mapped();
  if (g_dbus_message_get_message_type(reply) == G_DBUS_MESSAGE_TYPE_METHOD_RETURN &&
      g_str_equal(g_dbus_message_get_signature(reply), call.reply_type)) {
    call.on_reply(g_dbus_message_get_body(reply));
  } else if (call.on_failure) {
    call.on_failure();
  }
}

void Exchange::give_up() {
  timed_out_ = true;
  for (const auto& [serial, call] : sent_) bus_->forget(serial);
  sent_.clear();
  queued_.clear();
}

glib::Variant first_of(GVariant* tuple) { return glib::Variant::adopt(g_variant_get_child_value(tuple, 0)); }

std::optional<AxElement> to_element(GVariant* reference) {
  const char* owner = nullptr;
  const char* path = nullptr;
  g_variant_get(reference, "(&s&o)", &owner, &path);
  if (!g_dbus_is_name(owner) || g_str_equal(path, "/org/a11y/atspi/null")) return std::nullopt;
  return AxElement{owner, path};
}

std::vector<AxElement> to_elements(GVariant* references) {
  std::vector<AxElement> elements;
  for (gsize i = 0; i < g_variant_n_children(references); ++i) {
    const auto reference = glib::Variant::adopt(g_variant_get_child_value(references, i));
    if (auto element = to_element(reference.get())) elements.push_back(std::move(*element));
  }
  return elements;
}

}  // namespace velnor::platform::atspi
