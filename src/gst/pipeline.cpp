#include "gst/pipeline.hpp"

#include "base/logging.hpp"
#include "gst/callbacks.hpp"

namespace velnor::gst {
namespace {

constexpr logging::Logger kLog{"velnor::gst"};

std::string describe(GstMessage* message, void (*parse)(GstMessage*, GError**, gchar**)) {
  glib::ErrorSlot error;
  gchar* detail = nullptr;
  parse(message, error.out(), &detail);
  const auto origin = glib::take_string(message->src != nullptr ? gst_object_get_path_string(message->src) : nullptr);
  return fmt::format("from {}: {} ({})", origin, error.message(), glib::take_string(detail));
}

GstBusSyncReply log_message(GstBus*, GstMessage* message, gpointer data) {
  const auto& label = *static_cast<const std::string*>(data);
  if (message->type == GST_MESSAGE_ERROR) {
    kLog.warn("{} pipeline error {}", label, describe(message, gst_message_parse_error));
  } else if (message->type == GST_MESSAGE_WARNING) {
    kLog.debug("{} warning {}", label, describe(message, gst_message_parse_warning));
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
  gst_bus_set_sync_handler(bus.get(), log_message, new std::string(std::move(label)), detail::destroy<std::string>);
  return Pipeline(std::move(parsed));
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

}  // namespace velnor::gst
