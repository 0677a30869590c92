#include "captures/settings.hpp"

#include "hub/events.hpp"
#include "hub/settings/settings.hpp"

namespace velnor::captures {
namespace {

struct NamingChanged {
  std::string template_text;
  JSON_FIELDS((template_text, named("template")))
};

}  // namespace

Subscription follow_naming_settings(CaptureStore store, const hub::Hub& hub) {
  hub::Settings& settings = hub.settings();
  store.set_naming_template(settings.capture_naming());
  store.set_describing(settings.is_capture_reading_enabled());
  return hub.events().listen([store, &settings](std::string_view name, std::string_view payload) mutable {
    if (name != "capture-naming:changed") return;
    if (auto changed = json::read<NamingChanged>(payload)) store.set_naming_template(changed->template_text);
    store.set_describing(settings.is_capture_reading_enabled());
  });
}

}  // namespace velnor::captures
