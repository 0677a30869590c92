#include "gst/pipeline.hpp"

#include <condition_variable>
#include <mutex>
#include <optional>

#include "base/logging.hpp"
#include "gst/callbacks.hpp"

namespace velnor::gst {

struct Pipeline::Ending {
  std::string label;
  std::mutex mutex;
  std::condition_variable changed;
  bool ended = false;
  std::optional<std::string> error;
};

namespace {

constexpr logging::Logger kLog{"velnor::gst"};

std::string describe(GstMessage* message, void (*parse)(GstMessage*, GError**, gchar**)) {
  glib::ErrorSlot error;
  gchar* detail = nullptr;
  parse(message, error.out(), &detail);
  const auto origin = glib::take_string(message->src != nullptr ? gst_object_get_path_string(message->src) : nullptr);
  return fmt::format("from {}: {} ({})", origin, error.message(), glib::take_string(detail));
}

using EndingPtr = std::shared_ptr<Pipeline::Ending>;

GstBusSyncReply log_message(GstBus*, GstMessage* message, gpointer data) {
  Pipeline::Ending& ending = **static_cast<EndingPtr*>(data);
  if (message->type == GST_MESSAGE_ERROR) {
    std::string text = describe(message, gst_message_parse_error);
    kLog.warn("{} pipeline error {}", ending.label, text);
    const std::lock_guard lock(ending.mutex);
    if (!ending.error) ending.error = std::move(text);
    ending.changed.notify_all();
  } else if (message->type == GST_MESSAGE_WARNING) {
    kLog.debug("{} warning {}", ending.label, describe(message, gst_message_parse_warning));
  } else if (message->type == GST_MESSAGE_EOS) {
    const std::lock_guard lock(ending.mutex);
    ending.ended = true;
    ending.changed.notify_all();
  }
  gst_message_unref(message);
  return GST_BUS_DROP;
}

}  // namespace

Result<Pipeline> Pipeline::parse(const std::string& description, std::string label) {
  glib::ErrorSlot error;
  auto parsed =
      Element::retain(gst_parse_launch_full(description.c_str(), nullptr, GST_PARSE_FLAG_FATAL_ERRORS, error.out()));
  if (!parsed) return error.fail();

  // A line of one element gives that element alone.
  if (!GST_IS_PIPELINE(parsed.get())) {
    const Element only = std::exchange(parsed, Element::retain(gst_pipeline_new(nullptr)));
    gst_bin_add(GST_BIN(parsed.get()), only.get());
  }
  const auto bus = glib::Object<GstBus>::adopt(gst_element_get_bus(parsed.get()));
  auto ending = std::make_shared<Ending>();
  ending->label = std::move(label);
  gst_bus_set_sync_handler(bus.get(), log_message, new EndingPtr(ending), detail::destroy<EndingPtr>);
  return Pipeline(std::move(parsed), std::move(ending));
}

Pipeline::~Pipeline() {
  if (pipeline_) gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
}

Element Pipeline::element(const char* name) const {
  return Element::adopt(gst_bin_get_by_name(GST_BIN(pipeline_.get()), name));
}

Result<> Pipeline::set_state(GstState state) const {
  if (gst_element_set_state(pipeline_.get(), state) != GST_STATE_CHANGE_FAILURE) return {};
  return fail("an element refused to change to {}", gst_element_state_get_name(state));
}

Result<> Pipeline::wait_for_end(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(ending_->mutex);
  if (!ending_->changed.wait_for(lock, timeout, [&] { return ending_->ended || ending_->error; })) {
    return fail("the pipeline did not finish within {} ms", timeout.count());
  }
  if (ending_->error) return fail("{}", *ending_->error);
  return {};
}

}  // namespace velnor::gst
